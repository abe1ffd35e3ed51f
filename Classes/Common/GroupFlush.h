// GroupFlush: one flush to disk shared by every install that asks for one while another flush
// runs (group commit). An install asks once all its files are written and goes on at once;
// the thread that finds no flush running becomes the leader: it flushes, hands the result to
// everyone that flush covered, and flushes again for those who asked meanwhile, until no one
// waits. The flush is one syncfs of the file system that holds the paths, so its cost no
// longer grows with the number of files, and the longer a flush takes the more installs the
// next one covers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace GroupFlush {

// An install that begins to stage says so, and then asks for its flush with flushThen or
// says it gave up with stagingAbandoned. A leader about to flush waits for installs still
// staging (at most kWaitForStaging), so that they share its flush instead of needing another.
void stagingStarts();
void stagingAbandoned();
inline constexpr int kWaitForStagingMillis = 10;

// Asks for a flush of the file system that holds `path` (which must stay in place until
// `then` runs). `then(ok)` runs once a flush that began after this call has ended, on the
// leader's thread (this one, before the call returns, when it leads); ok false when that
// flush failed (nothing written since the last flush is known to be on disk).
void flushThen(const std::string& path, std::function<void(bool ok)> then);

// What the flushes so far did: how many were asked for and how many ran.
struct Counts {
    uint64_t requests = 0;
    uint64_t flushes = 0;
};
Counts counts();

// Tests replace the flush itself (to make one fail, or to hold it while others ask); an empty
// function restores syncfs.
void setFlushFunction(std::function<bool(const std::string& path)> flushFunction);

}  // namespace GroupFlush
