// ArchiveBackoff: when each content archive may be fetched again after a failure. The wait
// starts at 2 s and doubles to 5 minutes; a success forgets the archive. Times are the
// scheduler's clock, so they follow the frames (and the headless clock in tests).
#pragma once

#include <map>
#include <string>

class ArchiveBackoff {
  public:
    static constexpr double kFirstDelay = 2;
    static constexpr double kMaxDelay = 300;

    bool mayFetch(const std::string& key, double now) const;
    // Returns the wait until the next try.
    double noteFailure(const std::string& key, double now);
    void noteSuccess(const std::string& key) { m_entries.erase(key); }
    int failures(const std::string& key) const;

  private:
    struct Entry {
        int failures = 0;
        double retryAt = 0;
    };
    // One entry per archive that failed since its last success: bounded by the catalogue.
    std::map<std::string, Entry> m_entries;
};
