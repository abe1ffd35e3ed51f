/*
 * Builds a popup from a scene file and takes it through appearing, idling and disappearing,
 * holding back input while it moves. After a successful init, showPopup adds it to a parent and
 * show plays the show animation, whose end opens the touches and starts the idle loop. The back
 * key and the close button both lead through closePopupImpl to hide, which plays the hide
 * animation and then leaves the parent. _ready gates the back key, while the swallow listener on
 * the top layer gates touches. A missing animation is skipped and its callback runs at once.
 */
#include "CommonModule/Popups/BasicPopup.h"

#include <algorithm>

#include "Common/CommonUtility.h"
#include "CommonModule/Localization/SceneTextLocalizer.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/scenefile/CSLoader.h"
#include "engine/view/GLView.h"

namespace {

engine::EventDispatcher* dispatcher() {
    return engine::Director::getInstance()->getEventDispatcher();
}

// Takes the pointer by reference and clears it, so a second removal does nothing and the add
// methods can register a new listener later.
template <typename Listener>
void removeListener(Listener*& listener) {
    if (!listener)
        return;
    // A popup may be destroyed while the game shuts down, when the dispatcher must not be asked
    // for any more. The pointer is cleared either way.
    if (engine::Director::ifRunning())
        dispatcher()->removeEventListener(listener);
    listener = nullptr;
}

}  // namespace

// The key listener's closure holds this object's bare pointer, so it must not stay registered
// after the popup is gone.
BasicPopup::~BasicPopup() {
    removeListener(_keyboardListener);
    removeListener(_allTouchesSwallowListener);
    removeListener(_blockerListener);
    if (_timeline)
        _timeline->release();
}

bool BasicPopup::init(const std::string& sceneFile) {
    if (!engine::Layer::init())
        return false;
    // Stays hidden until show(), so the popup is not drawn before its show animation begins.
    setVisible(false);

    _rootNode = engine::CSLoader::createNode(sceneFile);
    if (!_rootNode) {
        engine::logError("BasicPopup::init: scene file %s could not be loaded", sceneFile.c_str());
        return false;
    }
    SceneTextLocalizer::localize(_rootNode);
    addChild(_rootNode);
    engine::Director* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    // Popup files place their content for the design size (its centre at half of it); the root
    // takes that size, centred on the visible area, so the content stays centred on screens of
    // any shape. Without a view the visible size stands in.
    engine::Size layout = visible;
    if (engine::GLView* view = director->getOpenGLView()) {
        const engine::Size requested = view->getRequestedDesignResolutionSize();
        if (requested.width > 0 && requested.height > 0)
            layout = requested;
    }
    // With a 960x640 design on a visible area of 1140x640 at origin 0, the root's centre goes to
    // (570, 320) and its left edge to 90. Content placed at the design centre (480, 320) therefore
    // lands in the middle of the screen.
    _rootNode->setContentSize(layout);
    _rootNode->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    _rootNode->setPosition(
        engine::Vec2(origin.x + visible.width / 2, origin.y + visible.height / 2));

    _timeline = engine::CSLoader::createTimeline(sceneFile);
    // A popup without a timeline is still valid: showing and hiding then happen without animation.
    if (_timeline) {
        // The popup keeps a plain pointer, so it holds its own reference, released in the
        // destructor.
        _timeline->retain();
        _timeline->setFrameEventCallFunc(
            [this](const std::string& event, engine::Node*) { onFrameEvent(event); });
    }

    // Must follow addChild(_rootNode), since the layer has to lie above the content.
    addAllTouchesSwallowLayer();
    addBlockerTouchListener();
    return true;
}

// Looks at the direct children first and then searches each subtree in depth, so a direct child
// wins over a deeper node of the same name. A null root or an unknown name gives nullptr.
engine::Node* BasicPopup::findNodeByName(engine::Node* root, const std::string& name) {
    if (!root)
        return nullptr;
    if (engine::Node* direct = root->getChildByName(name))
        return direct;
    for (engine::Node* child : root->getChildren()) {
        if (engine::Node* found = findNodeByName(child, name))
            return found;
    }
    return nullptr;
}

// ---- touches ----

engine::EventListenerTouchOneByOne* BasicPopup::createTouchSwallowListener() {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    // Returning true claims the touch; only a claimed touch can be swallowed and kept from the
    // listeners behind.
    listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    listener->setSwallowTouches(true);
    return listener;
}

