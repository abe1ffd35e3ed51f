/*
 * Checks how the frame width selects a resource class, how the design area is fitted to the
 * screen, and when the one-time resolution patch runs. Most tests restart the director with a
 * chosen frame size and then ask the selector or the patch handler for its result. The patch tests
 * prepare files and stored version keys in the fixture's writable folder, then check what was
 * kept, what was reset and whether the patch was marked done.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Common/ResolutionSelector.h"
#include "GamePatchHandler.h"
#include "Levels/LevelParser.h"
#include "StartupFixture.h"
#include "engine/view/GLView.h"
#include "tests/support/ProcessState.h"

namespace {

class ResolutionSelectorTest : public StartupFixture {};

TEST_F(ResolutionSelectorTest, FrameWidthPicksClassScaleAndSearchPaths) {
    struct Case {
        int width;
        const char* folder;
        float scale;
    };
    // Widths sit on both sides of each limit: 640 is the last SD and 641 the first HD, 1280 the
    // last HD and 1281 the first HDR.
    const Case cases[] = {{640, "SD", 0.25f},  {641, "HD", 0.5f},  {1280, "HD", 0.5f},
                          {1281, "HDR", 1.0f}, {480, "SD", 0.25f}, {2560, "HDR", 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        restartDirector(c.width, 720);
        // Runs after each restart, because the checks below read the scale and search paths from
        // the newly started engine.
        ResolutionSelector::setResolution();
        EXPECT_EQ(ResolutionSelector::getResultionString(), c.folder);
        EXPECT_FLOAT_EQ(director->getContentScaleFactor(), c.scale);
        EXPECT_TRUE(ResolutionSelector::m_isResolutionSet);
        // The design height stays the same for each class; only the content scale changes.
        EXPECT_FLOAT_EQ(director->getWinSize().height, 1152);

        const std::string root = engine::FileUtils::getInstance()->getResourceRoot();
        const auto& paths = engine::FileUtils::getInstance()->getSearchPaths();
        // Order matters, since an earlier folder wins when a file exists in several. Class folders
        // fill indexes 0 to 7, then come the shared CSB folder, the class HUD and the shared
        // Sounds, with QX7 from 11 to 17.
        ASSERT_EQ(paths.size(), 18u);
        const std::string r = c.folder;
        EXPECT_EQ(paths[0], root + r + "/");
        EXPECT_EQ(paths[7], root + r + "/Sounds/");
        EXPECT_EQ(paths[8], root + "CSB/");
        EXPECT_EQ(paths[9], root + r + "/HUD/");
        EXPECT_EQ(paths[10], root + "Sounds/");
        EXPECT_EQ(paths[11], root + "QX7/");
        EXPECT_EQ(paths[17], root + "QX7/Sounds/");
    }
}

// The game is landscape: in a window of any shape the whole design is shown, evenly scaled
// and centred, so every layout keeps its proportions and stays on screen.
TEST_F(ResolutionSelectorTest, WideScreensShowMoreWidthNarrowOnesTheWholeDesign) {
    // Frame, and the visible design width: the design height always fills the screen where
    // the screen is at least as wide as the design; narrower ones fit the whole design.
    const struct {
        // For a frame wider than the 2048 by 1152 design, the visible width is 1152 * width /
        // height: 2400x1080 gives 2560. For a narrower one it stays 2048.
        int width, height;
        float visibleWidth;
    } cases[] = {{640, 360, 2048},       {1920, 1080, 2048}, {2400, 1080, 2560}, {2340, 1080, 2496},
                 {2560, 1080, 2730.67f}, {1024, 768, 2048},  {1080, 1920, 2048}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        restartDirector(c.width, c.height);
        ResolutionSelector::setResolution();
        // Fetched again in each round, because every restart creates a new view.
        engine::GLView* view = director->getOpenGLView();
        EXPECT_NEAR(director->getVisibleSize().width, c.visibleWidth, 0.01f);
        EXPECT_FLOAT_EQ(director->getVisibleSize().height, 1152);
        EXPECT_FLOAT_EQ(view->getScaleX(), view->getScaleY());
        // Frame y grows downwards, so the bottom of the design maps to the larger y. At 1024x768
        // the scale is 0.5 and the design is 576 high: topRight.y is 96 and bottomLeft.y is 672,
        // which leaves 96 both above and below.
        const engine::Vec2 bottomLeft = view->designToFrame(engine::Vec2(0, 0));
        const engine::Vec2 topRight = view->designToFrame(
            engine::Vec2(director->getVisibleSize().width, director->getVisibleSize().height));
        // Touching one pair of edges, centred between the other: nothing is cut.
        const float left = bottomLeft.x, right = c.width - topRight.x;
        const float top = topRight.y, bottom = c.height - bottomLeft.y;
        EXPECT_NEAR(left, right, 0.5f);
        EXPECT_NEAR(top, bottom, 0.5f);
        // At least one pair of margins must be zero, otherwise the design could have been scaled
        // up further. Half a pixel allows for rounding.
        EXPECT_TRUE(std::abs(left) < 0.5f || std::abs(top) < 0.5f);
        // A negative margin would mean that part of the design lies outside the frame.
        EXPECT_GE(std::min(left, top), -0.5f);
    }
}

TEST_F(ResolutionSelectorTest, PatchNeededOnlyInTheTwoWidthRanges) {
    // The ranges are 513 to 640 and 1025 to 1280, both ends included; each limit is tested with
    // its neighbour outside.
    const std::pair<int, bool> cases[] = {{512, false}, {513, true},   {640, true},
                                          {641, false}, {1024, false}, {1025, true},
                                          {1280, true}, {1281, false}, {1920, false}};
    for (auto [width, needed] : cases) {
        SCOPED_TRACE(width);
        restartDirector(width, 720);
        EXPECT_EQ(ResolutionSelector::resolutionChangePatchNeeded(), needed);
    }
}

// The patch once had every download fetched again by removing the data folder; a device offline
// then lost its levels. Now they are fetched again into their places and stay playable.
TEST_F(ResolutionSelectorTest, PatchFetchesContentOfAnUnknownClassAgainOnceOn1280) {
    namespace fs = std::filesystem;
    const std::string levels = writable + "QX7/LEVELS/1/";
    auto write = [](const std::string& path, const std::string& text) {
        // An output stream does not create missing folders, so the parents are made first.
        fs::create_directories(fs::path(path).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on file before
        // the patch looks at it.
        std::ofstream(path) << text;
    };
    // Level 1 gets no marker, so the class of its content is unknown. Level 2 gets one naming
    // version 2 and the current class, which is what spares it.
    write(levels + "Level_1/Level.csb", "before markers");
    write(levels + "Level_2/Level.csb", "marked");
    write(levels + "Level_2/.content-version",
          "2\n" + ResolutionSelector::getResultionString() + "\n");
    write(writable + "QX7/LEVELS/LevelsData.json", "{}");
    for (int level : {1, 2}) {
        // Both levels start with the same stored versions, so any difference afterwards comes from
        // the marker alone.
        Utility::setIntDefaults(LevelParser::versionKey("LEVELS", 1, level).c_str(), 2);
        Utility::setIntDefaults(LevelParser::buttonVersionKey("LEVELS", 1, level).c_str(), 2);
    }

    // The fixture starts at width 1280, the upper end of the second range, so the patch applies
    // without a restart.
    GamePatchHandler::runAllValidGamePatches();
    EXPECT_TRUE(Utility::getboolDefaults("resolution_patch"));
    EXPECT_TRUE(fs::exists(levels + "Level_1/Level.csb"));
    EXPECT_TRUE(fs::exists(writable + "QX7/LEVELS/LevelsData.json"));
    // Setting the version keys to 0 is what makes the level due for fetching again, while its
    // files stay in place and playable.
    EXPECT_EQ(Utility::getIntDefaults(LevelParser::versionKey("LEVELS", 1, 1).c_str()), 0);
    EXPECT_EQ(Utility::getIntDefaults(LevelParser::buttonVersionKey("LEVELS", 1, 1).c_str()), 0);
    EXPECT_EQ(Utility::getIntDefaults(LevelParser::versionKey("LEVELS", 1, 2).c_str()), 2);

    // Later starts leave it alone.
    Utility::setIntDefaults(LevelParser::versionKey("LEVELS", 1, 1).c_str(), 3);
    // Level 1 still has no marker, so a second run would set its key back to 0. The 3 survives
    // because the stored flag outlives the restart.
    tandorix::test::restartEngineKeepingFolders();
    GamePatchHandler::runAllValidGamePatches();
    EXPECT_EQ(Utility::getIntDefaults(LevelParser::versionKey("LEVELS", 1, 1).c_str()), 3);
}

TEST_F(ResolutionSelectorTest, PatchNeverRunsOn1920) {
    namespace fs = std::filesystem;
    // 1920 lies outside both ranges, so the folder stays and the flag is not set either.
    restartDirector(1920, 1080);
    fs::create_directories(fs::path(writable) / "QX7" / "LEVELS");
    GamePatchHandler::runAllValidGamePatches();
    EXPECT_TRUE(fs::exists(fs::path(writable) / "QX7" / "LEVELS"));
    EXPECT_FALSE(Utility::getboolDefaults("resolution_patch"));
}

TEST_F(ResolutionSelectorTest, MissingDataFolderStillMarksThePatchDone) {
    // Called directly, without the check for the width. This test creates no QX7 folder, and the
    // patch must still finish and set its flag.
    GamePatchHandler::runResolutionChangePatch();
    EXPECT_TRUE(Utility::getboolDefaults("resolution_patch"));
}

}  // namespace
