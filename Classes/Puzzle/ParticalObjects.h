// ParticalObjects: the celebration over a finished puzzle. Twenty balloons rise from the bottom
// edge and pop under the child's finger; then a level-complete panel offers Next, which hands
// control back to the level scene.
#pragma once

#include <functional>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/scene/Node.h"
#include "engine/ui/Widget.h"

namespace engine {
class Event;
class Sprite;
class Touch;
namespace ui {
class Button;
}
}  // namespace engine

class ParticalObjects : public engine::Node {
  public:
    using Callback = std::function<void(int, bool)>;

    static constexpr int kBalloonCount = 20;
    static constexpr float kBalloonInterval = 0.175f;
    static constexpr float kPanelDelay = 2.5f;
    static constexpr float kBalloonRise = 10;  // units per frame
    static constexpr int kPanelTag = 440;
    static constexpr int kNextButtonTag = 331;

    // nullptr when the callback is empty or initialisation fails.
    static ParticalObjects* create(const Callback& callback, int level);
    bool init() override;

    void generateBallons();
    void schedulerMoveBallons(float dt);
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void menuCloseCallback(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    // The touch area of a balloon: its width, 1.2 × its height, reaching 0.1 × its height
    // below the drawn balloon.
    static engine::Rect touchArea(const engine::Node* balloon);

    // The finished picture the panel must leave in view: when the panel comes, the picture
    // moves to the left and the panel, smaller if need be, stands beside it on the right.
    void setFinishedPicture(engine::Node* picture) { m_picture = picture; }
    // Longest side the picture reaches while it pulses, as a factor of its size.
    static constexpr float kPicturePulse = 1.1f;

    const std::vector<engine::Sprite*>& getBalloons() const { return m_balloons; }
    int getBalloonsMade() const { return m_balloonsMade; }
    int getLevel() const { return m_level; }
    bool isBusy() const { return m_busy; }
    // The panel's root and its Next button once shown, else nullptr.
    engine::Node* getPanel() const { return getChildByTag(kPanelTag); }
    engine::ui::Button* getNextButton() const { return m_nextButton; }

  private:
    ParticalObjects(Callback callback, int level);
    void showLevelCompletePanel();
    void popBalloonsAt(const engine::Vec2& point);
    // Puts the panel beside the finished picture; false when there is no room for both.
    bool placeBesidePicture(engine::Node* root, engine::Node* centre, engine::Node* background);

    Callback m_callback;
    int m_level = 0;
    bool m_busy = false;
    int m_balloonsMade = 0;
    std::vector<engine::Sprite*> m_balloons;  // children of this node; not retained here
    engine::ui::Button* m_nextButton = nullptr;
    engine::RefPtr<engine::Node> m_picture;
    engine::Size m_visibleSize;
};
