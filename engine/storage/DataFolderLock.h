// DataFolderLock: one process at a time on a data folder. Two games writing one folder would
// delete each other's downloads and installs mid-way; the second one to start is told so and
// gets no lock. The lock is the kernel's (flock on a file in the folder), so it goes with the
// process however that ends, and a lock file left by a killed run is simply taken over.
#pragma once

#include <string>

namespace engine {

namespace DataFolderLock {

constexpr const char* kFileName = "tandorix.lock";

// Takes the lock on folder (ends with a slash or not) for the rest of the process. False when
// another process holds it (holder: its process id as it wrote it, when readable) or the lock
// file cannot be made (holder: why). Taking the same folder again in one process succeeds.
bool acquire(const std::string& folder, std::string* holder = nullptr);

}  // namespace DataFolderLock

}  // namespace engine
