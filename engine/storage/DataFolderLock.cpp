/*
 * Holds an exclusive flock on a file inside the folder by leaving its descriptor open. The process
 * id written into that file only serves the message a second process gets.
 */
#include "engine/storage/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace engine {

namespace {

std::string lockPath(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + DataFolderLock::kFileName;
}

std::string readHolder(int fd) {
    char buffer[32] = {};
    const ssize_t length = ::pread(fd, buffer, sizeof buffer - 1, 0);
    // "1234\n" becomes "process 1234"; an empty file, as between the holder's truncate and write,
    // gives "another process".
    std::string text = length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? std::string("another process") : "process " + text;
}

}  // namespace

bool DataFolderLock::acquire(const std::string& folder, std::string* holder) {
    static std::mutex mutex;
    // Paths this process holds; their descriptors stay open (and locked) until it ends.
    static std::set<std::string> held;
    const std::string path = lockPath(folder);
    // Held through open and flock, since a second descriptor in this process would conflict with
    // the first one's lock.
    std::lock_guard<std::mutex> lock(mutex);
    if (held.count(path)) {
        return true;
    }
    // No O_TRUNC here: it would wipe the holder's id before the lock is known to be free.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (holder) {
            *holder = "cannot create " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (holder) {
            *holder = error == EWOULDBLOCK ? readHolder(fd)
                                           : "cannot lock " + path + ": " + std::strerror(error);
        }
        ::close(fd);
        return false;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Truncating first keeps a shorter id from leaving old digits behind it.
    if (::ftruncate(fd, 0) == 0) {
        // Only for the message of a second process; the lock itself does not depend on it.
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    held.insert(path);
    return true;
}

}  // namespace engine
