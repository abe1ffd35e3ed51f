// FolderLock: serialises background writers of one content folder (an archive install
// swapping the folder, a button image written into it), which otherwise run in parallel.
#pragma once

#include <mutex>
#include <string>

namespace FolderLock {

// Held while the folder (a trailing slash does not matter) is being written.
std::unique_lock<std::mutex> lock(const std::string& folder);

}  // namespace FolderLock
