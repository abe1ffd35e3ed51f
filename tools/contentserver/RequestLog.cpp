/*
 * Formats each request as a single space-separated line and appends it to a shared stream. Client
 * text is percent-escaped, and form values are masked by their field's name, before the line
 * reaches the stream.
 */
#include "RequestLog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace {

// Matches substrings in any letter case, so "PassWord" is masked, and so is "monkey" because it
// contains "key".
bool looksSecret(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::array<const char*, 6> words = {"pass", "secret", "token",
                                                     "key",  "auth",   "session"};
    return std::any_of(words.begin(), words.end(),
                       [&](const char* word) { return name.find(word) != std::string::npos; });
}

// Keeps one request on one line whatever the client sent.
std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // Space is escaped since it separates fields, and '%' so that a literal "%0A" becomes
        // "%250A" and stays distinct from an escaped newline.
        if (c < 0x21 || c == 0x7f || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string RequestLog::formatField(const std::string& name, const std::string& value) {
    return escaped(name) + "=" + (looksSecret(name) ? std::string("***") : escaped(value));
}

void RequestLog::write(const std::string& method, const std::string& path, int status, size_t bytes,
                       const std::multimap<std::string, std::string>& fields,
                       const std::string& note) {
    std::ostringstream line;
    line << escaped(method) << ' ' << escaped(path) << ' ' << status << ' ' << bytes;
    for (const auto& [name, value] : fields) {
        line << ' ' << formatField(name, value);
    }
    if (!note.empty()) {
        line << " [" << note << ']';
    }
    line << '\n';
    // The line is built before locking, so threads wait only for the write and flush, and lines
    // never interleave.
    std::lock_guard<std::mutex> lock(_mutex);
    _out << line.str() << std::flush;
}
