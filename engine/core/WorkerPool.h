// WorkerPool: a fixed set of threads that run jobs off the main thread, so that long file work
// (unpacking an archive, writing a file with its flush to disk) never stalls a frame. With one
// thread the jobs run one after another in the order they were posted. The Engine owns the
// pools and stops them at exit; a job hands its result to the main thread through
// Engine::postToMainThread, never through an object it captured.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class WorkerPool {
  public:
    // What stop() does with jobs that were posted but have not started.
    enum class Queued { Finish, Discard };

    // Background threads run below the main thread's priority (a nice value of 10), so that a
    // frame is not descheduled for file work when the cores are busy: on two cores, four
    // workers unpacking a large sync otherwise stretch frames past 16.7 ms.
    enum class Priority { Normal, Background };

    // `name` is used in log lines only.
    WorkerPool(std::string name, unsigned threads, Priority priority = Priority::Normal);
    // stop(Queued::Finish) unless stopped already.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Any thread. False once stop() has begun: the job is dropped (destroyed on the caller's
    // thread) and never runs.
    bool post(std::function<void()> job);
    // Refuses every later post; queued and running jobs are left alone.
    void stopAccepting();
    // Blocks until every job posted so far has run (tests).
    void drain();
    // Stops taking jobs, runs or drops the queued ones, waits for running jobs and joins the
    // threads. Never from a job of this pool. Dropped jobs are destroyed on the caller's thread.
    void stop(Queued queued);
    bool isAccepting() const;
    // Jobs posted and not yet finished (queued or running).
    std::size_t pendingJobs() const;
    const std::string& name() const { return _name; }

  private:
    void run();

    const std::string _name;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<std::function<void()>> _jobs;  // guarded by _mutex
    unsigned _busy = 0;                       // guarded by _mutex
    bool _accepting = true;                   // guarded by _mutex
    bool _stopping = false;                   // guarded by _mutex
    std::vector<std::thread> _threads;
};

}  // namespace engine
