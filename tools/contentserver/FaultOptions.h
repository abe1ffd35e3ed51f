// Faults the content server injects for tests, parsed from "--fault KIND:PATH[:VALUE]" options.
#pragma once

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

    bool empty() const { return _faults.empty(); }

  private:
    std::vector<Fault> _faults;
};

const char* faultKindName(FaultKind kind);
