/*
 * Checks how the desktop program's arguments and environment become a DesktopOptions, and how a
 * moment counted from a scene's first frame becomes a frame of the run. Each test gives parse() a
 * fresh object, an argument list, an error string and sometimes a map of environment settings,
 * then reads the fields or the error. The scene and frame pairs that parse() stores for taps and
 * the screenshot have the shape FrameSchedule::frameOf() takes, so one test covers both.
 */
#include <gtest/gtest.h>

#include "platform/desktop/DesktopOptions.h"
#include "platform/desktop/FrameSchedule.h"

namespace {

// Server, frame count and language are given on both sides with different values, so each of those
// checks shows the flag winning. The list also mixes the two spellings of a value,
// "--window=640x360" and "--frames 600".
TEST(DesktopOptionsTest, FlagsOverrideTheEnvironment) {
    DesktopOptions options;
    std::string error;
    ASSERT_TRUE(options.parse({"--headless",
                               "--frames",
                               "600",
                               "--window=640x360",
                               "--offline",
                               "--seed",
                               "7",
                               "--screenshot",
                               "/tmp/s.png",
                               "--screenshot-frame",
                               "300",
                               "--server",
                               "http://127.0.0.1:9000",
                               "--platform-config",
                               "p.json",
                               "--trace",
                               "--data-dir",
                               "/tmp/d",
                               "--language",
                               "fr"},
                              error,
                              {{"SERVER_URL", "http://127.0.0.1:1"},
                               {"FRAMES", "5"},
                               {"FULLSCREEN", "1"},
                               {"LANGUAGE", "de_DE.UTF-8"}}))
        << error;
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.frames, 600u);
    EXPECT_EQ(options.windowWidth, 640);
    EXPECT_EQ(options.windowHeight, 360);
    // Only the environment asks for full screen. Flags override it setting by setting, so a
    // setting without a flag keeps its environment value.
    EXPECT_TRUE(options.fullscreen);
    EXPECT_TRUE(options.offline);
    EXPECT_EQ(options.seed, 7u);
    EXPECT_EQ(options.screenshot, "/tmp/s.png");
    EXPECT_EQ(options.screenshotFrame, 300u);
    EXPECT_EQ(options.serverUrl, "http://127.0.0.1:9000");
    EXPECT_EQ(options.platformConfig, "p.json");
    EXPECT_TRUE(options.trace);
    EXPECT_EQ(options.dataDir, "/tmp/d");
    EXPECT_EQ(options.language, "fr");
    EXPECT_FALSE(options.help);
    // A fresh object keeps the earlier "fr" out of the result. The locale is stored whole, with
    // its region and encoding.
    DesktopOptions fromEnvironment;
    ASSERT_TRUE(fromEnvironment.parse({}, error, {{"LANGUAGE", "de_DE.UTF-8"}})) << error;
    EXPECT_EQ(fromEnvironment.language, "de_DE.UTF-8");
}

TEST(DesktopOptionsTest, BadInputIsRefusedWithTheFlagNamed) {
    // Some rows are nearly right: "0x10" is a window of width 0, "+5" has no scene name before the
    // plus, and "5+5" has a number where the name belongs.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--window", "640"}, "--window"},
        {{"--window", "0x10"}, "--window"},
        {{"--frames", "-3"}, "--frames"},
        {{"--frames"}, "needs a value"},
        {{"--server", "ftp://host"}, "--server"},
        {{"--colour"}, "unknown flag --colour"},
        {{"stray"}, "unexpected argument"},
        {{"--language", "1x"}, "--language"},
        {{"--language", "german"}, "--language"},
        {{"--tap", "10,20"}, "--tap"},
        {{"--tap", "10@5,20"}, "--tap"},
        {{"--tap", "1,2@Main+x"}, "--tap"},
        {{"--screenshot-frame", "+5"}, "--screenshot-frame"},
        {{"--screenshot-frame", "5+5"}, "--screenshot-frame"},
        {{"--screenshot-frame", "Main Menu"}, "--screenshot-frame"},
    };
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(expected);
        DesktopOptions options;
        std::string error;
        EXPECT_FALSE(options.parse(args, error));
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
    DesktopOptions options;
    std::string error;
    // The map's keys have no prefix, but the message must name the full variable, since that is
    // what the user has set.
    EXPECT_FALSE(options.parse({}, error, {{"FRAMES", "many"}}));
    EXPECT_NE(error.find("TANDORIX_FRAMES"), std::string::npos);
}

