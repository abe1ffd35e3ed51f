// The desktop game played by itself from start-up: headless, offline, on the packaged demo
// content, until the autoplayer has played one world and reached the next world's levels.
#include <gtest/gtest.h>

#include "GameProcess.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(AutoplayRun, PlaysTheFirstWorldThroughAndReachesTheSecondWorldsLevels) {
    char pattern[] = "/tmp/tandorix-autoplay-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const std::string shot = (folder / "last.png").string();
    const GameRun run = runGame(
        "--headless --autoplay --trace --offline --no-real-time --seed 3 "
        "--window 480x270 --frames 30000 --data-dir " +
        (folder / "data").string() + "/ --screenshot " + shot);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("autoplay: main menu: world 1"), std::string::npos);
    EXPECT_GE(count(run.output, "autoplay: world 1 level "), 1);
    EXPECT_NE(run.output.find("autoplay: world 1 level 0 complete"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("autoplay: world 1 done"), std::string::npos);
    EXPECT_NE(run.output.find("autoplay: main menu: world 2"), std::string::npos);
    EXPECT_NE(run.output.find("level selection of world 2 reached"), std::string::npos);
    // Every celebration was left through its Next button.
    EXPECT_EQ(count(run.output, " complete\n"), count(run.output, "autoplay: celebration: next"));
    EXPECT_TRUE(std::filesystem::exists(shot));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
