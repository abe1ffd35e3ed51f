// MainThreadQueue: the one way work reaches the main thread from other threads (the network
// worker, the worker pools). The scheduler drains it at the start of every tick, so work posted
// during a drain runs on the next frame. The Engine owns it and closes it at shutdown, after
// which nothing posted runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
  public:
    MainThreadQueue() = default;
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Any thread. False once closed: the work is dropped (destroyed on the caller's thread).
    bool post(std::function<void()> work);
    // Main thread: runs the work posted before the call.
    void drain();
    // Main thread: drains until nothing is left (work may post more; bounded by `rounds`),
    // then refuses every later post. Returns how much work was still waiting when it closed.
    std::size_t drainAndClose(int rounds);
    // How many drains have run; a task that reports once per drain reports once a frame.
    uint64_t drainCount() const { return _drains; }
    // Blocks until work is waiting or maxWait passes; true when work is waiting. For tests and
    // tools that pump frames only when there is something to deliver.
    bool waitForWork(std::chrono::milliseconds maxWait);

  private:
    std::mutex _mutex;
    std::condition_variable _posted;
    std::vector<std::function<void()>> _work;  // guarded by _mutex
    bool _closed = false;                      // guarded by _mutex
    uint64_t _drains = 0;                      // main thread only
};

}  // namespace engine
