// The desktop game's start-up from the command line: what --trace reports on the way from the
// loading scene to the main menu, and how bad settings are refused.
#include <gtest/gtest.h>

#include "GameProcess.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives each test its own temporary folder for settings, data and screenshots, and deletes it
// afterwards even if the test failed. Removal errors are ignored.
class StartupRun : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tandorix-startup-run-XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

TEST_F(StartupRun, TraceFollowsTheLoadingSceneToTheMainMenu) {
    // Port 9 refuses at once: the server data falls back to the packaged copies.
    const std::string shot = (folder / "loading.png").string();
    // runGame returns once the game has ended, with its exit status and its whole output, so the
    // checks below search a finished trace.
    const GameRun run = runGame(
        "--headless --trace --no-real-time --server http://127.0.0.1:9 --window 640x360 "
        "--frames 900 --screenshot-frame 2 --screenshot " +
        shot + " --data-dir " + (folder / "data").string());
    ASSERT_EQ(run.status, 0) << run.output;
    // Offsets into the output stand for the order of events: a smaller offset was printed earlier.
    const std::size_t loading = run.output.find("scene: show LoadingScene");
    const std::size_t greeting = run.output.find("bridge: send removeSplashScreen");
    const std::size_t answer = run.output.find("bridge: deliver getGameLoadStartTime");
    const std::size_t request = run.output.find("http: POST http://127.0.0.1:9/zelparse/parseweb/");
    const std::size_t menu = run.output.find("scene: show MainMenuScene");
    // A missing line gives npos, the largest value, so without these checks a menu that never came
    // would still pass as later than the loading scene.
    ASSERT_NE(loading, std::string::npos) << run.output;
    EXPECT_NE(greeting, std::string::npos);
    EXPECT_NE(answer, std::string::npos);
    EXPECT_NE(request, std::string::npos);
    ASSERT_NE(menu, std::string::npos) << run.output;
    EXPECT_LT(loading, menu);
    EXPECT_LT(greeting, answer);
    EXPECT_NE(run.output.find("screenshot of frame 2 written to " + shot), std::string::npos);
    EXPECT_GT(std::filesystem::file_size(shot), 0u);
}

TEST_F(StartupRun, BadSettingsAreRefusedWithTheReason) {
    const std::string config = (folder / "platform.json").string();
    // The countdown is given as a word. The refusal has to show as exit status 2 and name the
    // offending key.
    std::ofstream(config) << R"({"ads": {"closeCountdown": "soon"}})";
    GameRun run = runGame("--headless --frames 1 --platform-config " + config);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("closeCountdown"), std::string::npos) << run.output;

    // "12" lacks the second half of the 640x360 form used above. Again the status is 2 and the
    // output names the option.
    run = runGame("--window 12");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("--window"), std::string::npos) << run.output;
}

}  // namespace
