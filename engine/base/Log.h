// Process-wide logging: one line per call to standard error, with a level tag.
#pragma once

#include <cstdarg>
#include <string>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

// printf-style; the line gets a "[level]" prefix and a newline.
void log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Debug lines are dropped unless enabled (the game's --trace turns them on).
void setDebugLogging(bool enabled);
bool isDebugLogging();

}  // namespace engine
