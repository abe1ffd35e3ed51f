/*
 * Creates listeners that the autorelease pool owns until a dispatcher or caller retains them, and
 * clones them with copied handlers so the same reaction can be registered more than once.
 */
#include "engine/core/EventListener.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* listener = new EventListenerTouchOneByOne();
    listener->autorelease();
    return listener;
}

// Node, priority, registered and paused state keep a new listener's defaults, so the copy can be
// registered at once, even while this one is registered. The handlers are copied as they are now;
// replacing one later leaves the other listener unchanged.
EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() {
    EventListenerTouchOneByOne* copy = create();
    copy->onTouchBegan = onTouchBegan;
    copy->onTouchMoved = onTouchMoved;
    copy->onTouchEnded = onTouchEnded;
    copy->onTouchCancelled = onTouchCancelled;
    copy->_swallow = _swallow;
    copy->setEnabled(isEnabled());
    return copy;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* listener = new EventListenerKeyboard();
    listener->autorelease();
    return listener;
}

EventListenerKeyboard* EventListenerKeyboard::clone() {
    EventListenerKeyboard* copy = create();
    copy->onKeyPressed = onKeyPressed;
    copy->onKeyReleased = onKeyReleased;
    copy->setEnabled(isEnabled());
    return copy;
}

EventListenerCustom* EventListenerCustom::create(
    const std::string& eventName, const std::function<void(EventCustom*)>& callback) {
    auto* listener = new EventListenerCustom();
    listener->_eventName = eventName;
    listener->onEvent = callback;
    listener->autorelease();
    return listener;
}

EventListenerCustom* EventListenerCustom::clone() {
    EventListenerCustom* copy = create(_eventName, onEvent);
    copy->setEnabled(isEnabled());
    return copy;
}

}  // namespace engine
