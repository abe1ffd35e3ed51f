/*
 * Turns raw touches into press, move, release and cancel events for one widget, while letting
 * containers above step in. Before calling its own callback, a touch handler tells the nearest
 * widget ancestor through interceptTouchEvent, unless propagation is off. That ancestor may answer
 * by calling cancelTouch on the sender, so the handlers look at _touchCancelled afterwards and
 * stay silent when it is set. _touchActive and _touchId bind the widget to one finger from an
 * accepted press until it ends, is cancelled or the widget leaves the tree.
 */
#include "engine/ui/Widget.h"

#include "engine/core/Event.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"

namespace engine::ui {

namespace {

bool contentContains(const Node* node, const Vec2& worldPoint) {
    const Vec2 local = node->convertToNodeSpace(worldPoint);
    const Size& size = node->getContentSize();
    return Rect(0, 0, size.width, size.height).containsPoint(local);
}

bool isShownWithAncestors(const Node* node) {
    for (const Node* n = node; n; n = n->getParent()) {
        if (!n->isVisible())
            return false;
    }
    return true;
}

}  // namespace

Widget* Widget::create() {
    return createAutoreleased<Widget>();
}

bool Widget::init() {
    if (!Node::init())
        return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    return true;
}

Widget::~Widget() {
    unregisterTouchListener();
}

void Widget::setTouchEnabled(bool enabled) {
    if (enabled == _touchEnabled)
        return;
    _touchEnabled = enabled;
    if (enabled)
        registerTouchListener();
    else
        unregisterTouchListener();
}

void Widget::registerTouchListener() {
    if (_touchListener)
        return;
    EventDispatcher* dispatcher = getEventDispatcher();
    if (!dispatcher)
        return;
    _touchListener = EventListenerTouchOneByOne::create();
    // Kept so that setSwallowTouches can still reach the listener; unregisterTouchListener gives
    // the reference back.
    _touchListener->retain();
    _touchListener->setSwallowTouches(_swallowTouches);
    // The handlers capture a bare this, so the listener has to be removed before the widget dies,
    // which the destructor does.
    _touchListener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    _touchListener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    _touchListener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    _touchListener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    dispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
}

void Widget::unregisterTouchListener() {
    if (!_touchListener)
        return;
    if (EventDispatcher* dispatcher = getEventDispatcher())
        dispatcher->removeEventListener(_touchListener);
    _touchListener->release();
    _touchListener = nullptr;
}

void Widget::addTouchEventListener(const ccWidgetTouchCallback& callback) {
    _touchCallback = callback;
}

void Widget::setEnabled(bool enabled) {
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    // Set directly and not through setHighlighted, so onPressStateChanged runs once.
    if (!enabled)
        _highlighted = false;
    onPressStateChanged();
}

void Widget::setBright(bool bright) {
    if (bright == _bright)
        return;
    _bright = bright;
    onPressStateChanged();
}

void Widget::setHighlighted(bool highlighted) {
    if (highlighted == _highlighted)
        return;
    _highlighted = highlighted;
    onPressStateChanged();
}

void Widget::setSwallowTouches(bool swallow) {
    // Remembered even without a listener, so that one registered later starts with it.
    _swallowTouches = swallow;
    if (_touchListener)
        _touchListener->setSwallowTouches(swallow);
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    return contentContains(this, worldPoint);
}

bool Widget::isClippingParentContainsPoint(const Vec2& worldPoint) const {
    // The walk starts above the widget, whose own area is hitTest's concern. A child scrolled out
    // of a clipping container cannot be pressed where it is hidden.
    for (const Node* n = getParent(); n; n = n->getParent()) {
        const auto* widget = dynamic_cast<const Widget*>(n);
        if (widget && widget->isClippingEnabled() && !contentContains(widget, worldPoint))
            return false;
    }
    return true;
}

bool Widget::isTrackedTouch(const Touch* touch) const {
    return _touchActive && touch && touch->getId() == _touchId;
}

bool Widget::onTouchBegan(Touch* touch, Event*) {
    // One finger at a time: a second finger neither takes over nor disturbs the first.
    if (_touchActive || !touch || !_enabled || !_touchEnabled || !isRunning() ||
        !isShownWithAncestors(this))
        return false;
    const Vec2 point = touch->getLocation();
    if (!hitTest(point) || !isClippingParentContainsPoint(point))
        return false;
    _touchActive = true;
    _touchCancelled = false;
    _touchId = touch->getId();
    _touchBeganPosition = point;
    _touchMovePosition = point;
    // Keep this widget alive through its own callback (it may remove itself).
    RefPtr<Widget> hold(this);
    setHighlighted(true);
    _beganReported = false;
    propagateToParent(TouchEventType::BEGAN, touch);
    // The propagation may have led a container to call cancelTouch, for example a scroll view
    // stopped in mid-flick. BEGAN then stays unreported.
    if (!_touchCancelled) {
        _beganReported = true;
        emitTouchEvent(TouchEventType::BEGAN);
    }
    // Accepted even when cancelled, so the finger's later events still arrive and are passed up to
    // the container that took it.
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
    if (!isTrackedTouch(touch))
        return;
    RefPtr<Widget> hold(this);
    _touchMovePosition = touch->getLocation();
    propagateToParent(TouchEventType::MOVED, touch);
    // The container has the touch now: it was told of the move, and this widget stays silent.
    if (_touchCancelled)
        return;
    setHighlighted(hitTest(_touchMovePosition) &&
                   isClippingParentContainsPoint(_touchMovePosition));
    emitTouchEvent(TouchEventType::MOVED);
}

void Widget::onTouchEnded(Touch* touch, Event*) {
    if (!isTrackedTouch(touch))
        return;
    RefPtr<Widget> hold(this);
    // Cleared before propagating, which makes a cancelTouch from a container during the release do
    // nothing.
    _touchActive = false;
    _touchEndPosition = touch->getLocation();
    propagateToParent(TouchEventType::ENDED, touch);
    if (_touchCancelled) {
        // CANCELED was already sent when the touch was taken over, if BEGAN had been.
        _touchCancelled = false;
        return;
    }
    // Released over the widget counts as a press; released elsewhere cancels it. Judged by
    // where the finger left, since a release need not follow a move to that point.
    const bool inside =
        hitTest(_touchEndPosition) && isClippingParentContainsPoint(_touchEndPosition);
    setHighlighted(false);
    emitTouchEvent(inside ? TouchEventType::ENDED : TouchEventType::CANCELED);
}

void Widget::onTouchCancelled(Touch* touch, Event*) {
    // A null touch cancels whichever finger is tracked.
    if (!_touchActive || (touch && touch->getId() != _touchId))
        return;
    RefPtr<Widget> hold(this);
    _touchActive = false;
    if (touch)
        _touchEndPosition = touch->getLocation();
    propagateToParent(TouchEventType::CANCELED, touch);
    if (_touchCancelled) {
        _touchCancelled = false;
        return;
    }
    setHighlighted(false);
    emitTouchEvent(TouchEventType::CANCELED);
}

void Widget::onExit() {
    // A widget leaving the tree mid-touch never hears the finger go up: end the touch here so
    // the containers above stop dragging. Its own callback is not called from teardown.
    if (_touchActive) {
        _touchActive = false;
        _touchCancelled = false;
        _highlighted = false;
        // Carries the tracked finger's id, which a scroll view compares with the drag it follows.
        // It lives on the stack, so it is valid only during the call.
        Touch lastKnown(_touchId, _touchMovePosition);
        propagateToParent(TouchEventType::CANCELED, &lastKnown);
    }
    Node::onExit();
}

void Widget::cancelTouch() {
    if (!_touchActive || _touchCancelled)
        return;
    // Set before the callback, so a nested cancelTouch returns early. _touchActive stays set,
    // because the finger is still down and containers still need its moves and release.
    _touchCancelled = true;
    setHighlighted(false);
    // Taken over before BEGAN was reported: the callback hears nothing of this touch.
    if (_beganReported)
        emitTouchEvent(TouchEventType::CANCELED);
}

void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    // The sender is passed on unchanged, so a container several levels up can cancel the widget
    // that was touched.
    if (Widget* parent = getWidgetParent())
        parent->interceptTouchEvent(type, sender, touch);
}

void Widget::propagateToParent(TouchEventType type, Touch* touch) {
    if (!_propagateTouchEvents || !touch)
        return;
    if (Widget* parent = getWidgetParent())
        parent->interceptTouchEvent(type, this, touch);
}

void Widget::emitTouchEvent(TouchEventType type) {
    if (_touchCallback) {
        // A copy: the callback may replace itself.
        ccWidgetTouchCallback callback = _touchCallback;
        callback(this, type);
    }
}

Widget* Widget::getWidgetParent() const {
    for (Node* n = getParent(); n; n = n->getParent()) {
        // Plain nodes between two widgets are skipped.
        if (auto* widget = dynamic_cast<Widget*>(n))
            return widget;
    }
    return nullptr;
}

}  // namespace engine::ui
