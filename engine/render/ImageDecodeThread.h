// ImageDecodeThread: one background thread that runs image decodes in the order they were
// posted, so PNG inflating never happens on the main thread. Kept to post() and a joining
// destructor so the engine's shared worker pool can take its place behind the same calls.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

class ImageDecodeThread {
  public:
    ImageDecodeThread();
    // Runs what was already posted, then joins.
    ~ImageDecodeThread();
    ImageDecodeThread(const ImageDecodeThread&) = delete;
    ImageDecodeThread& operator=(const ImageDecodeThread&) = delete;

    // Any thread. The work must not touch the director or the scene graph.
    void post(std::function<void()> work);

  private:
    void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _work;  // guarded by _mutex
    bool _stopping = false;                   // guarded by _mutex
    std::thread _thread;
};

}  // namespace engine
