#include <filesystem>

#include "GamePatchHandler.h"
#include "Common/ResolutionSelector.h"
#include "StartupFixture.h"

namespace {

class ResolutionSelectorTest : public StartupFixture {};

TEST_F(ResolutionSelectorTest, FrameWidthPicksClassScaleAndSearchPaths) {
    struct Case {
        int width;
        const char* folder;
        float scale;
    };
    const Case cases[] = {{640, "SD", 0.25f},  {641, "HD", 0.5f},  {1280, "HD", 0.5f},
                          {1281, "HDR", 1.0f}, {480, "SD", 0.25f}, {2560, "HDR", 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        restartDirector(c.width, 720);
        ResolutionSelector::setResolution();
        EXPECT_EQ(ResolutionSelector::getResultionString(), c.folder);
        EXPECT_FLOAT_EQ(director->getContentScaleFactor(), c.scale);
        EXPECT_TRUE(ResolutionSelector::m_isResolutionSet);
        // Fixed height: the design height fills the frame.
        EXPECT_FLOAT_EQ(director->getWinSize().height, 1152);

        const std::string root = engine::FileUtils::getInstance()->getResourceRoot();
        const auto& paths = engine::FileUtils::getInstance()->getSearchPaths();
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

TEST_F(ResolutionSelectorTest, PatchNeededOnlyInTheTwoWidthRanges) {
    const std::pair<int, bool> cases[] = {{512, false}, {513, true},   {640, true},
                                          {641, false}, {1024, false}, {1025, true},
                                          {1280, true}, {1281, false}, {1920, false}};
    for (auto [width, needed] : cases) {
        SCOPED_TRACE(width);
        restartDirector(width, 720);
        EXPECT_EQ(ResolutionSelector::resolutionChangePatchNeeded(), needed);
    }
}

TEST_F(ResolutionSelectorTest, PatchRemovesDownloadedContentOnceOn1280) {
    namespace fs = std::filesystem;
    const fs::path downloaded = fs::path(writable) / "QX7" / "LEVELS" / "1";
    fs::create_directories(downloaded);

    GamePatchHandler::runAllValidGamePatches();
    EXPECT_FALSE(fs::exists(fs::path(writable) / "QX7"));
    EXPECT_TRUE(Utility::getboolDefaults("resolution_patch"));

    // Content fetched again afterwards stays.
    fs::create_directories(downloaded);
    engine::UserDefault::destroyInstance();
    GamePatchHandler::runAllValidGamePatches();
    EXPECT_TRUE(fs::exists(downloaded));
}

TEST_F(ResolutionSelectorTest, PatchNeverRunsOn1920) {
    namespace fs = std::filesystem;
    restartDirector(1920, 1080);
    fs::create_directories(fs::path(writable) / "QX7" / "LEVELS");
    GamePatchHandler::runAllValidGamePatches();
    EXPECT_TRUE(fs::exists(fs::path(writable) / "QX7" / "LEVELS"));
    EXPECT_FALSE(Utility::getboolDefaults("resolution_patch"));
}

TEST_F(ResolutionSelectorTest, MissingDataFolderStillMarksThePatchDone) {
    GamePatchHandler::runResolutionChangePatch();
    EXPECT_TRUE(Utility::getboolDefaults("resolution_patch"));
}

}  // namespace
