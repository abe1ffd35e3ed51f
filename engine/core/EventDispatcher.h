// EventDispatcher: routes touches, keys and custom events to registered listeners, in this
// order: fixed-priority listeners with a negative priority (ascending), then scene-graph
// listeners from the node drawn last to the node drawn first (one node's in the order they were
// added), then positive priorities (ascending); listeners of paused or not-running nodes are
// skipped. During a dispatch, a listener removed gets no further calls at once, and one added
// receives events from the next dispatch on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/core/Event.h"

namespace engine {

class EventListener;
class EventListenerCustom;
class Node;
class Touch;

class EventDispatcher {
  public:
    EventDispatcher();
    ~EventDispatcher();

    // The dispatcher retains listeners until they are removed.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Fixed priority must not be 0; negative runs before scene-graph listeners, positive after.
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeCustomEventListeners(const std::string& eventName);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

    // Input from the view, in design coordinates.
    void handleTouchBegan(int id, const Vec2& location);
    void handleTouchMoved(int id, const Vec2& location);
    void handleTouchEnded(int id, const Vec2& location);
    void handleTouchCancelled(int id, const Vec2& location);
    void handleKey(EventKeyboard::KeyCode code, bool pressed);

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    bool _enabled = true;
};

}  // namespace engine
