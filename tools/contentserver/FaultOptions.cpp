/*
 * Turns fault rules given as text into a list and answers, for a request path, which fault of a
 * given kind applies. Each rule that passes add's checks joins the list, and find scans it in the
 * order of adding, so an earlier rule wins over a later one of the same kind. Nothing here locks,
 * so add and limitTo must finish before server threads call find.
 */
#include "FaultOptions.h"

#include <charconv>

namespace {

// The whole text must be one decimal number: from_chars takes no leading blank or '+', and the end
// check turns down "50x".
bool parseNumber(const std::string& text, long minimum, long maximum, long& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty() && out >= minimum && out <= maximum;
}

}  // namespace

const char* faultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::Status:
            return "status";
        case FaultKind::Delay:
            return "delay";
        case FaultKind::Trickle:
            return "trickle";
        case FaultKind::Truncate:
            return "truncate";
        case FaultKind::Drop:
            return "drop";
        case FaultKind::Corrupt:
            return "corrupt";
        case FaultKind::Cut:
            return "cut";
    }
    return "?";
}

// Compares characters, not path segments: "/a" also matches "/ab/c". A request shorter than the
// rule's path never matches.
bool Fault::matches(const std::string& requestPath) const {
    return path == "*" || requestPath.compare(0, path.size(), path) == 0;
}

bool FaultOptions::add(const std::string& rule, std::string& error) {
    const auto colon = rule.find(':');
    if (colon == std::string::npos) {
        error = "fault '" + rule + "': expected KIND:PATH[:VALUE]";
        return false;
    }
    const std::string kindName = rule.substr(0, colon);
    std::string rest = rule.substr(colon + 1);

    Fault fault;
    bool needsValue = true;
    long minimum = 0;
    long maximum = 0;
    if (kindName == "status") {
        fault.kind = FaultKind::Status;
        minimum = 100;
        maximum = 599;
    } else if (kindName == "delay") {
        fault.kind = FaultKind::Delay;
        maximum = 600000;
    } else if (kindName == "truncate") {
        fault.kind = FaultKind::Truncate;
        maximum = 1L << 40;
    } else if (kindName == "trickle") {
        fault.kind = FaultKind::Trickle;
        // At 0 the trickling answer would write no bytes each turn and never advance.
        minimum = 1;
        maximum = 1L << 20;
    } else if (kindName == "cut") {
        fault.kind = FaultKind::Cut;
        minimum = 1;
        // A percentage, turned into a byte count per answer: 25 on a 1000-byte body sends 250.
        maximum = 99;
    } else if (kindName == "drop") {
        fault.kind = FaultKind::Drop;
        // With no value to split off, the rest is all path: "drop:/a:5" matches paths starting
        // with "/a:5".
        needsValue = false;
    } else if (kindName == "corrupt") {
        fault.kind = FaultKind::Corrupt;
        needsValue = false;
    } else {
        error = "fault '" + rule + "': unknown kind '" + kindName +
                "' (status, delay, truncate, cut, drop, corrupt, trickle)";
        return false;
    }

    if (needsValue) {
        // The value follows the last colon, so a path may itself hold colons.
        const auto last = rest.rfind(':');
        if (last == std::string::npos ||
            !parseNumber(rest.substr(last + 1), minimum, maximum, fault.value)) {
            error = "fault '" + rule + "': expected " + kindName + ":PATH:NUMBER in " +
                    std::to_string(minimum) + ".." + std::to_string(maximum);
            return false;
        }
        // Leaves only the path: "status:/a:b:503" gives 503 and "/a:b".
        rest.resize(last);
    }
    if (rest.empty() || (rest != "*" && rest.front() != '/')) {
        error = "fault '" + rule + "': PATH must start with '/' or be '*'";
        return false;
    }
    fault.path = rest;
    _faults.push_back(fault);
    return true;
}

void FaultOptions::limitTo(double seconds) {
    // A steady clock keeps the window's length right when the system time is changed.
    _since = std::chrono::steady_clock::now();
    _activeSeconds = seconds;
}

std::optional<Fault> FaultOptions::find(FaultKind kind, const std::string& requestPath) const {
    if (_activeSeconds >= 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - _since).count() >
            _activeSeconds) {
        return std::nullopt;
    }
    for (const Fault& fault : _faults) {
        if (fault.kind == kind && fault.matches(requestPath)) {
            return fault;
        }
    }
    return std::nullopt;
}
