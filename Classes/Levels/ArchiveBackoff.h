// ArchiveBackoff: when each content archive may be fetched again after a failure. The wait
// starts at 2 s and doubles to 5 minutes; a success forgets the archive. Repeated failures
// against the published hash are counted apart. Times are the
// scheduler's clock, so they follow the frames (and the headless clock in tests).
#pragma once

#include <map>
#include <string>

class ArchiveBackoff {
  public:
    static constexpr double kFirstDelay = 2;
    static constexpr double kMaxDelay = 300;

    // An archive that fails its published hash this many times in a run without a success is
    // refused for good (until its version changes): its server publishes wrong bytes. With the
    // waits between tries that takes over 8 minutes, longer than a cache keeps a stale
    // archive and hash pair, so damage on the way or a cache turning over never counts.
    static constexpr int kMismatchesBeforeRefusal = 8;

    bool mayFetch(const std::string& key, double now) const;
    // Returns the wait until the next try.
    double noteFailure(const std::string& key, double now);
    // A failure against the published hash: noteFailure's wait, and true once the archive has
    // failed its hash kMismatchesBeforeRefusal times.
    bool noteMismatch(const std::string& key, double now);
    void noteSuccess(const std::string& key) { m_entries.erase(key); }
    int failures(const std::string& key) const;

  private:
    struct Entry {
        int failures = 0;
        int mismatches = 0;
        double retryAt = 0;
    };
    // One entry per archive that failed since its last success: bounded by the catalogue.
    std::map<std::string, Entry> m_entries;
};