void BasicPopup::addAllTouchesSwallowLayer() {
    if (_allTouchesSwallowLayer)
        return;
    // Added after the content, so drawn above it and asked first for every touch.
    _allTouchesSwallowLayer = engine::Layer::create();
    addChild(_allTouchesSwallowLayer);
    addAllTouchesSwallowListener();
}

void BasicPopup::addAllTouchesSwallowListener() {
    if (_allTouchesSwallowListener || !_allTouchesSwallowLayer)
        return;
    _allTouchesSwallowListener = createTouchSwallowListener();
    dispatcher()->addEventListenerWithSceneGraphPriority(_allTouchesSwallowListener,
                                                         _allTouchesSwallowLayer);
}

void BasicPopup::removeAllTouchesSwallowListener() {
    removeListener(_allTouchesSwallowListener);
}

void BasicPopup::addBlockerTouchListener() {
    if (_blockerListener)
        return;
    // Drawn before the popup's own children, so it takes only what their buttons leave.
    _blockerListener = createTouchSwallowListener();
    dispatcher()->addEventListenerWithSceneGraphPriority(_blockerListener, this);
}

void BasicPopup::removeBlockerTouchListener() {
    removeListener(_blockerListener);
}

// The listener stays registered and merely stops swallowing, so touches pass on to the buttons
// below. This makes blocking and unblocking a switch that can be repeated in any state; without
// the listener it does nothing.
void BasicPopup::enableAllTouches() {
    if (_allTouchesSwallowListener)
        _allTouchesSwallowListener->setSwallowTouches(false);
}

void BasicPopup::disableAllTouches() {
    if (_allTouchesSwallowListener)
        _allTouchesSwallowListener->setSwallowTouches(true);
}

bool BasicPopup::isSwallowingAllTouches() const {
    return _allTouchesSwallowListener && _allTouchesSwallowListener->isSwallowTouches();
}

// ---- keys ----

void BasicPopup::addKeyboardListener() {
    // Showing again calls this once more, and a second listener would handle one key press twice.
    if (_keyboardListener)
        return;
    _keyboardListener = engine::EventListenerKeyboard::create();
    _keyboardListener->onKeyReleased = [this](engine::EventKeyboard::KeyCode code,
                                              engine::Event* event) { onKeyReleased(code, event); };
    dispatcher()->addEventListenerWithSceneGraphPriority(_keyboardListener, this);
}

void BasicPopup::removeKeyboardListener() {
    removeListener(_keyboardListener);
}

void BasicPopup::onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) {
    if (keyCode != engine::EventKeyboard::KeyCode::KEY_BACK)
        return;
    // The topmost popup takes the back key, also while it is still animating.
    if (event)
        event->stopPropagation();
    // False during the show and hide animations: the key is then used up without closing anything.
    if (_ready)
        onBackButtonPressed();
}

void BasicPopup::onBackButtonPressed() {
    closePopupImpl();
}

void BasicPopup::closePopupImpl() {
    hide(nullptr);
}

// ---- buttons and layout ----

void BasicPopup::initCloseButton(engine::Node* parentNode, const std::string& name) {
    if (!parentNode)
        return;
    // Only direct children of parentNode are searched. A missing node and a node that is not a
    // widget both give null here and end in the same warning.
    _closeButton = dynamic_cast<engine::ui::Widget*>(parentNode->getChildByName(name));
    if (!_closeButton) {
        engine::logWarning("BasicPopup: no close button \"%s\"", name.c_str());
        return;
    }
    _closeButton->addTouchEventListener(
        [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
            onBtnCloseClick(sender, type);
        });
}

void BasicPopup::onBtnCloseClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    // The scaling sees every touch event, so the button can react to the press and the release;
    // only a touch that ends on the button closes the popup.
    CommonUtility::applyTouchEventScale(sender, type, 0.9f);
    if (type == engine::ui::Widget::TouchEventType::ENDED)
        closePopupImpl();
}

void BasicPopup::initDefaultAnimations(const std::string& show, const std::string& idle,
                                       const std::string& hide) {
    _showAnimation = show;
    _idleAnimation = idle;
    _hideAnimation = hide;
}

