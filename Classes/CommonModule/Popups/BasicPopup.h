// BasicPopup: a modal full-screen layer built from a scene file, placed on the running scene's
// popup layer. It plays the file's show, idle and hide animations, keeps every touch from
// reaching what lies beneath it (and from its own buttons while it animates), and lets the
// device back key close the topmost popup once it is fully shown.
#pragma once

#include <functional>
#include <string>

#include "engine/core/Event.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Widget.h"

namespace engine {
class ActionTimeline;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
namespace ui {
class Widget;
}
}  // namespace engine

class BasicPopup : public engine::Layer {
  public:
    using Callback = std::function<void()>;
    // The sheet of the popups' panels and buttons. Their scene files name it, so the first
    // popup loads it; it is not preloaded at start-up, where no popup shows on most starts.
    static constexpr const char* kSheet = "Update-0.plist";

    ~BasicPopup() override;

    // Loads the scene file as the popup's content, centred on the screen, and its timeline;
    // false when the layer or the file cannot be loaded.
    virtual bool init(const std::string& sceneFile);
    virtual void onFrameEvent(const std::string& frame) { (void)frame; }
    virtual void playButtonClickSFX() {}
    virtual void playPopupAppearSFX() {}
    virtual void playPopupDisappearSFX() {}
    virtual void playShowAnimation(const Callback& callback);
    virtual void onShowStarted() {}
    virtual void onShowFinished();
    virtual void playHideAnimation(const Callback& callback);
    virtual void onHideStarted() {}
    virtual void onHideFinished() {}
    virtual void onBackButtonPressed();
    virtual void closePopupImpl();
    virtual void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event);

    void show();
    void showPopup(engine::Node* parent);
    // `callback` (may be empty) runs once the hide animation has ended, before the popup
    // leaves its parent.
    void hide(const Callback& callback);

    void initCloseButton(engine::Node* parentNode, const std::string& name);
    void onBtnCloseClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void initDefaultAnimations(const std::string& show, const std::string& idle,
                               const std::string& hide);
    void playShowAnimationWithoutCallback();
    void enableAllTouches();
    void disableAllTouches();
    void adjustPopupScale();

    void addKeyboardListener();
    void removeKeyboardListener();
    void addAllTouchesSwallowLayer();
    void addAllTouchesSwallowListener();
    void removeAllTouchesSwallowListener();
    void addBlockerTouchListener();
    void removeBlockerTouchListener();
    engine::EventListenerTouchOneByOne* createTouchSwallowListener();

    // The first node of that name below `root`: a direct child, else the same search in each
    // child in order.
    static engine::Node* findNodeByName(engine::Node* root, const std::string& name);

    bool isReady() const { return _ready; }
    bool isSwallowingAllTouches() const;
    engine::Node* getRootNode() const { return _rootNode; }
    engine::ActionTimeline* getTimeline() const { return _timeline; }
    engine::ui::Widget* getCloseButton() const { return _closeButton; }

  protected:
    BasicPopup() = default;

    engine::EventListenerKeyboard* _keyboardListener = nullptr;
    engine::ActionTimeline* _timeline = nullptr;  // retained
    engine::Layer* _allTouchesSwallowLayer = nullptr;
    engine::EventListenerTouchOneByOne* _allTouchesSwallowListener = nullptr;
    engine::Node* _rootNode = nullptr;
    engine::ui::Widget* _closeButton = nullptr;
    engine::EventListenerTouchOneByOne* _blockerListener = nullptr;
    std::string _showAnimation;
    std::string _idleAnimation;
    std::string _hideAnimation;
    bool _ready = false;
};
