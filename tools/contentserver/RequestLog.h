// One log line per request: method, path, status, body bytes, form fields (secret-looking values
// masked) and any fault applied. Thread safe; the server answers on several threads.
#pragma once

#include <map>
#include <mutex>
#include <ostream>
#include <string>

class RequestLog {
  public:
    explicit RequestLog(std::ostream& out) : _out(out) {}

    void write(const std::string& method, const std::string& path, int status, size_t bytes,
               const std::multimap<std::string, std::string>& fields, const std::string& note);

    // "name=value" with control bytes escaped, or "name=***" when the name looks secret.
    static std::string formatField(const std::string& name, const std::string& value);

  private:
    std::ostream& _out;
    std::mutex _mutex;
};
