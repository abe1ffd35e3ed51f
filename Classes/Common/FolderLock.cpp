#include "Common/FolderLock.h"

#include <map>
#include <memory>

namespace FolderLock {

std::unique_lock<std::mutex> lock(const std::string& folder) {
    static std::mutex tableMutex;
    // One mutex per content folder ever written: bounded by the number of levels and worlds.
    static std::map<std::string, std::unique_ptr<std::mutex>> table;
    std::string key = folder;
    while (key.size() > 1 && key.back() == '/') {
        key.pop_back();
    }
    std::mutex* folderMutex = nullptr;
    {
        std::lock_guard<std::mutex> guard(tableMutex);
        auto& slot = table[key];
        if (!slot) {
            slot = std::make_unique<std::mutex>();
        }
        folderMutex = slot.get();
    }
    return std::unique_lock<std::mutex>(*folderMutex);
}

}  // namespace FolderLock
