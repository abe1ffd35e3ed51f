// Every line the engine logs goes through SDL's log (logcat on a phone), at the level it was
// logged with; debug lines only when asked for.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/base/Log.h"

namespace {

std::vector<std::pair<SDL_LogPriority, std::string>> g_lines;

void record(void*, int category, SDL_LogPriority priority, const char* message) {
    if (category == SDL_LOG_CATEGORY_APPLICATION)
        g_lines.emplace_back(priority, message);
}

TEST(Log, LinesGoThroughSdlsLogAtTheirLevel) {
    engine::logInfo("route %d", 1);  // the engine installs its own output first
    SDL_LogOutputFunction before = nullptr;
    void* beforeData = nullptr;
    SDL_LogGetOutputFunction(&before, &beforeData);
    SDL_LogSetOutputFunction(record, nullptr);
    g_lines.clear();
    engine::setDebugLogging(false);
    engine::log(engine::LogLevel::Debug, "hidden");
    engine::setDebugLogging(true);
    engine::log(engine::LogLevel::Debug, "shown %s", "now");
    engine::setDebugLogging(false);
    engine::logInfo("info");
    engine::logWarning("warning");
    engine::logError("error %d", 3);
    SDL_LogSetOutputFunction(before, beforeData);
    const std::vector<std::pair<SDL_LogPriority, std::string>> expected = {
        {SDL_LOG_PRIORITY_DEBUG, "shown now"},
        {SDL_LOG_PRIORITY_INFO, "info"},
        {SDL_LOG_PRIORITY_WARN, "warning"},
        {SDL_LOG_PRIORITY_ERROR, "error 3"}};
    EXPECT_EQ(g_lines, expected);
}

}  // namespace
