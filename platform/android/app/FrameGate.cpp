/*
 * Passes frames and work from other threads to the loop's thread. One run goes loopStarted, then
 * waitForFrame, beforePresent and frameDone for each frame, then loopEnded; meanwhile grant and
 * runOnLoop block until _frames reaches their target, their job has run or the loop ends. Both
 * sides wait on the same _changed, hence notify_all.
 */
#include "platform/android/app/FrameGate.h"

FrameGate& FrameGate::instance() {
    static FrameGate gate;
    return gate;
}

void FrameGate::loopStarted(bool gated) {
    std::lock_guard<std::mutex> lock(_mutex);
    _running = true;
    _gated = gated;
    _granted = 0;
    _changed.notify_all();
}

bool FrameGate::waitForFrame() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        while (!_work.empty()) {
            // Taken off the queue first, then run without _mutex, so the work may call isRunning
            // or framesRun, which lock it.
            std::shared_ptr<Job> job = std::move(_work.front());
            _work.pop_front();
            lock.unlock();
            job->work();
            lock.lock();
            job->ran = true;
            _changed.notify_all();
        }
        if (!_gated)
            return true;
        if (_granted > 0) {
            --_granted;
            return true;
        }
        _changed.wait(lock, [this] { return _granted > 0 || !_work.empty(); });
    }
}

void FrameGate::beforePresent() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The swap leaves _beforePresent empty, so a hook serves one frame only, and it runs
        // outside the lock.
        hook.swap(_beforePresent);
    }
    if (hook)
        hook();
}

bool FrameGate::grantWithHook(const std::function<void()>& hook) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_running)
            return false;
        _beforePresent = hook;
    }
    return grant(1);
}

void FrameGate::frameDone() {
    std::lock_guard<std::mutex> lock(_mutex);
    ++_frames;
    _changed.notify_all();
}

void FrameGate::loopEnded() {
    std::lock_guard<std::mutex> lock(_mutex);
    _running = false;
    _granted = 0;
    _beforePresent = nullptr;
    _work.clear();  // their waiters hear that no loop ran them
    _changed.notify_all();
}

bool FrameGate::grant(int frames) {
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_running)
        return false;
    // With _frames at 40, grant(3) waits for 43; a loop that ends at 42 makes it false. _frames is
    // not reset between runs, so targets are relative to it. grant(0) returns true at once while a
    // loop runs.
    const uint64_t target = _frames + static_cast<uint64_t>(frames > 0 ? frames : 0);
    _granted += frames > 0 ? frames : 0;
    _changed.notify_all();
    _changed.wait(lock, [&] { return !_running || _frames >= target; });
    return _frames >= target;
}

bool FrameGate::runOnLoop(const std::function<void()>& work) {
    auto job = std::make_shared<Job>();
    job->work = work;
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_running)
        return false;
    _work.push_back(job);
    _changed.notify_all();
    _changed.wait(lock, [&] { return job->ran || !_running; });
    return job->ran;
}

void FrameGate::waitForLoop() {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [this] { return _running; });
}

bool FrameGate::isRunning() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _running;
}

uint64_t FrameGate::framesRun() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _frames;
}