void BasicPopup::adjustPopupScale() {
    engine::Node* container = findNodeByName(_rootNode, "centerContainer");
    if (!container)
        return;
    const engine::Size size = container->getContentSize();
    if (size.width <= 0 || size.height <= 0)
        return;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    // The smaller ratio makes both sides fit, and the 1.0 keeps a small popup from being enlarged.
    // A 1000x800 container on an 800x720 area gives 0.8 and 0.9, so the scale is 0.8.
    const float scale = std::min({visible.width / size.width, visible.height / size.height, 1.0f});
    container->setScale(scale);
}

// ---- life cycle ----

void BasicPopup::showPopup(engine::Node* parent) {
    if (!parent)
        return;
    // The parent now holds a reference to the popup, which hide() gives up by removing it.
    parent->addChild(this);
    show();
}

void BasicPopup::show() {
    // Touches are blocked before the popup becomes visible and released only in the callback
    // below, so no button can be pressed while it is still moving.
    disableAllTouches();
    setVisible(true);
    onShowStarted();
    playPopupAppearSFX();
    playShowAnimation([this] {
        enableAllTouches();
        onShowFinished();
    });
}

// Only plays the animation: _ready, the key listener and the touch blocking are left as they are.
void BasicPopup::playShowAnimationWithoutCallback() {
    if (_timeline && !_showAnimation.empty())
        _timeline->play(_showAnimation, false);
}

void BasicPopup::playShowAnimation(const Callback& callback) {
    _ready = false;
    addKeyboardListener();
    // With an animation the callback waits for its last frame; otherwise the popup is ready and
    // the callback runs before this method returns.
    if (_timeline && !_showAnimation.empty() && _timeline->IsAnimationInfoExists(_showAnimation)) {
        _timeline->setLastFrameCallFunc([this, callback] {
            // The callback may replace this closure: work from copies.
            BasicPopup* self = this;
            Callback done = callback;
            self->_ready = true;
            if (done)
                done();
        });
        _timeline->play(_showAnimation, false);
        return;
    }
    _ready = true;
    if (callback)
        callback();
}

void BasicPopup::onShowFinished() {
    if (!_timeline || _idleAnimation.empty() || !_timeline->IsAnimationInfoExists(_idleAnimation))
        return;
    _timeline->pause();
    // The idle animation loops, so the show callback must go first, or it would run again at the
    // last frame of each round.
    _timeline->clearLastFrameCallFunc();
    _timeline->play(_idleAnimation, true);
}

void BasicPopup::hide(const Callback& callback) {
    // A popup that is not on screen has nothing to hide; the callback is not called in that case.
    if (!getParent())
        return;
    _ready = false;
    // Swallowing touches keeps the buttons from being pressed during the hide animation, as
    // clearing _ready does for the back key.
    disableAllTouches();
    onHideStarted();
    playPopupDisappearSFX();
    playHideAnimation([this, callback] {
        BasicPopup* self = this;
        Callback done = callback;
        // Leaving the parent may free the popup, and with it this closure: keep it to the end
        // of the frame.
        self->retain();
        self->autorelease();
        // The caller's callback runs while the popup still has its parent; leaving the parent
        // comes last.
        if (done)
            done();
        self->removeKeyboardListener();
        self->onHideFinished();
        self->removeFromParent();
    });
}

// Leaves the popup in its parent, which hide() takes care of. It blocks input itself, so it also
// works when called on its own.
void BasicPopup::playHideAnimation(const Callback& callback) {
    _ready = false;
    disableAllTouches();
    if (_timeline && !_hideAnimation.empty() && _timeline->IsAnimationInfoExists(_hideAnimation)) {
        // Stops the looping idle animation before the last-frame callback is set, so that the
        // callback belongs to the hide animation.
        _timeline->pause();
        _timeline->setLastFrameCallFunc([this, callback] {
            BasicPopup* self = this;
            Callback done = callback;
            // Clearing the callback can destroy this closure and its captures, which is why self
            // and done were copied first. It also keeps the callback from running a second time.
            self->_timeline->clearLastFrameCallFunc();
            self->removeKeyboardListener();
            if (done)
                done();
        });
        _timeline->play(_hideAnimation, false);
        return;
    }
    removeKeyboardListener();
    if (callback)
        callback();
}
