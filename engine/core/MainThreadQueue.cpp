/*
 * Collects functions under a mutex and runs them in posting order with the lock released, so
 * running work can post more without deadlock.
 */
#include "engine/core/MainThreadQueue.h"

namespace engine {

bool MainThreadQueue::post(std::function<void()> work) {
    if (!work) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_closed) {
            return false;
        }
        _work.push_back(std::move(work));
    }
    _posted.notify_all();
    return true;
}

void MainThreadQueue::drain() {
    ++_drains;
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        work.swap(_work);
    }
    for (auto& function : work) {
        function();
    }
}

// With `rounds` 3 and work that posts itself again each time, three drains run and one item is
// left, so this returns 1.
std::size_t MainThreadQueue::drainAndClose(int rounds) {
    for (int round = 0; round < rounds; ++round) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_work.empty()) {
                break;
            }
        }
        drain();
    }
    // Destroyed after the lock is released, since a destructor that posts would otherwise
    // deadlock.
    std::vector<std::function<void()>> left;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
        left.swap(_work);
    }
    return left.size();  // dropped here, on the main thread
}

bool MainThreadQueue::waitForWork(std::chrono::milliseconds maxWait) {
    std::unique_lock<std::mutex> lock(_mutex);
    return _posted.wait_for(lock, maxWait, [this] { return !_work.empty(); });
}

}  // namespace engine
