#include "engine/base/Log.h"

#include <SDL.h>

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

SDL_LogPriority priorityOf(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return SDL_LOG_PRIORITY_DEBUG;
        case LogLevel::Info:
            return SDL_LOG_PRIORITY_INFO;
        case LogLevel::Warning:
            return SDL_LOG_PRIORITY_WARN;
        case LogLevel::Error:
            return SDL_LOG_PRIORITY_ERROR;
    }
    return SDL_LOG_PRIORITY_INFO;
}

LogLevel levelOf(SDL_LogPriority priority) {
    if (priority <= SDL_LOG_PRIORITY_DEBUG)
        return LogLevel::Debug;
    if (priority == SDL_LOG_PRIORITY_INFO)
        return LogLevel::Info;
    return priority == SDL_LOG_PRIORITY_WARN ? LogLevel::Warning : LogLevel::Error;
}

#if !defined(__ANDROID__)
// The desktop keeps its one-line form on stderr ("[warning] ..."), which people and tests read;
// SDL's own lines come the same way.
void writeToStderr(void*, int, SDL_LogPriority priority, const char* message) {
    std::fprintf(stderr, "[%s] %s\n", tagOf(levelOf(priority)), message);
    std::fflush(stderr);
}
#endif

// Every line goes through SDL's log: logcat on Android, stderr here. Which lines are written is
// decided above (debug lines only when asked for), so SDL passes every priority on.
void routeThroughSdlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_VERBOSE);
#if !defined(__ANDROID__)
        SDL_LogSetOutputFunction(writeToStderr, nullptr);
#endif
    });
}

void vlog(LogLevel level, const char* format, va_list args) {
    if (level == LogLevel::Debug && !g_debug.load()) {
        return;
    }
    char buffer[4096];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    routeThroughSdlOnce();
    std::lock_guard<std::mutex> lock(g_mutex);
    // SDL_Quit (the engine's stop) puts SDL's priorities back; debug lines are asked for again.
    if (level == LogLevel::Debug)
        SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_VERBOSE);
    SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, priorityOf(level), "%s", buffer);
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
