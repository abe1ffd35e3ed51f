// CallbackQueue: bridge callbacks the desktop platform side has answered, held until they are
// due and handed to the bridge on the main thread, always at a frame after the one that sent
// the message, never inside the send.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Value.h"

class CallbackQueue {
  public:
    using Deliver = std::function<void(const std::string& name, const engine::ValueMap& reply)>;

    // `deliver` defaults to NativeBridge::deliverCallback.
    explicit CallbackQueue(Deliver deliver = {});
    ~CallbackQueue();
    CallbackQueue(const CallbackQueue&) = delete;
    CallbackQueue& operator=(const CallbackQueue&) = delete;

    // Runs tick() every frame on the director's scheduler, not paused.
    void attachToScheduler();
    void detachFromScheduler();

    // Due `delaySeconds` from now, and not before the next frame.
    void post(const std::string& name, engine::ValueMap reply, double delaySeconds = 0);
    // Work of the platform side itself (closing a card, refilling a network), on the same
    // clock and rules as the callbacks.
    void postTask(std::function<void()> task, double delaySeconds);

    // Advances the clock by `delta` and delivers what is due, in the order it was posted.
    void tick(float delta);
    double now() const { return m_now; }
    std::size_t pendingCount() const { return m_entries.size(); }

  private:
    struct Entry {
        double due;
        uint64_t frame;
        uint64_t sequence;
        std::function<void()> run;
    };
    void push(std::function<void()> run, double delaySeconds);
    static uint64_t currentFrame();

    Deliver m_deliver;
    std::vector<Entry> m_entries;
    double m_now = 0;
    uint64_t m_sequence = 0;
    bool m_attached = false;
};
