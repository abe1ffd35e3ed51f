/*
 * Runs jobs on a fixed set of threads that share one queue guarded by one mutex. Posting wakes one
 * thread, which takes the oldest job and counts itself in _busy while working, so drain can tell
 * an empty queue from finished work.
 */
#include "Common/BackgroundWorker.h"

BackgroundWorker& BackgroundWorker::storage() {
    static BackgroundWorker worker(1);
    return worker;
}

BackgroundWorker& BackgroundWorker::installs() {
    static BackgroundWorker worker(4);
    return worker;
}

BackgroundWorker::BackgroundWorker(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
        _threads.emplace_back([this] { run(); });
    }
}

BackgroundWorker::~BackgroundWorker() {
    stop();
}

void BackgroundWorker::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    for (auto& thread : _threads) {
        if (thread.joinable())
            thread.join();
    }
    // With the list empty, a second stop, such as the destructor's after an explicit one, has
    // nothing to join.
    _threads.clear();
}

void BackgroundWorker::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping)
            return;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void BackgroundWorker::drain() {
    std::unique_lock<std::mutex> lock(_mutex);
    _idle.wait(lock, [this] { return _jobs.empty() && _busy == 0; });
}

void BackgroundWorker::run() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
        if (_jobs.empty()) {
            return;  // stopping, and nothing left to run
        }
        auto job = std::move(_jobs.front());
        _jobs.pop_front();
        ++_busy;
        // Jobs run without the lock, so other threads can take work meanwhile and a job may itself
        // call post.
        lock.unlock();
        job();
        lock.lock();
        --_busy;
        if (_jobs.empty() && _busy == 0) {
            _idle.notify_all();
        }
    }
}
