/*
 * Routes keys, custom events and touches by taking a sorted snapshot of the live listeners and
 * calling their handlers one by one. Keys and custom events go through dispatchEvent. A touch
 * starts in handleTouchBegan, which stores the listeners that claimed it under its id; its later
 * phases go straight to those claimers, unsorted. Handlers may add or remove listeners or dispatch
 * again, so each walk holds a Scope: while one is open, new listeners wait in `pending` and
 * removed ones stay listed but unregistered, and closing the outermost one settles both.
 */
#include "engine/core/EventDispatcher.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"
#include "engine/scene/Node.h"

namespace engine {

namespace {

using TouchListenerPtr = RefPtr<EventListenerTouchOneByOne>;

// Whether a listener may receive events now: registered, enabled, not paused, and (for
// scene-graph listeners) attached to a node in the running scene.
bool isLive(const EventListener* listener) {
    // Registration is tested first so that a removed listener's node pointer, which may be stale
    // by then, is not followed.
    if (!listener->isRegistered() || !listener->isEnabled() || listener->isPaused())
        return false;
    const Node* node = listener->getAssociatedNode();
    return !node || node->isRunning();
}

using DrawRanks = std::unordered_map<const Node*, uint64_t>;

// Numbers the nodes of a tree in the order visit() draws them: children with negative z, the
// node, then the rest. Taken from the tree itself rather than from the last frame, so a node
// added since (or hidden) still gets its place.
void rankInDrawOrder(const Node* node, DrawRanks& ranks, uint64_t& next) {
    // Relies on children being sorted by local z, since the first loop stops at the first
    // non-negative one. A node P with children A (z -1), B (0) and C (2) gives A=1, P=2, B=3, C=4,
    // so listeners are called in the order C, B, P, A.
    const std::vector<Node*>& children = node->getChildren();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) {
        rankInDrawOrder(children[i], ranks, next);
    }
    ranks[node] = ++next;
    for (; i < children.size(); ++i)
        rankInDrawOrder(children[i], ranks, next);
}

const Node* rootOf(const Node* node) {
    while (node->getParent())
        node = node->getParent();
    return node;
}

}  // namespace

