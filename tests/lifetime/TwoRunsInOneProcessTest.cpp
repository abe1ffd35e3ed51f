// The whole desktop game twice in one process, as an Android activity created anew in a living
// process runs it: start, main menu, a level, quit, and again. The second run must be a first
// start: the same start-up messages in the same order, the same road to a level, and no
// thread left behind by either stop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "DesktopGame.h"
#include "GameServices.h"

namespace {

namespace fs = std::filesystem;

int threadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

struct GameRun {
    int status = -1;
    std::vector<std::string> startupMessages;  // bridge messages before the main menu
    bool reachedMainMenu = false;
    bool reachedLevel = false;
    int threadsAfter = 0;
};

GameRun runOnce(const fs::path& dataFolder) {
    const std::string resources = std::string(TANDORIX_BINARY_DIR) + "/assets";
    std::vector<std::string> args = {"tandorix",    "--headless", "--no-real-time",
                                     "--offline",   "--autoplay", "--trace",
                                     "--seed",      "1",          "--frames",
                                     "900",         "--data-dir", dataFolder.string(),
                                     "--resources", resources};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    GameRun run;
    ::testing::internal::CaptureStderr();
    run.status = runDesktopGame(static_cast<int>(args.size()), argv.data());
    const std::string log = ::testing::internal::GetCapturedStderr();
    run.threadsAfter = threadCount();
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("scene: show MainMenuScene") != std::string::npos)
            run.reachedMainMenu = true;
        if (line.find("scene: show GameScene") != std::string::npos)
            run.reachedLevel = true;
        if (!run.reachedMainMenu && line.find("bridge: send ") != std::string::npos)
            run.startupMessages.push_back(line.substr(line.find("bridge: send ")));
    }
    return run;
}

TEST(TwoRunsInOneProcess, TheSecondRunIsAFirstStartAgain) {
    // The test program's own engine goes: the game starts its own, as main() does.
    GameServices::shutdown();
    const int threadsBefore = threadCount();
    const fs::path root =
        fs::temp_directory_path() / ("tandorix-two-runs-" + std::to_string(getpid()));
    fs::remove_all(root);

    const GameRun first = runOnce(root / "first");
    const GameRun second = runOnce(root / "second");

    for (const GameRun* run : {&first, &second}) {
        EXPECT_EQ(run->status, 0);
        EXPECT_TRUE(run->reachedMainMenu);
        EXPECT_TRUE(run->reachedLevel);
        EXPECT_EQ(run->threadsAfter, threadsBefore) << "threads left after a stop";
    }
    EXPECT_FALSE(first.startupMessages.empty());
    EXPECT_EQ(second.startupMessages, first.startupMessages);
    fs::remove_all(root);
}

}  // namespace
