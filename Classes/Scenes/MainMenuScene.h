// MainMenuScene: the hub after loading: one button per world in a scrolling strip, a pulsing
// lock that leads to the parents' area, and a row of the maker's other apps when promotion is
// on. The back key shows the menu's placement once and quits on a later press.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/core/Event.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Widget.h"

namespace engine {
class LayerColor;
namespace ui {
class Button;
class ScrollView;
}  // namespace ui
}  // namespace engine

class MainMenuScene : public engine::Scene {
  public:
    static constexpr int kLockButtonTag = 45;
    static constexpr int kPromotionTag = 56;
    static constexpr int kInstalledPromotionTag = 57;
    // Height of the promotion buttons in their row, as a share of the visible height: low
    // enough that a child reaching for a world card does not hit them.
    static constexpr float kPromotionRowY = 0.045f;
    // Buttons shrink to this while pressed.
    static constexpr float kPressScale = 0.9f;
    // World artwork exists for this many worlds, by catalogue position.
    static constexpr int kWorldArtworkCount = 8;
    static const char* const kWorldNames[kWorldArtworkCount];
    // The pictures the menu's scene file shows.
    static constexpr const char* kBackgroundImage = "Main_Menu_BG_1.png";
    static constexpr const char* kLogoImage = "Logo.png";

    static engine::Scene* createScene();
    // Starts decoding the sheets of the world buttons a menu shows first (those around the
    // current world) on the image worker, so a menu built right after decodes its background
    // on this thread meanwhile and meets the worker halfway.
    static void prefetchWorldArt();
    // The worlds whose buttons a new menu shows at first or next to them: the strip opens on
    // the current world. The other buttons get their artwork as they scroll near the view, so
    // the sheets of worlds nobody looks at are not in memory.
    static std::vector<int> worldsNearTheCurrentOne();
    // Decodes the menu's art (its background, logo and world sheets) off the main thread, then
    // builds the menu and replaces `from` with it, unless `from` is no longer the running scene
    // by then: the tap that leads back to the menu costs no long frame.
    static void showAfter(engine::Scene* from);
    bool init() override;
    void onEnter() override;
    void onExit() override;
    virtual void onKeyReleased(engine::EventKeyboard::KeyCode code, engine::Event* event);

    void worldBtnClickCallback(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void menuCallback(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    // Where the scroll strip shows a button: (x − view width / 2) · 100 / (inner width − view
    // width), never below 0 (nor above 100).
    static float scrollPercentFor(float buttonX, float viewWidth, float innerWidth);

    const std::vector<engine::ui::Button*>& getWorldButtons() const { return m_worldButtons; }
    engine::ui::ScrollView* getScrollView() const { return m_scrollView; }
    engine::ui::Button* getLockButton() const { return m_lockButton; }
    // The promotion buttons by list position; nullptr for an empty slot.
    const std::vector<engine::ui::Button*>& getPromotionButtons() const {
        return m_promotionButtons;
    }
    float getScrollPercent() const { return m_scrollPercent; }
    bool isBusy() const { return m_busy; }
    int getKeyReleases() const { return m_keyReleases; }

    // Runs each time a main menu is entered, after its own enter steps. The desktop app uses it
    // to hand the game to the autoplayer; the menu itself knows nothing of who listens.
    static void setEnteredHook(std::function<void(MainMenuScene*)> hook);

  private:
    MainMenuScene() = default;
    void buildWorldButtons();
    // Gives each world button within a button's width of the visible strip its artwork, its
    // sheet decoded off the main thread unless it is in memory already.
    void showWorldArtNearTheView();
    void buildPromotionRow();

    bool m_busy = false;
    int m_keyReleases = 0;
    engine::Size m_visibleSize;
    std::vector<bool> m_worldArtAsked;  // by world button
    engine::ui::ScrollView* m_scrollView = nullptr;
    engine::ui::Button* m_lockButton = nullptr;
    std::vector<engine::ui::Button*> m_worldButtons;
    std::vector<engine::ui::Button*> m_promotionButtons;
    float m_scrollPercent = 0;
};
