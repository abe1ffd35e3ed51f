/*
 * Moves an inner container behind a clipping view by finger, by flick and on request. Touches
 * arrive either on the view itself or, through interceptTouchEvent, from widgets inside it, and
 * both paths feed handlePress, handleMove and handleRelease. Those shift the container directly
 * while the finger is down and may choose an automatic mode when it lifts. update measures finger
 * speed during a drag and otherwise advances that mode. Container positions normally run from
 * minPosition, negative or zero on each axis, up to zero.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Touch.h"
#include "engine/render/Renderer.h"

namespace engine::ui {

namespace {

// Flick speed (design units per second) below which inertia stops.
constexpr float kMinInertiaSpeed = 30;
// Inertia speed halves about every 0.17 s (exp(-4 t)).
constexpr float kInertiaDecay = 4;
// Out of bounds while flung, speed falls much faster, then the view springs back.
constexpr float kOvershootDecay = 25;
constexpr float kBounceBackSeconds = 0.3f;
// Flung faster than this (design units per second), a press only stops the view.
constexpr float kStopTapSpeed = 150;
// The scroll bar: thickness and margin in the view's units, shortest length, how long it stays
// after scrolling stops, the last part of which it fades, and its colour.
constexpr float kBarThickness = 6;
constexpr float kBarMargin = 3;
constexpr float kBarMinLength = 16;
constexpr float kBarLingerSeconds = 0.8f;
constexpr float kBarFadeSeconds = 0.3f;
constexpr Color4B kBarColor(60, 60, 60, 150);

// Starts fast and slows to a stop: t = 0.5 gives 1 - 0.25 = 0.75.
float easeOutQuad(float t) {
    return 1 - (1 - t) * (1 - t);
}

}  // namespace

ScrollView* ScrollView::create() {
    return createAutoreleased<ScrollView>();
}

bool ScrollView::init() {
    if (!Layout::init())
        return false;
    Layout* inner = Layout::create();
    if (!inner)
        return false;
    // Added before it is known as the inner container: the addChild overrides route children
    // into the inner container once it is set.
    Layout::addChild(inner, 0);
    _inner = inner;
    setClippingEnabled(true);
    setTouchEnabled(true);
    return true;
}

void ScrollView::setDirection(Direction direction) {
    _direction = direction;
}

void ScrollView::setContentSize(const Size& size) {
    Layout::setContentSize(size);
    // May run before init has created the container. Passing the current size again raises it to a
    // view that has grown, and also returns the content to its top-left corner.
    if (_inner)
        setInnerContainerSize(_inner->getContentSize());
}

void ScrollView::setInnerContainerSize(const Size& size) {
    if (!_inner)
        return;
    // Each axis is raised on its own: a 300 x 200 view asked for 250 x 500 gets 300 x 500, and the
    // container then goes to y = 200 - 500 = -300.
    const Size inner(std::max(size.width, _contentSize.width),
                     std::max(size.height, _contentSize.height));
    _inner->setContentSize(inner);
    // Show the top-left corner after a resize.
    _inner->setPosition(Vec2(0, _contentSize.height - inner.height));
}

const Size& ScrollView::getInnerContainerSize() const {
    return _inner->getContentSize();
}

// Sets the position as given, with no clamping and no scroll event. A timed scroll still running
// overwrites it on the next update.
void ScrollView::setInnerContainerPosition(const Vec2& position) {
    _inner->setPosition(position);
}

const Vec2& ScrollView::getInnerContainerPosition() const {
    return _inner->getPosition();
}

// A 300 wide view over a 900 wide container gives x = -600, which shows the right end. The cap at
// zero keeps the lower limit from passing maxPosition, which std::clamp needs.
Vec2 ScrollView::minPosition() const {
    const Size& inner = _inner->getContentSize();
    return Vec2(std::min(0.0f, _contentSize.width - inner.width),
                std::min(0.0f, _contentSize.height - inner.height));
}

// Zero shows the left end on x but the bottom end on y; the top is at minPosition().y.
Vec2 ScrollView::maxPosition() const {
    return Vec2::ZERO;
}

Vec2 ScrollView::clampPosition(const Vec2& p) const {
    const Vec2 lo = minPosition();
    const Vec2 hi = maxPosition();
    return Vec2(std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y));
}

bool ScrollView::isOutOfBounds() const {
    return clampPosition(_inner->getPosition()) != _inner->getPosition();
}

// With Direction::NONE the result is zero, so a finger neither moves the view nor reaches the
// threshold that takes a touch from a child.
Vec2 ScrollView::filterDelta(const Vec2& delta) const {
    switch (_direction) {
        case Direction::HORIZONTAL:
            return Vec2(delta.x, 0);
        case Direction::VERTICAL:
            return Vec2(0, delta.y);
        case Direction::BOTH:
            return delta;
        case Direction::NONE:
            break;
    }
    return Vec2::ZERO;
}

void ScrollView::moveInner(const Vec2& delta, bool allowOvershoot) {
    const Vec2 current = _inner->getPosition();
    Vec2 next = current + delta;
    // With x at -4 and a limit of 0, a delta of 20 would reach 16, so the whole step is halved and
    // the container stops at 6.
    if (allowOvershoot) {
        // Dragging past an end meets resistance: half the finger's travel.
        if (clampPosition(next) != next)
            next = current + delta * 0.5f;
        // Never further out than half the view.
        const Vec2 lo = minPosition() - Vec2(_contentSize.width, _contentSize.height) * 0.5f;
        const Vec2 hi = maxPosition() + Vec2(_contentSize.width, _contentSize.height) * 0.5f;
        next = Vec2(std::clamp(next.x, lo.x, hi.x), std::clamp(next.y, lo.y, hi.y));
    } else {
        next = clampPosition(next);
    }
    // At a hard end nothing changes and no event is sent; update also reads an unchanged position
    // as the end of a flick.
    if (next != current) {
        _inner->setPosition(next);
        dispatchScrollEvent(EventType::SCROLLING);
    }
}

void ScrollView::jumpToPercentHorizontal(float percent) {
    stopAutoScroll();
    const float p = std::clamp(percent, 0.0f, 100.0f) / 100;
    _inner->setPosition(Vec2(minPosition().x * p, _inner->getPosition().y));
}

void ScrollView::jumpToPercentVertical(float percent) {
    stopAutoScroll();
    const float p = std::clamp(percent, 0.0f, 100.0f) / 100;
    // Vertical percentages run against the y axis: with a minimum of -300, 25 percent gives -300 *
    // 0.75 = -225, and 100 percent gives 0, the bottom.
    _inner->setPosition(Vec2(_inner->getPosition().x, minPosition().y * (1 - p)));
}

void ScrollView::jumpToTop() {
    jumpToPercentVertical(0);
}
void ScrollView::jumpToBottom() {
    jumpToPercentVertical(100);
}
void ScrollView::jumpToLeft() {
    jumpToPercentHorizontal(0);
}
void ScrollView::jumpToRight() {
    jumpToPercentHorizontal(100);
}

void ScrollView::scrollToPercentHorizontal(float percent, float seconds, bool attenuated) {
    const float p = std::clamp(percent, 0.0f, 100.0f) / 100;
    startAutoScroll(Vec2(minPosition().x * p, _inner->getPosition().y), seconds, attenuated);
}

void ScrollView::scrollToPercentVertical(float percent, float seconds, bool attenuated) {
    const float p = std::clamp(percent, 0.0f, 100.0f) / 100;
    startAutoScroll(Vec2(_inner->getPosition().x, minPosition().y * (1 - p)), seconds, attenuated);
}

void ScrollView::scrollToTop(float seconds, bool attenuated) {
    scrollToPercentVertical(0, seconds, attenuated);
}
void ScrollView::scrollToBottom(float seconds, bool attenuated) {
    scrollToPercentVertical(100, seconds, attenuated);
}
void ScrollView::scrollToLeft(float seconds, bool attenuated) {
    scrollToPercentHorizontal(0, seconds, attenuated);
}
void ScrollView::scrollToRight(float seconds, bool attenuated) {
    scrollToPercentHorizontal(100, seconds, attenuated);
}

// The target is taken as is, so it has to be within bounds already. The mode becomes TO_TARGET,
// which is why code wanting BOUNCE_BACK sets that after this call.
void ScrollView::startAutoScroll(const Vec2& target, float seconds, bool attenuated) {
    _autoStart = _inner->getPosition();
    _autoTarget = target;
    _autoDuration = std::max(0.0f, seconds);
    _autoElapsed = 0;
    _autoAttenuated = attenuated;
    _autoMode = AutoMode::TO_TARGET;
    if (_autoDuration == 0) {
        _inner->setPosition(target);
        _autoMode = AutoMode::NONE;
    }
}

void ScrollView::stopAutoScroll() {
    _autoMode = AutoMode::NONE;
}

bool ScrollView::isScrolling() const {
    return _dragging || _autoMode != AutoMode::NONE;
}

void ScrollView::dispatchScrollEvent(EventType type) {
    if (_eventCallback) {
        // The copy keeps the running function alive if the callback installs another one with
        // addEventListener.
        ccScrollViewCallback callback = _eventCallback;
        callback(this, type);
    }
}

// ---- children live in the inner container ----

void ScrollView::addChild(Node* child) {
    if (_inner)
        _inner->addChild(child);
    else
        Layout::addChild(child);
}

void ScrollView::addChild(Node* child, int localZOrder) {
    if (_inner)
        _inner->addChild(child, localZOrder);
    else
        Layout::addChild(child, localZOrder);
}

void ScrollView::addChild(Node* child, int localZOrder, int tag) {
    if (_inner)
        _inner->addChild(child, localZOrder, tag);
    else
        Layout::addChild(child, localZOrder, tag);
}

void ScrollView::addChild(Node* child, int localZOrder, const std::string& name) {
    if (_inner)
        _inner->addChild(child, localZOrder, name);
    else
        Layout::addChild(child, localZOrder, name);
}

void ScrollView::removeChild(Node* child, bool cleanup) {
    if (_inner && child && child->getParent() == _inner)
        _inner->removeChild(child, cleanup);
    else
        Layout::removeChild(child, cleanup);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    if (_inner)
        _inner->removeAllChildrenWithCleanup(cleanup);
}

Node* ScrollView::getChildByName(const std::string& name) const {
    return _inner->getChildByName(name);
}

Node* ScrollView::getChildByTag(int tag) const {
    return _inner->getChildByTag(tag);
}

const std::vector<Node*>& ScrollView::getChildren() const {
    return _inner->getChildren();
}

// ---- touches ----

bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
    // A finger already drags the view (perhaps through a child): others do not join in. The
    // same id again means that finger was lifted unheard.
    if (_dragging && touch && touch->getId() != _dragTouchId)
        return false;
    const bool claimed = Layout::onTouchBegan(touch, event);
    if (claimed) {
        _dragTouchId = touch->getId();
        handlePress(touch->getLocation());
    }
    return claimed;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
    const bool active = isTrackedTouch(touch);
    Layout::onTouchMoved(touch, event);
    if (active && touch)
        handleMove(touch->getLocation());
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
    // Read before the base call, because Widget::onTouchEnded clears _touchActive and the touch
    // would no longer count as tracked, leaving _dragging set.
    const bool active = isTrackedTouch(touch);
    Layout::onTouchEnded(touch, event);
    if (active && touch)
        handleRelease(touch->getLocation());
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
    const bool active = _touchActive && (!touch || touch->getId() == _touchId);
    Layout::onTouchCancelled(touch, event);
    if (active)
        handleRelease(touch ? touch->getLocation() : _lastPoint);
}

// Called on behalf of a widget inside the view before that widget reports the event itself. The
// event is not passed further up, so with nested scroll views the innermost one gets the drag.
void ScrollView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (!touch || !_enabled || !_touchEnabled)
        return;
    const Vec2 point = touch->getLocation();
    // Only the finger that started the drag moves the view.
    if (type == TouchEventType::BEGAN) {
        if (_dragging && touch->getId() != _dragTouchId)
            return;
        _dragTouchId = touch->getId();
    } else if (!_dragging || touch->getId() != _dragTouchId) {
        return;
    }
    switch (type) {
        case TouchEventType::BEGAN: {
            // A finger that lands on a moving view stops it; that touch presses nothing.
            const bool moving =
                _autoMode == AutoMode::INERTIA && _velocity.length() > kStopTapSpeed;
            // moving has to be worked out first, since this call ends the inertia and zeroes
            // _velocity. The sender has not yet reported BEGAN.
            handlePress(point);
            if (moving && sender && sender != this)
                sender->cancelTouch();
            break;
        }
        case TouchEventType::MOVED:
            handleMove(point);
            // Once the finger has dragged the container, the touch is no longer the child's.
            if (_dragTakenOver && sender && sender != this)
                sender->cancelTouch();
            break;
        case TouchEventType::ENDED:
        case TouchEventType::CANCELED:
            handleRelease(point);
            break;
    }
}

void ScrollView::handlePress(const Vec2& worldPoint) {
    stopAutoScroll();
    _dragging = true;
    _dragTakenOver = false;
    _pressPoint = worldPoint;
    _lastPoint = worldPoint;
    _movedSinceTick = Vec2::ZERO;
    _velocity = Vec2::ZERO;
}

void ScrollView::handleMove(const Vec2& worldPoint) {
    if (!_dragging)
        return;
    // Travel is measured from the press point along the allowed axes: in a vertical view, 30
    // sideways and 8 down counts as 8 and leaves the touch with the child.
    if (!_dragTakenOver && filterDelta(worldPoint - _pressPoint).length() > kDragThreshold)
        _dragTakenOver = true;
    // Finger travel in this view's own space, so a scaled view follows the finger.
    const Vec2 delta = filterDelta(convertToNodeSpace(worldPoint) - convertToNodeSpace(_lastPoint));
    _lastPoint = worldPoint;
    _movedSinceTick += delta;
    moveInner(delta, _bounce);
}

void ScrollView::handleRelease(const Vec2& worldPoint) {
    if (!_dragging)
        return;
    // Applies the travel since the last move event and must come before _dragging is cleared, or
    // handleMove would ignore it. It does not alter _velocity, which comes from the last update.
    handleMove(worldPoint);
    _dragging = false;
    if (isOutOfBounds()) {
        startAutoScroll(clampPosition(_inner->getPosition()), kBounceBackSeconds, true);
        _autoMode = AutoMode::BOUNCE_BACK;
    } else if (_inertia && _velocity.length() > kMinInertiaSpeed) {
        // _velocity halves in each update without movement: 400 falls to 25 after four still
        // frames, below kMinInertiaSpeed, so a finger that rests before lifting does not fling.
        _autoMode = AutoMode::INERTIA;
    }
}

void ScrollView::onEnter() {
    Layout::onEnter();
    scheduleUpdate();
}

void ScrollView::onExit() {
    unscheduleUpdate();
    _dragging = false;
    Layout::onExit();
}

Rect ScrollView::getScrollBarRect() const {
    const Size& view = _contentSize;
    const Size& inner = _inner->getContentSize();
    const Vec2 position = _inner->getPosition();
    const Vec2 lo = minPosition();
    if (_direction == Direction::HORIZONTAL) {
        if (inner.width <= view.width)
            return Rect::ZERO;
        // The bar's share of the view matches the share of content in view: 300 * 300 / 900 = 100.
        // The minimum keeps it visible over very long content.
        const float length = std::max(kBarMinLength, view.width * view.width / inner.width);
        // The early return leaves lo.x below zero, so the division is defined. At x = -150 of -600
        // the bar starts at 3 + 0.25 * (300 - 6 - 100) = 51.5.
        const float shown = std::clamp(position.x / lo.x, 0.0f, 1.0f);  // 0 at the left end
        return Rect(kBarMargin + shown * (view.width - 2 * kBarMargin - length), kBarMargin, length,
                    kBarThickness);
    }
    // Every direction other than HORIZONTAL gets the vertical bar, BOTH included.
    if (inner.height <= view.height)
        return Rect::ZERO;
    const float length = std::max(kBarMinLength, view.height * view.height / inner.height);
    // y is at its minimum at the top, hence the inversion. With a height of 200, a length of 50
    // and y = -150 of -600, fromTop is 0.75 and the bar's lower edge is 200 - 3 - 50 - 0.75 * 144
    // = 39.
    const float fromTop = std::clamp(1 - position.y / lo.y, 0.0f, 1.0f);  // 0 at the top end
    return Rect(
        view.width - kBarMargin - kBarThickness,
        view.height - kBarMargin - length - fromTop * (view.height - 2 * kBarMargin - length),
        kBarThickness, length);
}

uint8_t ScrollView::getScrollBarOpacity() const {
    if (!_scrollBar || _scrollBarShownFor <= 0)
        return 0;
    const float fade = std::min(1.0f, _scrollBarShownFor / kBarFadeSeconds);
    return static_cast<uint8_t>(static_cast<float>(kBarColor.a) * fade);
}

void ScrollView::visit(Renderer* renderer, const AffineTransform& parentToWorld) {
    Layout::visit(renderer, parentToWorld);
    const uint8_t opacity = getScrollBarOpacity();
    if (!renderer || !_visible || opacity == 0)
        return;
    const Rect bar = getScrollBarRect();
    if (bar.size.width <= 0 || bar.size.height <= 0)
        return;
    const uint8_t alpha = static_cast<uint8_t>(opacity * getDisplayedOpacity() / 255);
    renderer->addQuad(this, nullptr,
                      Renderer::makeQuad(parentToWorld.concat(getNodeToParentTransform()), bar,
                                         Color4B(kBarColor.r, kBarColor.g, kBarColor.b, alpha)));
}

void ScrollView::update(float dt) {
    if (dt <= 0)
        return;
    if (isScrolling())
        _scrollBarShownFor = kBarLingerSeconds;
    else
        _scrollBarShownFor = std::max(0.0f, _scrollBarShownFor - dt);
    // Moving 8 units in 1/60 s is 480 units per second, so from rest _velocity becomes 240, then
    // 360. The return makes automatic movement wait while a finger is down.
    if (_dragging) {
        // Smoothed finger speed; frames without movement pull it toward zero.
        _velocity = _velocity * 0.5f + (_movedSinceTick / dt) * 0.5f;
        _movedSinceTick = Vec2::ZERO;
        return;
    }
    switch (_autoMode) {
        case AutoMode::NONE:
            return;
        case AutoMode::INERTIA: {
            const bool outside = isOutOfBounds();
            // The exponential makes the slowdown depend on elapsed time and not on frame rate:
            // over 1/60 s about 6 percent is lost inside the bounds and about 34 percent outside.
            _velocity *= std::exp(-(outside ? kOvershootDecay : kInertiaDecay) * dt);
            const Vec2 before = _inner->getPosition();
            moveInner(_velocity * dt, _bounce);
            // With bouncing off, the clamped container stops moving at an end, which finishes the
            // flick at once. In BOTH mode it is blocked only when neither axis can move.
            const bool blocked = _inner->getPosition() == before;
            if (_velocity.length() < kMinInertiaSpeed || blocked) {
                _velocity = Vec2::ZERO;
                _autoMode = AutoMode::NONE;
                if (isOutOfBounds()) {
                    startAutoScroll(clampPosition(_inner->getPosition()), kBounceBackSeconds, true);
                    _autoMode = AutoMode::BOUNCE_BACK;
                }
            }
            return;
        }
        case AutoMode::BOUNCE_BACK:
        case AutoMode::TO_TARGET: {
            _autoElapsed += dt;
            // Capping at 1 makes the last step land on the target even when a long frame
            // overshoots the duration.
            const float t = _autoDuration > 0 ? std::min(1.0f, _autoElapsed / _autoDuration) : 1;
            const float eased = _autoAttenuated ? easeOutQuad(t) : t;
            _inner->setPosition(_autoStart + (_autoTarget - _autoStart) * eased);
            dispatchScrollEvent(EventType::SCROLLING);
            if (t >= 1)
                _autoMode = AutoMode::NONE;
            return;
        }
    }
}

}  // namespace engine::ui
