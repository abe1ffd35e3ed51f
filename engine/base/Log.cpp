/*
 * Formats printf-style messages and writes them to standard error. The public functions are thin
 * variadic shells that pass their arguments as a va_list to vlog, which filters, formats and
 * prints. The debug switch is atomic and the output is behind a mutex, so threads can log at the
 * same time.
 */
#include "engine/base/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {

std::atomic<bool> g_debug{false};
std::mutex g_mutex;

const char* tagOf(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void vlog(LogLevel level, const char* format, va_list args) {
    if (level == LogLevel::Debug && !g_debug.load()) {
        return;
    }
    char buffer[4096];
    // Longer messages are cut to 4095 characters plus the terminator; formatting into a local
    // buffer needs no lock.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::fprintf(stderr, "[%s] %s\n", tagOf(level), buffer);
    // Flushed under the lock, so the line is out before another thread writes.
    std::fflush(stderr);
}

}  // namespace

void log(LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlog(level, format, args);
    va_end(args);
}

#define ENGINE_LOG_AT(name, level)       \
    void name(const char* format, ...) { \
        va_list args;                    \
        va_start(args, format);          \
        vlog(level, format, args);       \
        va_end(args);                    \
    }
ENGINE_LOG_AT(logInfo, LogLevel::Info)
ENGINE_LOG_AT(logWarning, LogLevel::Warning)
ENGINE_LOG_AT(logError, LogLevel::Error)
#undef ENGINE_LOG_AT

void setDebugLogging(bool enabled) {
    g_debug = enabled;
}
bool isDebugLogging() {
    return g_debug.load();
}

}  // namespace engine