struct EventDispatcher::Impl {
    // Keeps listener lists stable for the length of one dispatch, nested ones included.
    class Scope {
      public:
        explicit Scope(Impl& impl) : _impl(impl) { ++_impl.dispatchDepth; }
        ~Scope() { _impl.endDispatch(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        Impl& _impl;
    };

    using TouchHandler = std::function<void(Touch*, Event*)> EventListenerTouchOneByOne::*;
    void deliverToClaimers(int id, const Vec2& location, EventTouch::EventCode code,
                           TouchHandler handler, bool finishes);

    std::vector<RefPtr<EventListener>> listeners;  // in order of registration
    // Added while a dispatch runs; they join when the outermost dispatch ends.
    std::vector<RefPtr<EventListener>> pending;
    int dispatchDepth = 0;
    // Only claimed touches are stored, so later phases of an unclaimed one find nothing and
    // return. `touches` and `claims` are filled and erased together; removing listeners can leave
    // a claim list empty while its touch stays until it ends or is cancelled.
    std::map<int, RefPtr<Touch>> touches;
    std::map<int, std::vector<TouchListenerPtr>> claims;

    void add(EventListener* listener) {
        // Set even while the listener waits in `pending`, so a second registration is refused and
        // calls by target already find it.
        listener->setRegistered(true);
        if (dispatchDepth > 0) {
            pending.emplace_back(listener);
        } else {
            listeners.emplace_back(listener);
        }
    }

    void remove(EventListener* listener) {
        if (!listener->isRegistered())
            return;
        // Snapshots taken by running dispatches still hold the listener; clearing the flag makes
        // their isLive() test skip it.
        listener->setRegistered(false);
        RefPtr<EventListener> hold(listener);  // released only after the bookkeeping below
        // Without this, a removed listener that is registered again could receive the rest of a
        // touch it claimed before.
        for (auto& [id, claimers] : claims) {
            std::erase_if(claimers, [listener](const auto& l) { return l.get() == listener; });
        }
        std::erase_if(pending, [listener](const auto& l) { return l.get() == listener; });
        // During a dispatch the entry stays, unregistered and so skipped, until the walk ends.
        if (dispatchDepth == 0) {
            std::erase_if(listeners, [listener](const auto& l) { return l.get() == listener; });
        }
    }

    void endDispatch() {
        if (--dispatchDepth > 0)
            return;
        std::erase_if(listeners, [](const auto& l) { return !l->isRegistered(); });
        for (auto& l : pending) {
            if (l->isRegistered())
                listeners.push_back(l);
        }
        pending.clear();
    }

    // The listeners of one kind in calling order: negative fixed priorities, then scene-graph
    // listeners from the node drawn last to the node drawn first, then positive priorities.
    std::vector<RefPtr<EventListener>> ordered(EventListener::Type type) const {
        // Returned by value with its own references, so a handler can remove any listener without
        // breaking the walk or destroying one still to be called. Fixed priorities 5, -1 and -3
        // with one scene-graph listener come out as -3, -1, scene graph, 5.
        std::vector<RefPtr<EventListener>> before, graph, after;
        for (const auto& l : listeners) {
            if (l->getType() != type || !isLive(l.get()))
                continue;
            if (l->getAssociatedNode()) {
                graph.push_back(l);
            } else if (l->getFixedPriority() < 0) {
                before.push_back(l);
            } else {
                after.push_back(l);
            }
        }
        auto byPriority = [](const auto& a, const auto& b) {
            return a->getFixedPriority() < b->getFixedPriority();
        };
        // Stable, so equal priorities keep registration order; listeners from
        // addCustomEventListener all share priority 1.
        std::stable_sort(before.begin(), before.end(), byPriority);
        std::stable_sort(after.begin(), after.end(), byPriority);
        if (!graph.empty()) {
            DrawRanks ranks;
            // One counter runs across trees and each root is walked once, so no two nodes share a
            // rank even when listeners sit in separate trees.
            uint64_t next = 0;
            for (const auto& l : graph) {
                const Node* root = rootOf(l->getAssociatedNode());
                if (!ranks.count(root))
                    rankInDrawOrder(root, ranks, next);
            }
            // Listeners of one node keep their order of registration.
            std::stable_sort(graph.begin(), graph.end(), [&ranks](const auto& a, const auto& b) {
                return ranks[a->getAssociatedNode()] > ranks[b->getAssociatedNode()];
            });
        }
        before.insert(before.end(), graph.begin(), graph.end());
        before.insert(before.end(), after.begin(), after.end());
        return before;
    }

    template <typename F>
    void forEachTarget(Node* target, bool recursive, const F& apply) {
        if (!target)
            return;
        // Matches are collected first because `apply` may be remove(), which erases from the lists
        // being walked.
        std::vector<EventListener*> found;
        for (const auto& l : listeners) {
            if (l->isRegistered() && l->getAssociatedNode() == target)
                found.push_back(l.get());
        }
        for (const auto& l : pending) {
            if (l->isRegistered() && l->getAssociatedNode() == target)
                found.push_back(l.get());
        }
        for (EventListener* l : found)
            apply(l);
        if (recursive) {
            const std::vector<Node*> children = target->getChildren();
            for (Node* child : children)
                forEachTarget(child, true, apply);
        }
    }
};

EventDispatcher::EventDispatcher() : _impl(std::make_unique<Impl>()) {}

// Listeners can outlive the dispatcher if others retain them; with the flag cleared they can be
// registered elsewhere.
EventDispatcher::~EventDispatcher() {
    for (auto& l : _impl->listeners)
        l->setRegistered(false);
    for (auto& l : _impl->pending)
        l->setRegistered(false);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node) {
        logError("EventDispatcher::addEventListenerWithSceneGraphPriority: null %s",
                 listener ? "node" : "listener");
        return;
    }
    if (listener->isRegistered()) {
        logError("EventDispatcher: listener already registered; register a clone() instead");
        return;
    }
    listener->setAssociatedNode(node);
    listener->setFixedPriority(0);
    _impl->add(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener,
                                                        int fixedPriority) {
    if (!listener) {
        logError("EventDispatcher::addEventListenerWithFixedPriority: null listener");
        return;
    }
    if (fixedPriority == 0) {
        logError("EventDispatcher: fixed priority 0 is reserved for scene-graph listeners");
        return;
    }
    if (listener->isRegistered()) {
        logError("EventDispatcher: listener already registered; register a clone() instead");
        return;
    }
    // ordered() looks at the node before the priority, so a node left from an earlier registration
    // would put this listener among the scene-graph ones.
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    _impl->add(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(
    const std::string& eventName, const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    // Priority 1 places it after scene-graph listeners. The dispatcher's reference keeps the
    // returned pointer valid until the listener is removed.
    addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (listener)
        _impl->remove(listener);
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
    _impl->forEachTarget(target, recursive, [this](EventListener* l) { _impl->remove(l); });
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
    // Collected before removing, since remove() erases from these same lists outside a dispatch.
    // Pending listeners are included, so one added earlier in the same dispatch goes too.
    std::vector<EventListener*> found;
    for (auto* list : {&_impl->listeners, &_impl->pending}) {
        for (const auto& l : *list) {
            if (l->getType() == EventListener::Type::CUSTOM &&
                static_cast<EventListenerCustom*>(l.get())->getEventName() == eventName) {
                found.push_back(l.get());
            }
        }
    }
    for (EventListener* l : found)
        _impl->remove(l);
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<RefPtr<EventListener>> all = _impl->listeners;
    all.insert(all.end(), _impl->pending.begin(), _impl->pending.end());
    for (auto& l : all)
        _impl->remove(l.get());
}

// The flag is tested again just before each call, so pausing takes effect within a running
// dispatch. A claimer paused when its touch ends misses the ended event, and the claim is dropped
// all the same.
void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
    _impl->forEachTarget(target, recursive, [](EventListener* l) { l->setPaused(true); });
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
    _impl->forEachTarget(target, recursive, [](EventListener* l) { l->setPaused(false); });
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!event || !_enabled)
        return;
    Impl::Scope scope(*_impl);
    switch (event->getType()) {
        case Event::Type::KEYBOARD: {
            auto* key = static_cast<EventKeyboard*>(event);
            for (auto& l : _impl->ordered(EventListener::Type::KEYBOARD)) {
                // Tested again because an earlier handler may have removed, paused or disabled
                // this listener, or taken its node out of the running scene, since the snapshot.
                if (!isLive(l.get()))
                    continue;
                auto* listener = static_cast<EventListenerKeyboard*>(l.get());
                event->setCurrentTarget(listener->getAssociatedNode());
                const auto& handler =
                    key->isPressed() ? listener->onKeyPressed : listener->onKeyReleased;
                // Either handler may be unset, and calling an empty std::function throws.
                if (handler)
                    handler(key->getKeyCode(), event);
                if (event->isStopped())
                    break;
            }
            break;
        }
        case Event::Type::CUSTOM: {
            auto* custom = static_cast<EventCustom*>(event);
            for (auto& l : _impl->ordered(EventListener::Type::CUSTOM)) {
                auto* listener = static_cast<EventListenerCustom*>(l.get());
                if (!isLive(listener) || listener->getEventName() != custom->getEventName()) {
                    continue;
                }
                event->setCurrentTarget(listener->getAssociatedNode());
                if (listener->onEvent)
                    listener->onEvent(custom);
                if (event->isStopped())
                    break;
            }
            break;
        }
        case Event::Type::TOUCH:
            logWarning("EventDispatcher::dispatchEvent: touches come in through handleTouch*");
            break;
    }
    // The event belongs to the caller and can outlive the dispatch, so it must not keep pointing
    // at the last listener's node.
    event->setCurrentTarget(nullptr);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
    // The event lives on the stack, so listeners must not keep a pointer to it, and `userData` has
    // to stay valid only for this call.
    EventCustom event(eventName);
    event.setUserData(userData);
    dispatchEvent(&event);
}

void EventDispatcher::handleTouchBegan(int id, const Vec2& location) {
    if (!_enabled)
        return;
    if (_impl->touches.count(id)) {
        // A new press for an id still down means its release was lost: end that touch first.
        handleTouchCancelled(id, _impl->touches[id]->getLocation());
    }
    auto* created = new Touch(id, location);
    RefPtr<Touch> touch(created);
    created->release();

    Impl::Scope scope(*_impl);
    EventTouch event(EventTouch::EventCode::BEGAN);
    // Stays local until the walk ends. If A claims without swallowing and B claims and swallows, C
    // is never asked and the claim list is A, B. A claimer removed by a later handler remains
    // here, but deliverToClaimers skips it as unregistered.
    std::vector<TouchListenerPtr> claimers;
    for (auto& l : _impl->ordered(EventListener::Type::TOUCH_ONE_BY_ONE)) {
        auto* listener = static_cast<EventListenerTouchOneByOne*>(l.get());
        if (!isLive(listener) || !listener->onTouchBegan)
            continue;
        event.setCurrentTarget(listener->getAssociatedNode());
        if (listener->onTouchBegan(touch.get(), &event)) {
            // A listener removed inside its own began handler claims nothing.
            if (listener->isRegistered())
                claimers.emplace_back(listener);
            // Applies even if the listener has just removed itself: the touch is still hidden from
            // the rest.
            if (listener->isSwallowTouches())
                break;
        }
        if (event.isStopped())
            break;
    }
    if (!claimers.empty()) {
        _impl->touches[id] = touch;
        _impl->claims[id] = std::move(claimers);
    }
}

// Moved, ended and cancelled go to the listeners that claimed the touch, in claim order.
void EventDispatcher::Impl::deliverToClaimers(int id, const Vec2& location,
                                              EventTouch::EventCode code, TouchHandler handler,
                                              bool finishes) {
    Impl& impl = *this;
    auto touchIt = impl.touches.find(id);
    if (touchIt == impl.touches.end())
        return;
    RefPtr<Touch> touch = touchIt->second;
    if (touch->getLocation() != location)
        touch->moveTo(location);
    // A copy, because a callback that removes a listener edits the stored claims.
    std::vector<TouchListenerPtr> claimers = impl.claims[id];
    // Forgotten before the callbacks, so one that begins a touch with the same id does not find
    // the old one and cancel it.
    if (finishes) {
        impl.touches.erase(id);
        impl.claims.erase(id);
    }
    Scope scope(impl);
    EventTouch event(code);
    for (auto& listener : claimers) {
        if (!isLive(listener.get()))
            continue;
        const auto& callback = (*listener).*handler;
        if (!callback)
            continue;
        event.setCurrentTarget(listener->getAssociatedNode());
        callback(touch.get(), &event);
        if (event.isStopped())
            break;
    }
}

void EventDispatcher::handleTouchMoved(int id, const Vec2& location) {
    if (!_enabled)
        return;
    _impl->deliverToClaimers(id, location, EventTouch::EventCode::MOVED,
                             &EventListenerTouchOneByOne::onTouchMoved, false);
}

// Unlike moves, ends and cancels are delivered while the dispatcher is disabled; otherwise a touch
// begun before would stay in `touches` and its claimers would never see it finish.
void EventDispatcher::handleTouchEnded(int id, const Vec2& location) {
    _impl->deliverToClaimers(id, location, EventTouch::EventCode::ENDED,
                             &EventListenerTouchOneByOne::onTouchEnded, true);
}

void EventDispatcher::handleTouchCancelled(int id, const Vec2& location) {
    _impl->deliverToClaimers(id, location, EventTouch::EventCode::CANCELLED,
                             &EventListenerTouchOneByOne::onTouchCancelled, true);
}

void EventDispatcher::handleKey(EventKeyboard::KeyCode code, bool pressed) {
    EventKeyboard event(code, pressed);
    dispatchEvent(&event);
}

}  // namespace engine
