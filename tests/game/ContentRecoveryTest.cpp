// Start-up recovery of the data folder: every state a kill can leave during an update (of either
// swap road) ends with each level whole, old or new, and its stored version matching its files.
#include <filesystem>

#include "Common/ArchiveInstaller.h"
#include "Common/ResolutionSelector.h"
#include "GamePatchHandler.h"
#include "GameTestEnvironment.h"
#include "Levels/LevelParser.h"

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

TEST_F(ContentRecoveryTest, LeftoverTemporaryFilesAndUnclassedContentGo) {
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
    // Content from before folders named their class, and the catalogue cache beside it.
    writeFile(writable + "QX7/LEVELS/1/Level_1/Level.csb", "unknown class");
    writeFile(writable + "QX7/WORLDS/World_2/World.csb", "unknown class");
    writeFile(writable + "QX7/LEVELS/LevelsData.json", "{}");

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
    EXPECT_FALSE(fs::exists(writable + "QX7/LEVELS/1"));
    EXPECT_FALSE(fs::exists(writable + "QX7/WORLDS/World_2"));
    EXPECT_TRUE(fs::exists(writable + "QX7/LEVELS/LevelsData.json"));
}

}  // namespace
