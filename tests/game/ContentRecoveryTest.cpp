// Start-up recovery of the data folder: every state a kill can leave during an update (of either
// swap road) ends with each level whole, old or new, and its stored version matching its files.
#include <filesystem>

#include "Common/ArchiveInstaller.h"
#include "Common/ResolutionSelector.h"
#include "GamePatchHandler.h"
#include "GameTestEnvironment.h"
#include "Levels/LevelParser.h"
#include "engine/storage/UserDefault.h"

namespace fs = std::filesystem;

namespace {

class ContentRecoveryTest : public GameTestEnvironment {
  protected:
    void SetUp() override {
        GameTestEnvironment::SetUp();
        ResolutionSelector::m_resolutionString = "HDR";
    }

    std::string folder() const { return LevelHandler::contentFolder("LEVELS") + "1/Level_1"; }

    // A whole version: its layout and its marker.
    void writeVersion(const std::string& at, int version) {
        writeFile(at + "/Level.csb", "v" + std::to_string(version));
        writeFile(at + "/" + ArchiveInstaller::kVersionMarker, std::to_string(version) + "\n");
    }

    static int storedVersion() {
        return Utility::getIntDefaults(LevelParser::versionKey("LEVELS", 1, 1).c_str());
    }
};

TEST_F(ContentRecoveryTest, EveryKillDuringAnUpdateLeavesOneWholeVersionWithItsKey) {
    const struct {
        const char* moment;
        bool live, previous, staging;  // which folders the kill left
        int liveVersion;               // version in the live folder
        int expected;
    } cases[] = {
        {"while the new version was written", true, false, true, 1, 1},
        {"after the old folder was renamed away", false, true, true, 0, 1},
        {"after the new folder was renamed in", true, true, false, 2, 2},
        {"after an exchange, before the old copy went", true, false, true, 2, 2},
        {"after the swap, before the version was stored", true, false, false, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        fs::remove_all(writable + "QX7");
        Utility::setIntDefaults(LevelParser::versionKey("LEVELS", 1, 1).c_str(), 1);
        if (c.live)
            writeVersion(folder(), c.liveVersion);
        if (c.previous)
            writeVersion(folder() + ".previous", 1);
        if (c.staging) {
            // Unfinished (no marker) when the live folder is old, the old copy otherwise.
            writeFile(folder() + ".staging/Level.csb", "v?");
            if (c.liveVersion == 2)
                writeVersion(folder() + ".staging", 1);
        }

        GamePatchHandler::runContentRecovery();

        EXPECT_EQ(readFile(folder() + "/Level.csb"), "v" + std::to_string(c.expected));
        EXPECT_EQ(ArchiveInstaller::installedVersion(folder()), c.expected);
        EXPECT_EQ(storedVersion(), c.expected);
        EXPECT_FALSE(fs::exists(folder() + ".previous"));
        EXPECT_FALSE(fs::exists(folder() + ".staging"));
    }
}

TEST_F(ContentRecoveryTest, LeftoverTemporaryFilesGoAndContentInPlaceStays) {
    writeVersion(folder(), 3);
    writeFile(folder() + "/.Level.csb.tmp-4242-7", "half");
    writeFile(writable + ".Level_1_1.zip.download-x1Y2z3", "half an archive");
    writeFile(writable + "QX7/ModuleCommonResources/.Ads.json.tmp-17-0", "half");
    // Whole archives a kill caught between their download and their install.
    writeFile(writable + "Level_1_1.zip", "an archive");
    writeFile(writable + "Level_1_2.zip.sha256", "its hash");
    writeFile(writable + "Level_1_2.zip.button", "its button image");
    writeFile(writable + "world_2.zip", "an archive");
    writeFile(writable + "Level_1.zip", "not one of ours");
    // Content installed before folders carried markers, and the catalogue cache beside it.
    writeFile(writable + "QX7/LEVELS/1/Level_2/Level.csb", "no marker");
    Utility::setIntDefaults(LevelParser::versionKey("LEVELS", 1, 2).c_str(), 4);
    writeFile(writable + "QX7/WORLDS/World_2/World.csb", "no marker");
    writeFile(writable + "QX7/LEVELS/LevelsData.json", "{}");
    // A lone leftover of two interrupted swaps in a row comes back in one start.
    writeVersion(LevelHandler::contentFolder("LEVELS") + "1/Level_3.previous.previous", 2);

    GamePatchHandler::runContentRecovery();

    EXPECT_EQ(readFile(folder() + "/Level.csb"), "v3");
    EXPECT_FALSE(fs::exists(folder() + "/.Level.csb.tmp-4242-7"));
    EXPECT_FALSE(fs::exists(writable + ".Level_1_1.zip.download-x1Y2z3"));
    EXPECT_FALSE(fs::exists(writable + "QX7/ModuleCommonResources/.Ads.json.tmp-17-0"));
    EXPECT_FALSE(fs::exists(writable + "Level_1_1.zip"));
    EXPECT_FALSE(fs::exists(writable + "Level_1_2.zip.sha256"));
    EXPECT_FALSE(fs::exists(writable + "Level_1_2.zip.button"));
    EXPECT_FALSE(fs::exists(writable + "world_2.zip"));
    EXPECT_TRUE(fs::exists(writable + "Level_1.zip"));
    EXPECT_EQ(readFile(writable + "QX7/LEVELS/1/Level_2/Level.csb"), "no marker");
    EXPECT_EQ(Utility::getIntDefaults(LevelParser::versionKey("LEVELS", 1, 2).c_str()), 4);
    EXPECT_TRUE(fs::exists(writable + "QX7/WORLDS/World_2/World.csb"));
    EXPECT_TRUE(fs::exists(writable + "QX7/LEVELS/LevelsData.json"));
    const std::string third = LevelHandler::contentFolder("LEVELS") + "1/Level_3";
    EXPECT_EQ(readFile(third + "/Level.csb"), "v2");
    EXPECT_FALSE(fs::exists(third + ".previous"));
    EXPECT_FALSE(fs::exists(third + ".previous.previous"));
}

// An earlier build kept downloads per resolution class under class-named keys. The first start
// after it puts them back in their places without losing a level, also offline.
TEST_F(ContentRecoveryTest, ClassFoldersOfAnEarlierBuildMoveBackWithTheirKeys) {
    const std::string q = writable + "QX7/";
    auto* store = engine::UserDefault::getInstance();
    writeVersion(q + "HDR/LEVELS/1/Level_1", 3);
    writeFile(q + "HDR/LEVELS/1/Level_1/levelBtn.png", "HDR picture");
    store->setIntegerForKey("HDR_LEVELS_Version_1_1", 3);
    store->setIntegerForKey("HDR_LEVELS_Version_1_1_btn", 3);
    store->setIntegerForKey("HDR_LEVELS_Version_1_8_rejected", 2);
    store->setIntegerForKey("HDR_LEVELS_Version_1_9_refused", 2);  // no longer read
    writeVersion(q + "HD/LEVELS/1/Level_1", 2);  // the current class's copy wins the place
    writeVersion(q + "HD/LEVELS/1/Level_2", 2);  // the only copy: kept, fetched again online
    store->setIntegerForKey("HD_LEVELS_Version_1_2", 2);
    writeVersion(q + "HDR/WORLDS/World_1", 1);
    // That build removed this level's folder and left its key behind.
    store->setIntegerForKey("LEVELS_Version_1_3", 5);

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        GamePatchHandler::runContentRecovery();

        EXPECT_EQ(readFile(folder() + "/Level.csb"), "v3");
        EXPECT_EQ(readFile(folder() + "/levelBtn.png"), "HDR picture");
        EXPECT_EQ(storedVersion(), 3);
        EXPECT_EQ(Utility::getIntDefaults(LevelParser::buttonVersionKey("LEVELS", 1, 1).c_str()),
                  3);
        EXPECT_EQ(ArchiveInstaller::readMarker(folder()).resolutionClass, "HDR");
        EXPECT_EQ(Utility::getIntDefaults("LEVELS_Version_1_8_rejected"), 2);
        EXPECT_FALSE(store->hasKey("LEVELS_Version_1_9_refused"));

        const std::string second = q + "LEVELS/1/Level_2";
        EXPECT_EQ(readFile(second + "/Level.csb"), "v2");
        EXPECT_EQ(ArchiveInstaller::readMarker(second).resolutionClass, "HD");
        EXPECT_EQ(Utility::getIntDefaults(LevelParser::versionKey("LEVELS", 1, 2).c_str()), 0);
        EXPECT_EQ(Utility::getIntDefaults(LevelParser::versionKey("LEVELS", 1, 3).c_str()), 0);
        EXPECT_EQ(readFile(q + "WORLDS/World_1/Level.csb"), "v1");

        for (const char* resolution : {"HDR", "HD", "SD"}) {
            EXPECT_FALSE(fs::exists(q + resolution)) << resolution;
            EXPECT_TRUE(store->keysWithPrefix(std::string(resolution) + "_").empty()) << resolution;
        }
    }
}

TEST_F(ContentRecoveryTest, KeysComeBackFromTheMarkerAndOutOfRangeNamesAreSkipped) {
    const struct {
        const char* marker;
        int button;  // the button's stored version after the start (it was 1)
    } cases[] = {
        {"2\nHDR\nlevelBtn.png\n", 2},  // the button came with the archive
        {"2\nHDR\n", 1},                // fetched alone: its own key is the truth
        {"2\n", 1},                     // a marker of an earlier build
    };
    const std::string buttonKey = LevelParser::buttonVersionKey("LEVELS", 1, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        fs::remove_all(writable + "QX7");
        Utility::setIntDefaults(LevelParser::versionKey("LEVELS", 1, 1).c_str(), 1);
        Utility::setIntDefaults(buttonKey.c_str(), 1);
        writeFile(folder() + "/Level.csb", "v2");
        writeFile(folder() + "/levelBtn.png", "picture");
        writeFile(folder() + "/" + ArchiveInstaller::kVersionMarker, c.marker);

        GamePatchHandler::runContentRecovery();

        EXPECT_EQ(storedVersion(), 2);
        EXPECT_EQ(Utility::getIntDefaults(buttonKey.c_str()), c.button);
    }

    // World and level numbers past an int name no level (2^32 + 1 must not be level 1 of 1).
    fs::remove_all(writable + "QX7");
    Utility::setIntDefaults(LevelParser::versionKey("LEVELS", 1, 1).c_str(), 0);
    const std::string levels = LevelHandler::contentFolder("LEVELS");
    writeVersion(levels + "4294967297/Level_1", 7);
    writeVersion(levels + "1/Level_4294967297", 7);
    writeVersion(levels + "99999999999999999999/Level_99999999999999999999", 7);
    writeVersion(levels + "-1/Level_+1", 7);
    GamePatchHandler::runContentRecovery();
    EXPECT_EQ(storedVersion(), 0);
    EXPECT_EQ(engine::UserDefault::getInstance()->keysWithPrefix("LEVELS_"),
              (std::vector<std::string>{LevelParser::versionKey("LEVELS", 1, 1), buttonKey}));
}

}  // namespace
