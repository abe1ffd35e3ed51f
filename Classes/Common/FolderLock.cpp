/*
 * Keeps one process-wide set of held folder names: lock() waits until its name is absent, then
 * inserts it, and the returned Holder erases it when destroyed or assigned over.
 */
#include "Common/FolderLock.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace FolderLock {

namespace {
struct Table {
    std::mutex mutex;
    std::condition_variable released;
    std::set<std::string> held;  // guarded by mutex
};

Table& table() {
    static Table instance;
    return instance;
}
}  // namespace

Holder::Holder(Holder&& other) noexcept
    : _key(std::move(other._key)), _held(std::exchange(other._held, false)) {}

Holder& Holder::operator=(Holder&& other) noexcept {
    if (this != &other) {
        // Must come before _key is overwritten, or the old name would stay in the set and block
        // its folder for good.
        release();
        _key = std::move(other._key);
        _held = std::exchange(other._held, false);
    }
    return *this;
}

Holder::~Holder() {
    release();
}

void Holder::release() {
    if (!_held) {
        return;
    }
    _held = false;
    Table& t = table();
    {
        std::lock_guard<std::mutex> guard(t.mutex);
        t.held.erase(_key);
    }
    // Waiters for different folders share this condition, so waking just one could pick a thread
    // whose folder is still held.
    t.released.notify_all();
}

Holder lock(const std::string& folder) {
    std::string key = folder;
    // "a/b//" and "a/b" give the same key; a lone "/" stays.
    while (key.size() > 1 && key.back() == '/') {
        key.pop_back();
    }
    Table& t = table();
    std::unique_lock<std::mutex> guard(t.mutex);
    t.released.wait(guard, [&] { return t.held.count(key) == 0; });
    t.held.insert(key);
    return Holder(std::move(key));
}

}  // namespace FolderLock
