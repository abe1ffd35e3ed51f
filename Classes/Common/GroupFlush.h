// GroupFlush: one flush to disk shared by every install that waits for one at the same time
// (group commit). An install asks for a flush once all its files are written; a caller that
// arrives while a flush runs joins the next one, which then covers everything written by all
// who joined it. The flush is one syncfs of the file system that holds the path, so its cost
// no longer grows with the number of files written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace GroupFlush {

// Blocks until a flush that began after this call has reached the disk for the file system
// that holds `path`; false when that flush failed (nothing written since the last flush is
// known to be on disk).
bool flush(const std::string& path);

// What the flushes so far did: how many were asked for and how many ran.
struct Counts {
    uint64_t requests = 0;
    uint64_t flushes = 0;
};
Counts counts();

// Tests replace the flush itself (to make one fail, or to hold it while others join); an empty
// function restores syncfs.
void setFlushFunction(std::function<bool(const std::string& path)> flushFunction);

}  // namespace GroupFlush
