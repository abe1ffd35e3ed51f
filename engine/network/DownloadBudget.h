// DownloadBudget: a cap on the bytes that a set of unfinished downloads may hold at once,
// counted on the network worker as each block arrives, so a burst of fast transfers cannot run
// past it between two main-thread frames.
#pragma once

#include <cstdint>
#include <mutex>

namespace engine {

class DownloadBudget {
  public:
    explicit DownloadBudget(uint64_t capBytes) : _cap(capBytes) {}

    // Takes `bytes` unless the total would pass the cap (then nothing is taken). Any thread.
    bool take(uint64_t bytes);
    void give(uint64_t bytes);
    uint64_t held() const;
    uint64_t cap() const;
    void setCap(uint64_t capBytes);

  private:
    mutable std::mutex _mutex;
    uint64_t _cap;       // guarded by _mutex
    uint64_t _held = 0;  // guarded by _mutex
};

}  // namespace engine
