// Faults the content server injects for tests, parsed from "--fault KIND:PATH[:VALUE]" options.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

enum class FaultKind { Status, Delay, Truncate, Drop, Corrupt, Trickle, Cut };

struct Fault {
    FaultKind kind = FaultKind::Status;
    std::string path;  // exact path or prefix; "*" matches every path
    long value = 0;    // status code, milliseconds, byte count, bytes per second or percent

    bool matches(const std::string& requestPath) const;
};

class FaultOptions {
  public:
    // Parses one option value; on failure returns false and sets error to say why.
    bool add(const std::string& rule, std::string& error);

    // The first fault of that kind whose path matches, if any.
    std::optional<Fault> find(FaultKind kind, const std::string& requestPath) const;

    // Faults apply only to requests that arrive within `seconds` of this call (a server that
    // misbehaves for a while, then is good); answers already under way go on as they began.
    void limitTo(double seconds);

    bool empty() const { return _faults.empty(); }

  private:
    std::vector<Fault> _faults;
    std::chrono::steady_clock::time_point _since;
    double _activeSeconds = -1;  // negative: for the server's whole run
};

const char* faultKindName(FaultKind kind);
