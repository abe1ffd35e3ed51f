// IListening: a list of non-owning listener pointers that may change while it is being called.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

template <typename Listener>
class IListening {
  public:
    virtual ~IListening() = default;

    // Appends unless the listener is already present.
    void registerListener(Listener* listener) {
        if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
            _listeners.push_back(listener);
    }
    // Removes the first equal pointer; the rest keep their order.
    void unregisterListener(Listener* listener) {
        auto found = std::find(_listeners.begin(), _listeners.end(), listener);
        if (found != _listeners.end())
            _listeners.erase(found);
    }
    // Calls `function` for every non-null listener of a copy taken first, so a listener may
    // unregister itself (or others) while being called. A listener unregistered by an earlier
    // one during the same walk is skipped, so nobody is called after it has gone away.
    void for_each_listener(const std::function<void(Listener*)>& function) {
        const std::vector<Listener*> snapshot = _listeners;
        for (Listener* listener : snapshot) {
            if (!listener)
                continue;
            if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
                continue;
            function(listener);
        }
    }
    const std::vector<Listener*>& getListeners() const { return _listeners; }

  protected:
    std::vector<Listener*> _listeners;
};
