#include "engine/network/DownloadBudget.h"

#include <algorithm>

namespace engine {

bool DownloadBudget::take(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (bytes > _cap || _held > _cap - bytes) {
        return false;
    }
    _held += bytes;
    return true;
}

void DownloadBudget::give(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(_mutex);
    _held -= std::min(bytes, _held);
}

uint64_t DownloadBudget::held() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _held;
}

uint64_t DownloadBudget::cap() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _cap;
}

void DownloadBudget::setCap(uint64_t capBytes) {
    std::lock_guard<std::mutex> lock(_mutex);
    _cap = capBytes;
}

}  // namespace engine
