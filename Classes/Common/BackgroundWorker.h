// BackgroundWorker: threads that run jobs off the main thread, so that long file work
// (unpacking a level archive, writing a file with its flush to disk) never stalls a frame.
// Jobs post their results back through the scheduler's main-thread queue themselves.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class BackgroundWorker {
  public:
    // One thread: cache writes, which must land in the order they were asked for.
    static BackgroundWorker& storage();
    // A few threads: archive installs and downloaded images, each job its own files, so their
    // disk waits overlap.
    static BackgroundWorker& installs();

    explicit BackgroundWorker(unsigned threads);
    // Runs the jobs already queued, then stops.
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // After stop() a job is dropped: nothing is left to take its results.
    void post(std::function<void()> job);
    // Blocks until every job posted so far has run (for tests and shutdown).
    void drain();
    // Runs the jobs already queued, then joins the threads, so that a host which ends the game
    // before the process (the JNI library) leaves none running.
    void stop();

  private:
    void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<std::function<void()>> _jobs;
    unsigned _busy = 0;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};
