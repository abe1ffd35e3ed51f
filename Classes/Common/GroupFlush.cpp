#include "Common/GroupFlush.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/storage/DurableFileCalls.h"

namespace {

// One per file system: a flush of one file system covers nothing written to another.
struct FileSystem {
    // Who asked since the running flush began: a path on the file system and what follows.
    std::vector<std::pair<std::string, std::function<void(bool)>>> waiting;
    bool flushing = false;
};

struct State {
    std::mutex mutex;
    std::condition_variable changed;          // an install finished staging or gave up
    int staging = 0;                          // guarded by mutex: installs staging now
    std::map<dev_t, FileSystem> fileSystems;  // guarded by mutex
    GroupFlush::Counts counts;                // guarded by mutex
    std::function<bool(const std::string&)> flushFunction;  // guarded by mutex
};

State& state() {
    static State instance;
    return instance;
}

// A descriptor opened now reports every write-back error of the file system that no one has
// seen yet, so a failed write-back of a staged file is not missed.
bool syncFileSystem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        engine::logError("GroupFlush: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    const bool ok = engine::DurableFileCalls::flushFileSystem(fd);
    if (!ok) {
        engine::logError("GroupFlush: flushing the file system of %s failed: %s", path.c_str(),
                         std::strerror(errno));
    }
    ::close(fd);
    return ok;
}

}  // namespace

namespace GroupFlush {

void flushThen(const std::string& path, std::function<void(bool ok)> then) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        engine::logError("GroupFlush: cannot flush %s: %s", path.c_str(), std::strerror(errno));
        stagingAbandoned();
        then(false);
        return;
    }
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    FileSystem& fileSystem = s.fileSystems[info.st_dev];
    fileSystem.waiting.emplace_back(path, std::move(then));
    ++s.counts.requests;
    s.staging = std::max(0, s.staging - 1);
    s.changed.notify_all();
    if (fileSystem.flushing) {
        return;  // the leader takes it into its next flush
    }
    fileSystem.flushing = true;
    while (!fileSystem.waiting.empty()) {
        // Installs a moment from asking share this flush rather than need the next one.
        s.changed.wait_until(
            lock,
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitForStagingMillis),
            [&] { return s.staging == 0; });
        auto batch = std::move(fileSystem.waiting);
        fileSystem.waiting.clear();
        ++s.counts.flushes;
        const auto flushFunction = s.flushFunction;
        lock.unlock();
        // The first asker's path is still in place: nothing of the batch has moved yet.
        const std::string& on = batch.front().first;
        const bool ok = flushFunction ? flushFunction(on) : syncFileSystem(on);
        for (auto& [askerPath, follow] : batch) {
            follow(ok);
        }
        batch.clear();  // what the callbacks held goes outside the lock
        lock.lock();
    }
    fileSystem.flushing = false;
}

void stagingStarts() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.staging;
}

void stagingAbandoned() {
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.staging = std::max(0, s.staging - 1);
    }
    s.changed.notify_all();
}

Counts counts() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.counts;
}

void setFlushFunction(std::function<bool(const std::string& path)> flushFunction) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.flushFunction = std::move(flushFunction);
}

}  // namespace GroupFlush
