// MainThreadQueue: hands work from the network worker to the main thread. The worker only
// posts here and never touches the director; the queue is drained once a frame by a timer on
// the director's scheduler, so work posted during a drain runs on the next frame.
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
    // The process-wide queue; it lives as long as the process.
    static MainThreadQueue& instance();

    // Any thread.
    void post(std::function<void()> work);
    // Main thread: makes sure the current director's scheduler drains the queue every frame.
    // Cheap; the network classes call it whenever they start work.
    void attachToScheduler();
    // Main thread: runs the work posted before the call.
    void drain();
    // How many drains have run; a task that reports once per drain reports once a frame.
    uint64_t drainCount() const { return _drains; }
    // Blocks until work is waiting or maxWait passes; true when work is waiting. For tests and
    // tools that pump frames only when there is something to deliver.
    bool waitForWork(std::chrono::milliseconds maxWait);

  private:
    MainThreadQueue() = default;

    std::mutex _mutex;
    std::condition_variable _posted;
    std::vector<std::function<void()>> _work;  // guarded by _mutex
    uint64_t _drains = 0;                      // main thread only
};

}  // namespace engine