TEST(DesktopOptionsTest, TapsAreKeptInTheOrderGiven) {
    DesktopOptions options;
    std::string error;
    // The later frame comes first on purpose: taps stay in command-line order and are not sorted
    // by frame.
    ASSERT_TRUE(options.parse({"--tap", "133,1037@200", "--tap", "0,0@0"}, error)) << error;
    ASSERT_EQ(options.taps.size(), 2u);
    EXPECT_FLOAT_EQ(options.taps[0].x, 133);
    EXPECT_FLOAT_EQ(options.taps[0].y, 1037);
    EXPECT_EQ(options.taps[0].frame, 200u);
    EXPECT_EQ(options.taps[1].frame, 0u);
}

TEST(DesktopOptionsTest, TapsAndTheScreenshotMayCountFromTheFirstFrameOfAScene) {
    DesktopOptions options;
    std::string error;
    // A scene name without "+n" means an offset of 0, the first frame of that scene.
    ASSERT_TRUE(options.parse({"--tap", "133,1037@MainMenuScene+30", "--tap", "5,5@GameScene",
                               "--screenshot-frame", "ParentalScene+20"},
                              error))
        << error;
    ASSERT_EQ(options.taps.size(), 2u);
    EXPECT_EQ(options.taps[0].scene, "MainMenuScene");
    EXPECT_EQ(options.taps[0].frame, 30u);
    EXPECT_EQ(options.taps[1].scene, "GameScene");
    EXPECT_EQ(options.taps[1].frame, 0u);
    EXPECT_EQ(options.screenshotScene, "ParentalScene");
    EXPECT_EQ(options.screenshotFrame, 20u);

    // The loading scene holds for a number of frames that depends on the machine; the menu's
    // moment follows it wherever it falls, and frame numbers stay frames of the run.
    for (const uint64_t menuFrom : {150u, 900u}) {
        FrameSchedule schedule;
        // An empty scene name marks a plain frame number, which is known before any scene has been
        // shown.
        EXPECT_EQ(schedule.frameOf("", 200), 200u);
        for (uint64_t frame = 1; frame < menuFrom; ++frame)
            schedule.sceneShown("LoadingScene", frame);
        // Until the scene has appeared its moment has no value, which is different from a moment
        // already passed.
        EXPECT_FALSE(schedule.frameOf("MainMenuScene", 30)) << menuFrom;
        for (uint64_t frame = menuFrom; frame < menuFrom + 100; ++frame)
            schedule.sceneShown("MainMenuScene", frame);
        // Loading is shown a second time, yet its start stays at frame 1: the first showing
        // counts. With menuFrom 150 the menu's offset of 30 gives frame 180.
        schedule.sceneShown("LoadingScene", menuFrom + 100);
        EXPECT_EQ(schedule.frameOf("MainMenuScene", 30), menuFrom + 30);
        EXPECT_EQ(schedule.frameOf("LoadingScene", 0), 1u);
    }
}

TEST(DesktopOptionsTest, HelpListsEveryFlag) {
    const std::string help = DesktopOptions::helpText("tandorix");
    for (const char* flag :
         {"--headless", "--frames", "--window", "--fullscreen", "--data-dir", "--resources",
          "--server", "--offline", "--seed", "--screenshot", "--screenshot-frame",
          "--platform-config", "--trace", "--demo", "--help"})
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

}  // namespace
