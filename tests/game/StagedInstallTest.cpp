// Installs that run at the same time share one flush to disk (group commit) between staging and
// swapping in: a kill at the flush leaves every level old, a failed flush swaps nothing in, and
// the levels staged together are flushed together.
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "Common/ArchiveInstaller.h"
#include "Common/GroupFlush.h"
#include "Common/ResolutionSelector.h"
#include "GamePatchHandler.h"
#include "GameTestEnvironment.h"
#include "Levels/LevelHandler.h"
#include "Levels/LevelParser.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLevels = 3;

class StagedInstallTest : public GameTestEnvironment {
  protected:
    void SetUp() override {
        GameTestEnvironment::SetUp();
        ResolutionSelector::m_resolutionString = "HDR";
        for (int level = 1; level <= kLevels; ++level) {
            writeFile(folder(level) + "Level.csb", "v1");
            writeFile(folder(level) + ArchiveInstaller::kVersionMarker, "1\nHDR\n");
            Utility::setIntDefaults(key(level).c_str(), 1);
            makeZip(archive(level), "z.writestr(\"Level.csb\", b\"v2\")");
        }
    }

    void TearDown() override {
        GroupFlush::setFlushFunction({});
        GameTestEnvironment::TearDown();
    }

    std::string folder(int level) const {
        return LevelHandler::contentFolder("LEVELS") + "1/Level_" + std::to_string(level) + "/";
    }
    std::string archive(int level) const {
        return writable + "Level_1_" + std::to_string(level) + ".zip";
    }
    static std::string key(int level) { return LevelParser::versionKey("LEVELS", 1, level); }

    // Installs version 2 of every level at once, each on its own thread as the install workers
    // do.
    std::vector<ArchiveInstaller::Result> installAll() {
        std::vector<ArchiveInstaller::Result> results(kLevels);
        std::vector<std::thread> threads;
        for (int level = 1; level <= kLevels; ++level) {
            threads.emplace_back([this, level, &results] {
                ArchiveInstaller::Options options;
                options.version = 2;
                options.resolutionClass = "HDR";
                results[level - 1] =
                    ArchiveInstaller::install(archive(level), folder(level), options);
            });
        }
        for (auto& thread : threads)
            thread.join();
        return results;
    }
};

// The data folder as a kill at the flush leaves it (every level staged, none swapped), started
// again: each level is its old version with its old key, and nothing staged is taken.
TEST_F(StagedInstallTest, AKillAtTheSharedFlushLeavesEveryLevelOldAndTheLevelsShareFlushes) {
    const std::string killed = root + "/killed/";
    const GroupFlush::Counts before = GroupFlush::counts();
    std::atomic<bool> copied{false};
    GroupFlush::setFlushFunction([&](const std::string&) {
        // The first flush waits for every install to have staged and asked for one.
        while (GroupFlush::counts().requests - before.requests < kLevels)
            std::this_thread::yield();
        if (!copied.exchange(true)) {
            fs::create_directories(killed);
            fs::copy(writable + "QX7", killed + "QX7", fs::copy_options::recursive);
        }
        return true;
    });
    for (const auto result : installAll())
        EXPECT_EQ(result, ArchiveInstaller::Result::Installed);
    const GroupFlush::Counts after = GroupFlush::counts();
    EXPECT_EQ(after.requests - before.requests, static_cast<uint64_t>(kLevels));
    EXPECT_LT(after.flushes - before.flushes, static_cast<uint64_t>(kLevels));

    ASSERT_TRUE(copied);
    ASSERT_TRUE(fs::exists(killed + "QX7/LEVELS/1/Level_1.staging"));
    engine::FileUtils::getInstance()->setWritablePath(killed);
    GamePatchHandler::runContentRecovery();
    for (int level = 1; level <= kLevels; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(readFile(folder(level) + "Level.csb"), "v1");
        EXPECT_EQ(ArchiveInstaller::installedVersion(folder(level)), 1);
        EXPECT_EQ(Utility::getIntDefaults(key(level).c_str()), 1);
        EXPECT_FALSE(
            fs::exists(killed + "QX7/LEVELS/1/Level_" + std::to_string(level) + ".staging"));
    }

    // Not killed: every level is new, and a start takes its key from its marker.
    engine::FileUtils::getInstance()->setWritablePath(writable);
    GamePatchHandler::runContentRecovery();
    for (int level = 1; level <= kLevels; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(readFile(folder(level) + "Level.csb"), "v2");
        EXPECT_EQ(Utility::getIntDefaults(key(level).c_str()), 2);
    }
}

// A flush that fails (the disk reports a write-back error) swaps none of the levels it covered
// in; a later install of the same archives, with the disk well again, installs them all.
TEST_F(StagedInstallTest, AFailedFlushSwapsNothingInAndALaterInstallConverges) {
    GroupFlush::setFlushFunction([](const std::string&) { return false; });
    testing::internal::CaptureStderr();
    for (const auto result : installAll())
        EXPECT_EQ(result, ArchiveInstaller::Result::WriteFailed);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("could not be flushed"), std::string::npos) << log;
    for (int level = 1; level <= kLevels; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(readFile(folder(level) + "Level.csb"), "v1");
        EXPECT_EQ(ArchiveInstaller::installedVersion(folder(level)), 1);
        EXPECT_FALSE(
            fs::exists(writable + "QX7/LEVELS/1/Level_" + std::to_string(level) + ".staging"));
    }

    GroupFlush::setFlushFunction({});  // the real flush
    for (const auto result : installAll())
        EXPECT_EQ(result, ArchiveInstaller::Result::Installed);
    for (int level = 1; level <= kLevels; ++level)
        EXPECT_EQ(ArchiveInstaller::installedVersion(folder(level)), 2);
}

}  // namespace
