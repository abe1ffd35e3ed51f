#include "Common/GroupFlush.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "engine/base/Log.h"

namespace {

// Everyone who joined one flush: they learn its result together.
struct Batch {
    bool done = false;
    bool ok = false;
};

// One per file system: a flush of one file system covers nothing written to another.
struct FileSystem {
    std::shared_ptr<Batch> open;  // the batch the next flush will cover
    bool flushing = false;
};

struct State {
    std::mutex mutex;
    std::condition_variable flushed;
    std::map<dev_t, FileSystem> fileSystems;                // guarded by mutex
    GroupFlush::Counts counts;                              // guarded by mutex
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
#if defined(SYS_syncfs)
    const bool ok = ::syscall(SYS_syncfs, fd) == 0;
#else
    ::sync();
    const bool ok = true;
#endif
    if (!ok) {
        engine::logError("GroupFlush: flushing the file system of %s failed: %s", path.c_str(),
                         std::strerror(errno));
    }
    ::close(fd);
    return ok;
}

}  // namespace

namespace GroupFlush {

bool flush(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        engine::logError("GroupFlush: cannot flush %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    FileSystem& fileSystem = s.fileSystems[info.st_dev];
    if (!fileSystem.open) {
        fileSystem.open = std::make_shared<Batch>();
    }
    const std::shared_ptr<Batch> mine = fileSystem.open;
    ++s.counts.requests;
    while (!mine->done) {
        if (fileSystem.flushing) {
            s.flushed.wait(lock);
            continue;
        }
        // Lead the open batch: later arrivals start a new one, flushed after this.
        fileSystem.flushing = true;
        const std::shared_ptr<Batch> batch = std::move(fileSystem.open);
        fileSystem.open.reset();
        ++s.counts.flushes;
        const auto flushFunction = s.flushFunction;
        lock.unlock();
        const bool ok = flushFunction ? flushFunction(path) : syncFileSystem(path);
        lock.lock();
        batch->ok = ok;
        batch->done = true;
        fileSystem.flushing = false;
        s.flushed.notify_all();
    }
    return mine->ok;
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
