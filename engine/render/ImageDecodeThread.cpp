/*
 * Runs posted jobs one at a time, in posting order, on a single worker thread that the destructor
 * joins.
 */
#include "engine/render/ImageDecodeThread.h"

namespace engine {

ImageDecodeThread::ImageDecodeThread() : _thread([this] { run(); }) {}

ImageDecodeThread::~ImageDecodeThread() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
}

void ImageDecodeThread::post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _work.push_back(std::move(work));
    }
    _wake.notify_one();
}

void ImageDecodeThread::run() {
    while (true) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_work.empty(); });
            // Checked instead of _stopping, so jobs already queued still run before the thread
            // ends.
            if (_work.empty())
                return;
            work = std::move(_work.front());
            _work.pop_front();
        }
        // Called with the mutex released, so a slow job does not block post().
        work();
    }
}

}  // namespace engine
