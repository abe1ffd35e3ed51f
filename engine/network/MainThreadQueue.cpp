/*
 * Worker threads append functions to a vector under a mutex, and the main thread swaps that vector
 * out and runs it after releasing the lock, so a posted function may itself call post() without
 * deadlocking.
 */
#include "engine/network/MainThreadQueue.h"

#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"

namespace engine {
namespace {

const char* const kDrainKey = "engine.network.drain";

}  // namespace

MainThreadQueue& MainThreadQueue::instance() {
    // Never destroyed: worker threads may still post while static objects go away.
    static MainThreadQueue* queue = new MainThreadQueue();
    return *queue;
}

void MainThreadQueue::post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _work.push_back(std::move(work));
    }
    _posted.notify_all();
}

void MainThreadQueue::attachToScheduler() {
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    // The key together with this queue identifies the timer, so repeated calls leave one drain per
    // frame.
    if (!scheduler->isScheduled(kDrainKey, this)) {
        scheduler->schedule([this](float) { drain(); }, this, 0, false, kDrainKey);
    }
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

bool MainThreadQueue::waitForWork(std::chrono::milliseconds maxWait) {
    std::unique_lock<std::mutex> lock(_mutex);
    // The condition is tested before sleeping, so work posted earlier returns at once, and a
    // spurious wakeup does not end the wait.
    return _posted.wait_for(lock, maxWait, [this] { return !_work.empty(); });
}

}  // namespace engine
