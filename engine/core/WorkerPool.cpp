/*
 * Worker threads loop in run(), taking jobs from the front of one queue that post() fills at the
 * back. The queue, the busy count and the two shutdown flags share a mutex, which is released
 * while a job runs. stop() raises the flags, wakes the threads and joins them; they leave once the
 * queue is empty.
 */
#include "engine/core/WorkerPool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

#include "engine/base/Log.h"

namespace engine {

WorkerPool::WorkerPool(std::string name, unsigned threads, Priority priority)
    : _name(std::move(name)) {
    for (unsigned i = 0; i < threads; ++i) {
        _threads.emplace_back([this, priority] {
            if (priority == Priority::Background) {
                constexpr int kBackgroundNice = 10;
                // Per thread on Linux and Android; a failure only leaves the thread as it was.
                const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
                if (::setpriority(PRIO_PROCESS, thread, kBackgroundNice) != 0)
                    logWarning("WorkerPool %s: cannot lower a thread's priority", _name.c_str());
            }
            run();
        });
    }
}

WorkerPool::~WorkerPool() {
    stop(Queued::Finish);
}

bool WorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_accepting) {
            log(LogLevel::Debug, "WorkerPool %s: a job posted during shutdown is dropped",
                _name.c_str());
            return false;
        }
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
    return true;
}

void WorkerPool::stopAccepting() {
    std::lock_guard<std::mutex> lock(_mutex);
    _accepting = false;
}

void WorkerPool::drain() {
    std::unique_lock<std::mutex> lock(_mutex);
    // Jobs posted while this waits are waited for as well, since the test is an empty queue and no
    // busy thread.
    _idle.wait(lock, [this] { return _jobs.empty() && _busy == 0; });
}

void WorkerPool::stop(Queued queued) {
    // Dropped jobs are destroyed outside the lock, since a destructor among their captures may
    // call back into the pool, whose mutex is not recursive.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _accepting = false;
        if (queued == Queued::Discard) {
            dropped.swap(_jobs);
        }
        _stopping = true;
    }
    if (!dropped.empty()) {
        logInfo("WorkerPool %s: %zu queued jobs dropped at shutdown", _name.c_str(),
                dropped.size());
    }
    dropped.clear();
    _wake.notify_all();
    for (auto& thread : _threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    // Lets a second stop(), such as the destructor's, find nothing to join.
    _threads.clear();
    // Discarding can empty the queue without a worker finishing a job, so a waiting drain() needs
    // this wake-up.
    _idle.notify_all();
}

bool WorkerPool::isAccepting() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _accepting;
}

std::size_t WorkerPool::pendingJobs() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _jobs.size() + _busy;
}

void WorkerPool::run() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
        if (_jobs.empty()) {
            return;  // stopping, and nothing left to run
        }
        auto job = std::move(_jobs.front());
        _jobs.pop_front();
        // Counted under the same lock as the pop, so drain() cannot see the job as neither queued
        // nor running.
        ++_busy;
        lock.unlock();
        job();
        job = nullptr;  // captures go before the job counts as done
        lock.lock();
        --_busy;
        if (_jobs.empty() && _busy == 0) {
            _idle.notify_all();
        }
    }
}

}  // namespace engine
