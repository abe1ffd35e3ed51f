/*
 * Keeps failure counts and a retry time per key; a key with no entry may be fetched at once.
 */
#include "Levels/ArchiveBackoff.h"

#include <algorithm>

bool ArchiveBackoff::mayFetch(const std::string& key, double now) const {
    const auto found = m_entries.find(key);
    return found == m_entries.end() || now >= found->second.retryAt;
}

double ArchiveBackoff::noteFailure(const std::string& key, double now) {
    Entry& entry = m_entries[key];
    double delay = kFirstDelay;
    // The count still excludes this failure: the first waits 2 s, the eighth 256 s, the ninth
    // reaches 512 and is cut to 300.
    for (int i = 0; i < entry.failures && delay < kMaxDelay; ++i) {
        delay *= 2;
    }
    delay = std::min(delay, kMaxDelay);
    ++entry.failures;
    entry.retryAt = now + delay;
    return delay;
}

int ArchiveBackoff::failures(const std::string& key) const {
    const auto found = m_entries.find(key);
    return found == m_entries.end() ? 0 : found->second.failures;
}

bool ArchiveBackoff::noteMismatch(const std::string& key, double now) {
    noteFailure(key, now);
    // Other failures in between leave this count standing; only noteSuccess clears it, by erasing
    // the entry.
    return ++m_entries[key].mismatches >= kMismatchesBeforeRefusal;
}
