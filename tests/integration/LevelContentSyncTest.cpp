// Level content against the reference content server: table sizes, the level catalogue with its
// cache, button images and archives installed while frames run, unsafe and corrupt archives,
// server errors with the packaged fallbacks and the catalogue's back-off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/ContentServerProcess.h"
#include "../support/OnlinePlatform.h"
#include "Common/ArchiveInstaller.h"
#include "Common/GameDataPaths.h"
#include "Common/GroupFlush.h"
#include "Common/HttpDownloader.h"
#include "Common/NativeBridge.h"
#include "Common/ResolutionSelector.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "GamePatchHandler.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelDownloaderModel.h"
#include "Levels/LevelHandler.h"
#include "Levels/LevelParser.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/core/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Sha256.h"
#include "engine/storage/UserDefault.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GameProcessState.h"
#include "tests/support/ProcessState.h"
#include "tests/support/SqliteFaultVfs.h"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes a zip through python3's zipfile; `entries` is a Python list of (name, text) pairs.
void makeZip(const fs::path& path, const std::string& entries) {
    fs::create_directories(path.parent_path());
    const std::string script = "import zipfile\nwith zipfile.ZipFile(\"" + path.string() +
                               "\", \"w\", zipfile.ZIP_DEFLATED) as z:\n    for n, t in " +
                               entries + ":\n        z.writestr(n, t * 200)\n";
    std::string output;
    ASSERT_EQ(testsupport::runToExit({"python3", "-c", script}, &output), 0) << script << output;
}

// The text of an entry that makeZip wrote for `text`.
std::string repeated(const std::string& text) {
    std::string result;
    for (int i = 0; i < 200; ++i) {
        result += text;
    }
    return result;
}

const char* kTableSizes =
    R"({"versionNo_1":"1","adssize_1":"2","levelssize_1":"11","moreappssize_1":"9",)"
    R"("placementssize_1":"18","placementorderconfig_1":"2","placementsettingconfig_1":"1"})";

// One flattened catalogue record of world 1, hosted by the server.
std::string record(int i, int level, int version) {
    const std::string n = std::to_string(i);
    const std::string base = "{{BASE_URL}}/levels/HDR/Animals/level" + std::to_string(level);
    return "\"hdr_zip_" + n + "\":\"" + base + ".zip\",\"hd_zip_" + n + "\":\"\",\"sd_zip_" + n +
           "\":\"\",\"hdr_btn_" + n + "\":\"" + base + ".png\",\"hd_btn_" + n +
           "\":\"\",\"sd_btn_" + n + "\":\"\",\"orderno_" + n + "\":\"" + std::to_string(level) +
           "\",\"version_" + n + "\":\"" + std::to_string(version) + "\",\"l_num_" + n + "\":\"" +
           std::to_string(level) + "\",\"status_" + n + "\":\"1\",\"categorynum_" + n + "\":\"1\"";
}

// The same record with addresses for the HDR and the HD class.
std::string recordOfTwoClasses(int i, int level, int version) {
    std::string text = record(i, level, version);
    const std::string n = std::to_string(i);
    const std::string hd = "{{BASE_URL}}/levels/HD/Animals/level" + std::to_string(level);
    for (const auto& [field, value] :
         {std::pair<std::string, std::string>{"\"hd_zip_" + n + "\":\"\"",
                                              "\"hd_zip_" + n + "\":\"" + hd + ".zip\""},
          {"\"hd_btn_" + n + "\":\"\"", "\"hd_btn_" + n + "\":\"" + hd + ".png\""}}) {
        text.replace(text.find(field), field.size(), value);
    }
    return text;
}

// A platform side that reports no network.
class OfflinePlatform : public OnlinePlatform {
  public:
    Status callStaticBooleanMethod(const std::string&, const std::string&, const std::string&,
                                   bool& result) override {
        result = false;
        return Status::OK;
    }
};

class LevelContentSyncTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tandorix-sync-XXXXXX";
        root = mkdtemp(pattern);
        content = root / "server";
        data = root / "device/data/";
        resources = root / "device/res/";
        fs::create_directories(data);
        fs::create_directories(resources);
        tandorix::test::resetGameState();
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(resources.string());
        files->setWritablePath(data.string());
        files->setSearchPaths({});
        engine::UserDefault::setDatabasePath((data / "UserDefault.sqlite").string());
        NativeBridge::setDirectCalls(&online);
        ResolutionSelector::m_resolutionString = "HDR";
        writeFile(content / "replies/tablesizes.json", kTableSizes);
    }

    void TearDown() override {
        engine::Engine::getInstance()->fileWorkers().drain();
        engine::Engine::getInstance()->orderedWorker().drain();
        catalogue = nullptr;
        tandorix::test::resetGameState();
        fs::remove_all(root);
    }

    void startServer(const std::vector<std::string>& faults = {}) {
        server = std::make_unique<ContentServerProcess>(content, faults);
        ASSERT_GT(server->port(), 0);
        Utility::serverBaseUrl = server->baseUrl();
    }

    // Runs 60 Hz frames until `done` holds; network replies arrive on their own time, so this
    // yields between frames and gives up after a generous bound.
    // The server, and a packaged world catalogue of one hosted world (world 7, version 1) whose
    // archive the server serves at /worlds/HDR/Tools.zip once the test puts it there.
    void startServerWithOneHostedWorld() {
        startServer();
        const std::string world = server->baseUrl() + "/worlds/HDR/Tools";
        writeFile(resources / "WorldsData.json",
                  "{\"hdr_zip_1\":\"" + world + ".zip\",\"hd_zip_1\":\"\",\"sd_zip_1\":\"\"," +
                      "\"hdr_btn_1\":\"" + world + ".png\",\"hd_btn_1\":\"\",\"sd_btn_1\":\"\"," +
                      "\"orderno_1\":\"7\",\"version_1\":\"1\",\"l_num_1\":\"7\"," +
                      "\"status_1\":\"1\",\"categorynum_1\":\"7\"}");
    }

    bool runFramesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto* scheduler = engine::Director::getInstance()->getScheduler();
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            scheduler->update(1.0f / 60);
            engine::AutoreleasePool::getInstance().clear();
            std::this_thread::yield();
        }
        return true;
    }

    // Waits in real time, the clock standing still, until done() holds (at most 20 s).
    bool waitWithoutFrames(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            engine::Engine::getInstance()->mainThreadQueue().waitForWork(
                std::chrono::milliseconds(5));
        }
        return done();
    }

    void stepSeconds(double seconds) {
        auto* scheduler = engine::Director::getInstance()->getScheduler();
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
            scheduler->update(1.0f / 60);
        }
    }

    int requestCount(const std::string& line) const {
        const std::string log = server->log();
        int count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

    int levelssize() const { return UpdateVersion::getInstance()->getTableSizes().levelssize; }

    // Lets replies and installs arrive without moving the clock, until no archive of `levels`
    // is being fetched.
    bool settle(const std::vector<int>& levels) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto* scheduler = engine::Director::getInstance()->getScheduler();
        auto busy = [&] {
            for (int level : levels) {
                if (HttpDownloader::isDownloading(
                        (data / ("Level_1_" + std::to_string(level) + ".zip")).string()))
                    return true;
            }
            return false;
        };
        do {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            scheduler->update(0);
            engine::AutoreleasePool::getInstance().clear();
            std::this_thread::yield();
        } while (busy());
        engine::Engine::getInstance()->fileWorkers().drain();
        scheduler->update(0);
        return true;
    }

    // Moves the clock on in whole seconds, so back-off deadlines are met exactly.
    static void advanceClock(int seconds) {
        for (int i = 0; i < seconds; ++i)
            engine::Director::getInstance()->getScheduler()->update(1.0f);
    }

    // The catalogue reply as the server would send it.
    std::string served(const std::string& records) const {
        std::string text = "{" + records + "}";
        const std::string marker = "{{BASE_URL}}";
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker))
            text.replace(at, marker.size(), server->baseUrl());
        return text;
    }

    // Starts the server, applies its table sizes and loads its level catalogue of `records`
    // records; nullptr when either does not arrive.
    LevelDownloaderHandler* startWithRecords(std::size_t records,
                                             const std::vector<std::string>& faults = {}) {
        startServer(faults);
        UpdateVersion::getInstance()->loadTablesData();
        if (!runFramesUntil([&] { return levelssize() == 11; }))
            return nullptr;
        auto* handler = loadCatalogue();
        if (!runFramesUntil([&] { return handler->getLevelModels().size() == records; }))
            return nullptr;
        return handler;
    }
    LevelDownloaderHandler* startWithOneRecord(const std::vector<std::string>& faults = {}) {
        return startWithRecords(1, faults);
    }

    // Publishes levels 1..count at `version`: catalogue records, archives holding `entries`
    // (the python list makeZip takes) and button images.
    void publishLevels(int count, int version, const std::string& entries) {
        std::string records = "{";
        for (int level = 1; level <= count; ++level) {
            records += (level > 1 ? "," : "") + record(level, level, version);
            const std::string name = "level" + std::to_string(level);
            makeZip(content / ("files/levels/HDR/Animals/" + name + ".zip"), entries);
            writeFile(content / ("files/levels/HDR/Animals/" + name + ".png"), "png of " + name);
        }
        writeFile(content / "replies/leveldownloadernew.json", records + "}");
    }

    LevelDownloaderHandler* loadCatalogue() {
        catalogue = LevelDownloaderHandler::create(
            "LevelsData.json", "LEVELS",
            Utility::serverUrl("/zelparse/parseweb/leveldownloadernew.php"));
        return catalogue.get();
    }

    fs::path levelFolder(int level) const {
        return LevelHandler::contentFolder("LEVELS") + "1/Level_" + std::to_string(level) + "/";
    }

    static int buttonVersion(int level) {
        return Utility::getIntDefaults(
            (LevelParser::versionKey("LEVELS", 1, level) + "_btn").c_str());
    }

    static int installedVersion(int level) {
        return Utility::getIntDefaults(LevelParser::versionKey("LEVELS", 1, level).c_str());
    }

    OnlinePlatform online;
    fs::path root, content, data, resources;
    std::unique_ptr<ContentServerProcess> server;
    engine::RefPtr<LevelDownloaderHandler> catalogue;
};

TEST_F(LevelContentSyncTest, FreshDataFolderSyncsCatalogueImagesAndArchivesOnce) {
    writeFile(content / "replies/leveldownloadernew.json",
              "{" + record(1, 1, 3) + "," + record(2, 2, 1) + "}");
    for (int level : {1, 2}) {
        const std::string name = "level" + std::to_string(level);
        makeZip(content / ("files/levels/HDR/Animals/" + name + ".zip"),
                "[(\"Level.csb\", \"csb\"), (\"Level.plist\", \"plist\"), (\"LevelPos.plist\", "
                "\"pos\")]");
        writeFile(content / ("files/levels/HDR/Animals/" + name + ".png"), "png of " + name);
    }
    startServer();

    ASSERT_TRUE(UpdateVersion::getInstance()->loadTablesData());
    ASSERT_TRUE(runFramesUntil([&] { return levelssize() == 11; }));
    engine::Engine::getInstance()->orderedWorker().drain();
    EXPECT_EQ(readFile(GameDataPaths::configCacheFolder() + "tableSizes.json"), kTableSizes);

    auto* handler = loadCatalogue();
    ASSERT_TRUE(runFramesUntil([&] { return handler->getLevelModels().size() == 2; }));
    engine::Engine::getInstance()->orderedWorker().drain();
    EXPECT_TRUE(fs::exists(GameDataPaths::inDataFolder("LEVELS/LevelsData.json")));
    EXPECT_EQ(handler->getLevelModels()[0]->hdr_zip,
              server->baseUrl() + "/levels/HDR/Animals/level1.zip");

    // A second pass while the first downloads are under way must not fetch anything twice.
    handler->loadALL_Levelimgs(0);
    handler->loadALL_Levelzips(0);
    handler->loadALL_Levelzips(0);
    ASSERT_TRUE(runFramesUntil([&] {
        return installedVersion(1) == 3 && installedVersion(2) == 1;
    })) << server->log();
    ASSERT_TRUE(runFramesUntil([&] { return buttonVersion(1) == 3 && buttonVersion(2) == 1; }));

    for (int level : {1, 2}) {
        EXPECT_EQ(readFile(levelFolder(level) / "Level.csb"), repeated("csb"));
        EXPECT_EQ(readFile(levelFolder(level) / "levelBtn.png"),
                  "png of level" + std::to_string(level));
        EXPECT_FALSE(fs::exists(data / ("Level_1_" + std::to_string(level) + ".zip")));
        EXPECT_EQ(
            requestCount("GET /levels/HDR/Animals/level" + std::to_string(level) + ".zip 200"), 1)
            << server->log();
    }

    // Installed versions are not fetched again; a button image whose file went missing is.
    fs::remove(levelFolder(1) / "levelBtn.png");
    handler->loadALL_Levelzips(0);
    handler->loadALL_Levelimgs(0);
    ASSERT_TRUE(runFramesUntil([&] { return fs::exists(levelFolder(1) / "levelBtn.png"); }));
    engine::Engine::getInstance()->fileWorkers().drain();
    stepSeconds(0.1);
    EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level1.zip "), 1);
    EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level1.png"), 2);
    EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level2.png"), 1);
}

// A catalogue too large to start in one frame starts the rest in the frames after, none lost
// and none fetched twice (a budget of 0 starts one fetch a frame).
TEST_F(LevelContentSyncTest, FetchesBeyondAFramesBudgetStartInLaterFramesEachOnce) {
    publishLevels(3, 1, "[(\"Level.csb\", \"csb\")]");
    auto* handler = startWithRecords(3);
    ASSERT_NE(handler, nullptr);

    LevelDownloaderHandler::setStartBudgetMillis(0);
    struct RestoreBudget {
        ~RestoreBudget() {
            LevelDownloaderHandler::setStartBudgetMillis(
                LevelDownloaderHandler::kStartBudgetMillis);
        }
    } restore;
    handler->loadALL_Levelzips(0);
    handler->loadALL_Levelzips(0);  // the same frame: queued behind, started on their own turn
    EXPECT_EQ(handler->pendingStarts(), 5u);
    auto* scheduler = engine::Director::getInstance()->getScheduler();
    scheduler->update(1.0f / 60);
    EXPECT_EQ(handler->pendingStarts(), 4u);
    ASSERT_TRUE(runFramesUntil([&] {
        return installedVersion(1) == 1 && installedVersion(2) == 1 && installedVersion(3) == 1;
    })) << server->log();
    // The second call's starts may still be queued when the first ones have installed: each
    // is dropped on its own turn, so the queue drains in later frames.
    ASSERT_TRUE(runFramesUntil([&] { return handler->pendingStarts() == 0; }));
    EXPECT_FALSE(scheduler->isScheduled("queued_starts", handler));
    for (int level = 1; level <= 3; ++level) {
        EXPECT_EQ(readFile(levelFolder(level) / "levelBtn.png"),
                  "png of level" + std::to_string(level));
        EXPECT_EQ(
            requestCount("GET /levels/HDR/Animals/level" + std::to_string(level) + ".zip 200"), 1)
            << server->log();
    }
}

// An unsafe archive is refused for good (until its version changes); one damaged on the way
// with no hash published (a proxy's bad copy) is only backed off, and installs once the
// server's copy comes through whole, also after a restart.
TEST_F(LevelContentSyncTest, UnsafeArchivesAreRefusedAndDamagedOnesAreFetchedAgain) {
    const std::string records = record(1, 1, 1) + "," + record(2, 2, 1);
    writeFile(content / "replies/leveldownloadernew.json", "{" + records + "}");
    makeZip(content / "files/levels/HDR/Animals/level1.zip",
            "[(\"Level.csb\", \"csb\"), (\"../../../escaped.txt\", \"evil\")]");
    makeZip(content / "files/levels/HDR/Animals/level2.zip", "[(\"Level.csb\", \"csb\")]");
    writeFile(content / "files/levels/HDR/Animals/level1.png", "png");
    writeFile(content / "files/levels/HDR/Animals/level2.png", "png");
    auto* handler = startWithRecords(2, {"--fault", "corrupt:/levels/HDR/Animals/level2.zip"});
    ASSERT_NE(handler, nullptr);
    handler->loadALL_Levelzips(0);
    ASSERT_TRUE(settle({1, 2}));

    EXPECT_EQ(installedVersion(1), 0);
    EXPECT_EQ(installedVersion(2), 0);
    EXPECT_FALSE(fs::exists(levelFolder(1)));
    EXPECT_FALSE(fs::exists(levelFolder(2)));
    for (const fs::path& outside :
         {root / "escaped.txt", root / "device/escaped.txt", data / "escaped.txt"}) {
        EXPECT_FALSE(fs::exists(outside)) << outside;
    }
    // The catalogue stays usable for the scenes.
    EXPECT_EQ(handler->getByCategoryModels(1).size(), 2u);

    // Still damaged after the back-off: tried again, nothing installed.
    advanceClock(600);
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1, 2}));
    EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level2.zip 200"), 2) << server->log();
    EXPECT_EQ(installedVersion(2), 0);

    // The server comes good and the game restarts: the damaged one installs, the unsafe one is
    // not asked for until its version changes.
    startServer();
    ASSERT_TRUE(handler->parseServeJson(served(records)));
    LevelHandler::destroyInstance();
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1, 2}));
    EXPECT_EQ(installedVersion(2), 1) << server->log();
    EXPECT_EQ(readFile(levelFolder(2) / "Level.csb"), repeated("csb"));
    EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level1.zip 200"), 0) << server->log();
    ASSERT_TRUE(handler->parseServeJson(served(record(1, 1, 2) + "," + record(2, 2, 1))));
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1, 2}));
    EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level1.zip 200"), 1) << server->log();
    EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level2.zip 200"), 1) << server->log();
}

// Hosts answer a missing file in many ways: 403, 410 or a page of HTML count as "no hash
// published" and the archive installs; a server error leaves it for later, and a real hash
// that does not match refuses it.
TEST_F(LevelContentSyncTest, AMissingHashInstallsUncheckedWhateverTheHostAnswers) {
    const fs::path files = content / "files/levels/HDR/Animals";
    publishLevels(5, 1, "[(\"Level.csb\", \"csb\")]");
    writeFile(files / "level3.zip.sha256", "<!DOCTYPE html><html><body>Not here</body></html>");
    writeFile(files / "level5.zip.sha256", std::string(64, 'a') + "  level5.zip\n");
    auto* handler =
        startWithRecords(5, {"--fault", "status:/levels/HDR/Animals/level1.zip.sha256:403",
                             "--fault", "status:/levels/HDR/Animals/level2.zip.sha256:410",
                             "--fault", "status:/levels/HDR/Animals/level4.zip.sha256:503"});
    ASSERT_NE(handler, nullptr);
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1, 2, 3, 4, 5}));
    for (int level : {1, 2, 3}) {
        EXPECT_EQ(installedVersion(level), 1) << level << server->log();
    }
    EXPECT_EQ(installedVersion(4), 0);
    EXPECT_EQ(installedVersion(5), 0);
}

// A published hash that keeps disagreeing with its archive: tried again after each wait, and
// refused for good only after failing over many minutes, until the version changes.
TEST_F(LevelContentSyncTest, AnArchiveThatKeepsFailingItsHashIsRefusedUntilItsVersionChanges) {
    const fs::path files = content / "files/levels/HDR/Animals";
    publishLevels(1, 1, "[(\"Level.csb\", \"csb\")]");
    writeFile(files / "level1.zip.sha256", std::string(64, 'b') + "  level1.zip\n");
    auto* handler = startWithOneRecord();
    ASSERT_NE(handler, nullptr);
    const std::string fetched = "GET /levels/HDR/Animals/level1.zip 200";
    for (int attempt = 1; attempt <= 12; ++attempt) {
        handler->downloadCatData(1);
        ASSERT_TRUE(settle({1}));
        advanceClock(300);
    }
    EXPECT_EQ(requestCount(fetched), 8) << server->log();
    LevelHandler::destroyInstance();  // a restart
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    EXPECT_EQ(requestCount(fetched), 8);

    writeFile(files / "level1.zip.sha256",
              engine::Sha256::ofFile((files / "level1.zip").string()) + "  level1.zip\n");
    ASSERT_TRUE(handler->parseServeJson(served(record(1, 1, 2))));
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    EXPECT_EQ(installedVersion(1), 2) << server->log();
}

TEST_F(LevelContentSyncTest, AnUpdateReachesAnInstalledLevelWithItsButtonAndContentTogether) {
    const fs::path files = content / "files/levels/HDR/Animals";
    writeFile(content / "replies/leveldownloadernew.json", "{" + record(1, 1, 1) + "}");
    makeZip(files / "level1.zip", "[(\"Level.csb\", \"one\")]");
    writeFile(files / "level1.png", "picture one");
    auto* handler = startWithOneRecord();
    ASSERT_NE(handler, nullptr);
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    ASSERT_EQ(installedVersion(1), 1);
    ASSERT_EQ(buttonVersion(1), 1);

    // The server raises the version and serves new content.
    makeZip(files / "level1.zip", "[(\"Level.csb\", \"two\")]");
    writeFile(files / "level1.png", "picture two");
    ASSERT_TRUE(handler->parseServeJson(served(record(1, 1, 2))));

    // The start-up button pass alone must not show the new picture over the old level.
    handler->loadALL_Levelimgs(0);
    ASSERT_TRUE(settle({1}));
    EXPECT_EQ(readFile(levelFolder(1) / "levelBtn.png"), "picture one");
    EXPECT_EQ(buttonVersion(1), 1);

    // The periodic pass brings both at once.
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    EXPECT_EQ(installedVersion(1), 2);
    EXPECT_EQ(buttonVersion(1), 2);
    EXPECT_EQ(readFile(levelFolder(1) / "Level.csb"), repeated("two"));
    EXPECT_EQ(readFile(levelFolder(1) / "levelBtn.png"), "picture two");
    EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level1.zip 200"), 2) << server->log();
}

// The hash published beside an archive decides: an archive swapped for another (its hash names
// the old one) installs nothing, the installed level stays, and like a failed download it is
// tried again only after the back-off, when the server's files agree again.
TEST_F(LevelContentSyncTest, ASwappedArchiveIsRefusedAndTheInstalledLevelStays) {
    const fs::path files = content / "files/levels/HDR/Animals";
    const auto publishHash = [&] {
        writeFile(files / "level1.zip.sha256",
                  engine::Sha256::ofFile((files / "level1.zip").string()) + "  level1.zip\n");
    };
    writeFile(content / "replies/leveldownloadernew.json", "{" + record(1, 1, 1) + "}");
    makeZip(files / "level1.zip", "[(\"Level.csb\", \"one\")]");
    publishHash();
    writeFile(files / "level1.png", "picture");
    auto* handler = startWithOneRecord();
    ASSERT_NE(handler, nullptr);
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    ASSERT_EQ(installedVersion(1), 1) << server->log();

    makeZip(files / "level1.zip", "[(\"Level.csb\", \"two\")]");
    ASSERT_TRUE(handler->parseServeJson(served(record(1, 1, 2))));
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    EXPECT_EQ(installedVersion(1), 1);
    EXPECT_EQ(readFile(levelFolder(1) / "Level.csb"), repeated("one"));
    EXPECT_FALSE(fs::exists(data / "Level_1_1.zip"));
    EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level1.zip.sha256 200"), 2) << server->log();

    handler->downloadCatData(1);  // within the back-off: nothing is fetched
    ASSERT_TRUE(settle({1}));
    EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level1.zip 200"), 2) << server->log();

    publishHash();
    advanceClock(2);
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    EXPECT_EQ(installedVersion(1), 2) << server->log();
    EXPECT_EQ(readFile(levelFolder(1) / "Level.csb"), repeated("two"));
}

// A download cut at 90 % keeps its bytes: the next try asks only for the rest, and the level
// installed from the joined file is the server's.
TEST_F(LevelContentSyncTest, AnArchiveCutAt90PercentIsResumedFromItsPartialFile) {
    const fs::path files = content / "files/levels/HDR/Animals";
    fs::create_directories(files);
    // Stored random bytes, so the archive is large enough to cut and cannot shrink.
    const std::string script = "import os, zipfile\nd = os.urandom(200000)\nopen(\"" +
                               (root / "entry").string() + "\", \"wb\").write(d)\n" +
                               "zipfile.ZipFile(\"" + (files / "level1.zip").string() +
                               "\", \"w\").writestr(\"Level.csb\", d)\n";
    std::string output;
    ASSERT_EQ(testsupport::runToExit({"python3", "-c", script}, &output), 0) << script << output;
    const std::size_t size = fs::file_size(files / "level1.zip");
    writeFile(content / "replies/leveldownloadernew.json", "{" + record(1, 1, 1) + "}");
    writeFile(files / "level1.png", "picture");
    auto* handler = startWithOneRecord({"--fault", "cut:/levels/HDR/Animals/level1.zip:90"});
    ASSERT_NE(handler, nullptr);

    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    EXPECT_EQ(installedVersion(1), 0);
    const std::size_t kept = size * 90 / 100;
    EXPECT_EQ(fs::file_size(data / ".Level_1_1.zip.partial"), kept);

    advanceClock(2);
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    EXPECT_EQ(installedVersion(1), 1) << server->log();
    EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level1.zip 206 " + std::to_string(size - kept) +
                           " [range bytes=" + std::to_string(kept) + "-]"),
              1)
        << server->log();
    EXPECT_TRUE(readFile(levelFolder(1) / "Level.csb") == readFile(root / "entry"));
    EXPECT_FALSE(fs::exists(data / ".Level_1_1.zip.partial"));
}

// A server that keeps the connection alive but sends a byte a second, or too slowly for the
// size it announced: the transfer is given up, backed off, and the level installs once the
// server is good. (The limits are shortened from 30 s and a minute to seconds here.)
TEST_F(LevelContentSyncTest, ATrickleIsGivenUpAndTheArchiveFetchedAgainLater) {
    const fs::path files = content / "files/levels/HDR/Animals";
    publishLevels(2, 1, "[(\"Level.csb\", \"csb\")]");
    // Stored random bytes: an archive of 20 kB.
    std::string output;
    ASSERT_EQ(testsupport::runToExit(
                  {"python3", "-c",
                   "import os, zipfile\nzipfile.ZipFile(\"" + (files / "level2.zip").string() +
                       "\", \"w\").writestr(\"Level.csb\", "
                       "os.urandom(20000))\n"},
                  &output),
              0)
        << output;
    const engine::TransferLimits normal = engine::HttpClient::transferLimits();
    struct Restore {
        engine::TransferLimits limits;
        ~Restore() { engine::HttpClient::setTransferLimits(limits); }
    } restore{normal};
    engine::TransferLimits quick;
    quick.floorBytesPerSecond = 1000;
    quick.floorSeconds = 2;
    quick.deadlineBaseSeconds = 4;
    quick.deadlineBytesPerSecond = 1 << 20;
    engine::HttpClient::setTransferLimits(quick);
    // Level 1 trickles below the floor; level 2 above it, but far too slowly for its size.
    auto* handler = startWithRecords(2, {"--fault", "trickle:/levels/HDR/Animals/level1.zip:1",
                                         "--fault", "trickle:/levels/HDR/Animals/level2.zip:2000"});
    ASSERT_NE(handler, nullptr);
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1, 2})) << "still in flight";
    EXPECT_EQ(installedVersion(1), 0);
    EXPECT_EQ(installedVersion(2), 0);

    startServer();
    ASSERT_TRUE(handler->parseServeJson(served(record(1, 1, 1) + "," + record(2, 2, 1))));
    advanceClock(2);
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1, 2}));
    EXPECT_EQ(installedVersion(1), 1) << server->log();
    EXPECT_EQ(installedVersion(2), 1) << server->log();
}

// A store that takes no writes (opened read-only): the installed level's version cannot be
// stored, and it is not downloaded again at the next pass but only after the back-off.
TEST_F(LevelContentSyncTest, AVersionThatCannotBeStoredKeepsTheBackOff) {
    publishLevels(1, 1, "[(\"Level.csb\", \"csb\")]");
    auto* handler = startWithOneRecord();
    ASSERT_NE(handler, nullptr);
    // The store's file refuses every write from now on.
    testsupport::SqliteFaultVfs vfs;
    tandorix::test::restartEngineKeepingFolders();  // reopens the store through it
    Utility::setIntDefaults("opened", 1);
    vfs.faults().failWrites = true;
    EXPECT_FALSE(Utility::setIntDefaults("opened", 2));

    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    EXPECT_TRUE(fs::exists(levelFolder(1) / "Level.csb"));
    const std::string fetched = "GET /levels/HDR/Animals/level1.zip 200";
    ASSERT_EQ(requestCount(fetched), 1);
    for (int pass = 0; pass < 3; ++pass) {
        handler->downloadCatData(1);
        ASSERT_TRUE(settle({1}));
    }
    EXPECT_EQ(requestCount(fetched), 1) << server->log();
    tandorix::test::restartEngineKeepingFolders();  // closed while the faulty layer is there
}

// A catalogue whose records all name one archive: one download of that address a pass, not
// one per record at once.
TEST_F(LevelContentSyncTest, RecordsNamingOneArchiveShareItsDownloadsOneAtATime) {
    constexpr int kRecords = 30;
    publishLevels(1, 1, "[(\"Level.csb\", \"csb\")]");
    std::string records;
    for (int level = 1; level <= kRecords; ++level) {
        std::string one = record(level, level, 1);
        for (const std::string kind : {".zip", ".png"}) {
            const std::string own = "level" + std::to_string(level) + kind;
            one.replace(one.find(own), own.size(), "level1" + kind);
        }
        records += (level > 1 ? "," : "") + one;
    }
    writeFile(content / "replies/leveldownloadernew.json", "{" + records + "}");
    auto* handler = startWithRecords(kRecords);
    ASSERT_NE(handler, nullptr);
    for (int pass = 1; pass <= 3; ++pass) {
        handler->downloadCatData(1);
        ASSERT_TRUE(runFramesUntil([&] { return handler->pendingStarts() == 0; }));
        std::vector<int> all(kRecords);
        for (int level = 1; level <= kRecords; ++level)
            all[level - 1] = level;
        ASSERT_TRUE(settle(all));
        EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level1.zip 200"), pass) << server->log();
    }
    int installed = 0;
    for (int level = 1; level <= kRecords; ++level)
        installed += installedVersion(level) == 1;
    EXPECT_EQ(installed, 3);
}

TEST_F(LevelContentSyncTest, FailedArchiveFetchesBackOffAndNothingIsFetchedOffline) {
    writeFile(content / "replies/leveldownloadernew.json", "{" + record(1, 1, 1) + "}");
    writeFile(content / "files/levels/HDR/Animals/level1.png", "picture");
    auto* handler = startWithOneRecord({"--fault", "status:/levels/HDR/Animals/level1.zip:500"});
    ASSERT_NE(handler, nullptr);

    // A pass every 2 s for 40 s: tries at 0, 2, 6, 14 and 30 s (waits of 2, 4, 8, 16 s).
    for (int second = 0; second < 40; second += 2) {
        handler->downloadCatData(1);
        ASSERT_TRUE(settle({1}));
        advanceClock(2);
    }
    const std::string failed = "GET /levels/HDR/Animals/level1.zip 500";
    EXPECT_EQ(requestCount(failed), 5) << server->log();
    EXPECT_EQ(installedVersion(1), 0);
    EXPECT_EQ(buttonVersion(1), 0);
    EXPECT_FALSE(fs::exists(levelFolder(1) / "levelBtn.png"));

    OfflinePlatform offline;
    NativeBridge::setDirectCalls(&offline);
    const int before = static_cast<int>(server->log().size());
    advanceClock(600);
    handler->downloadCatData(1);
    handler->loadALL_Levelimgs(0);
    ASSERT_TRUE(settle({1}));
    EXPECT_EQ(static_cast<int>(server->log().size()), before) << server->log();
    NativeBridge::setDirectCalls(&online);
}

// A sync pass whose shared flush fails swaps no level in and stores no version; the pass after
// the back-off, with the disk well again, installs every level once.
TEST_F(LevelContentSyncTest, APassWhoseFlushFailedInstallsNothingAndTheNextPassConverges) {
    constexpr int kCount = 4;
    publishLevels(kCount, 1, "[(\"Level.csb\", \"csb\")]");
    auto* handler = startWithRecords(kCount);
    ASSERT_NE(handler, nullptr);
    std::vector<int> all;
    for (int level = 1; level <= kCount; ++level)
        all.push_back(level);
    GroupFlush::setFlushFunction([](const std::string&) { return false; });
    handler->downloadCatData(1);
    ASSERT_TRUE(settle(all));
    GroupFlush::setFlushFunction({});
    for (int level = 1; level <= kCount; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(installedVersion(level), 0);
        EXPECT_EQ(buttonVersion(level), 0);
        EXPECT_FALSE(fs::exists(levelFolder(level)));
    }

    advanceClock(2);
    handler->downloadCatData(1);
    ASSERT_TRUE(settle(all));
    for (int level = 1; level <= kCount; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(installedVersion(level), 1);
        EXPECT_EQ(buttonVersion(level), 1);
        EXPECT_EQ(readFile(levelFolder(level) / "Level.csb"), repeated("csb"));
        EXPECT_EQ(
            requestCount("GET /levels/HDR/Animals/level" + std::to_string(level) + ".zip 200"), 2);
    }
}

// A world archive missing when the game started (a server briefly down) arrives in the same run
// once the server has it, after the back-off; a world that is current is not fetched again.
TEST_F(LevelContentSyncTest, AWorldArchiveThatFailedAtStartIsFetchedLaterInTheSameRun) {
    startServerWithOneHostedWorld();
    UpdateVersion::getInstance()->loadTablesData();
    ASSERT_TRUE(runFramesUntil([&] { return levelssize() == 11; }));
    engine::RefPtr<LevelDownloaderHandler> worlds(
        LevelDownloaderHandler::create("WorldsData.json", "WORLDS", "http://127.0.0.1:9/unused"));
    worlds->loadALL_Levelzips(0);
    const std::string missing = "GET /worlds/HDR/Tools.zip 404";
    ASSERT_TRUE(runFramesUntil([&] { return requestCount(missing) == 1; })) << server->log();

    makeZip(content / "files/worlds/HDR/Tools.zip", "[(\"World.csb\", \"tools\")]");
    const auto worldVersion = [] {
        return Utility::getIntDefaults(LevelParser::versionKey("WORLDS", 7, 7).c_str());
    };
    ASSERT_TRUE(runFramesUntil([&] { return worldVersion() == 1; })) << server->log();
    EXPECT_EQ(requestCount(missing), 1) << server->log();
    EXPECT_EQ(readFile(LevelHandler::contentFolder("WORLDS") + "World_7/World.csb"),
              repeated("tools"));
    advanceClock(60);
    engine::Engine::getInstance()->fileWorkers().drain();
    EXPECT_EQ(requestCount("GET /worlds/HDR/Tools.zip 200"), 1) << server->log();
}

// A kill after a world's install but before its key was stored: the next start takes the key
// from the installed marker when the world catalogue arrives, and does not fetch the world again.
TEST_F(LevelContentSyncTest, AWorldWhoseKeyAKillLostIsNotFetchedAgain) {
    startServerWithOneHostedWorld();
    makeZip(content / "files/worlds/HDR/Tools.zip", "[(\"World.csb\", \"tools\")]");
    UpdateVersion::getInstance()->loadTablesData();
    ASSERT_TRUE(runFramesUntil([&] { return levelssize() == 11; }));
    const std::string key = LevelParser::versionKey("WORLDS", 7, 7);
    {
        engine::RefPtr<LevelDownloaderHandler> worlds(LevelDownloaderHandler::create(
            "WorldsData.json", "WORLDS", "http://127.0.0.1:9/unused"));
        worlds->loadALL_Levelzips(0);
        ASSERT_TRUE(runFramesUntil([&] { return Utility::getIntDefaults(key.c_str()) == 1; }))
            << server->log();
    }
    Utility::setIntDefaults(key.c_str(), 0);  // the store never got it

    engine::RefPtr<LevelDownloaderHandler> worlds(
        LevelDownloaderHandler::create("WorldsData.json", "WORLDS", "http://127.0.0.1:9/unused"));
    ASSERT_TRUE(runFramesUntil([&] { return !worlds->getLevelModels().empty(); }));
    EXPECT_EQ(Utility::getIntDefaults(key.c_str()), 1);
    worlds->loadALL_Levelzips(0);
    advanceClock(10);
    engine::Engine::getInstance()->fileWorkers().drain();
    EXPECT_EQ(requestCount("GET /worlds/HDR/Tools.zip 200"), 1) << server->log();
}

// One copy per level: a start at another resolution class keeps the level playable and fetches
// that class's copy into the same place.
TEST_F(LevelContentSyncTest, AnotherResolutionClassFetchesItsCopyIntoTheSamePlace) {
    writeFile(content / "replies/leveldownloadernew.json", "{" + recordOfTwoClasses(1, 1, 1) + "}");
    for (const std::string cls : {"HDR", "HD"}) {
        const fs::path files = content / "files/levels" / cls / "Animals";
        makeZip(files / "level1.zip", "[(\"Level.csb\", \"" + cls + "\")]");
        writeFile(files / "level1.png", cls + " picture");
    }
    auto* handler = startWithOneRecord();
    ASSERT_NE(handler, nullptr);
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    ASSERT_EQ(installedVersion(1), 1);
    const std::string place = LevelHandler::getInstance()->getTotalLevelPath(1, 1);

    // The next start is in a window of the HD class: the HDR copy stays until HD's is in.
    ResolutionSelector::m_resolutionString = "HD";
    GamePatchHandler::runContentRecovery();
    EXPECT_EQ(installedVersion(1), 0);
    EXPECT_EQ(buttonVersion(1), 0);
    EXPECT_EQ(readFile(place + "Level.csb"), repeated("HDR"));
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    EXPECT_EQ(installedVersion(1), 1);
    EXPECT_EQ(buttonVersion(1), 1);
    EXPECT_EQ(LevelHandler::getInstance()->getTotalLevelPath(1, 1), place);
    EXPECT_EQ(readFile(place + "Level.csb"), repeated("HD"));
    EXPECT_EQ(readFile(place + "levelBtn.png"), "HD picture");
    EXPECT_EQ(ArchiveInstaller::readMarker(place).resolutionClass, "HD");
    EXPECT_EQ(requestCount("GET /levels/HD/Animals/level1.zip 200"), 1) << server->log();

    // A start at the same class fetches nothing.
    GamePatchHandler::runContentRecovery();
    handler->downloadCatData(1);
    ASSERT_TRUE(settle({1}));
    EXPECT_EQ(requestCount("GET /levels/HD/Animals/level1.zip 200"), 1) << server->log();
    EXPECT_EQ(requestCount("GET /levels/HDR/Animals/level1.zip 200"), 1) << server->log();
}

TEST_F(LevelContentSyncTest, ServerErrorsUsePackagedCopiesAndTheCatalogueBacksOff) {
    writeFile(resources / "ModuleCommonResources/tableSizes.json", kTableSizes);
    writeFile(resources / "LevelsData.json", "{" + record(1, 1, 1) + "}");
    startServer({"--fault", "status:*:500"});

    UpdateVersion::getInstance()->loadTablesData();
    ASSERT_TRUE(runFramesUntil([&] { return levelssize() == 11; }));
    EXPECT_FALSE(fs::exists(GameDataPaths::configCacheFolder() + "tableSizes.json"));

    const std::string catalogueRequest = "POST /zelparse/parseweb/leveldownloadernew.php 500";
    auto* handler = loadCatalogue();
    // Frames run faster than the clock here, so the start-up deadline may pass before the
    // reply: either way the packaged copy is in use once the request has failed.
    ASSERT_TRUE(runFramesUntil([&] { return requestCount(catalogueRequest) == 1; }));
    // The packaged copy is read on a worker: the clock stands still meanwhile, so no wait for a
    // repeat passes before the loop below looks at it.
    ASSERT_TRUE(waitWithoutFrames([&] {
        engine::Director::getInstance()->getScheduler()->update(0);
        return handler->getLevelModels().size() == 1;
    }));
    EXPECT_FALSE(fs::exists(GameDataPaths::inDataFolder("LEVELS/LevelsData.json")));

    // Repeats wait 2 s, then 4 s after the failed reply: nothing is sent before each wait is
    // over. The clock stands still from the frame a try goes out until its reply has set up the
    // next one, so frames run while a reply is on its way never count towards a wait.
    auto* scheduler = engine::Director::getInstance()->getScheduler();
    auto retryWaiting = [&] { return scheduler->isScheduled("catalogue_retry", handler); };
    for (double wait : {2.0, 4.0}) {
        ASSERT_TRUE(runFramesUntil(retryWaiting));
        const int before = requestCount(catalogueRequest);
        stepSeconds(wait - 0.1);
        EXPECT_EQ(requestCount(catalogueRequest), before);
        for (int frame = 0; frame < 12 && retryWaiting(); ++frame) {
            stepSeconds(1.0 / 60);
        }
        EXPECT_FALSE(retryWaiting());
        ASSERT_TRUE(
            waitWithoutFrames([&] { return requestCount(catalogueRequest) == before + 1; }));
    }
    EXPECT_EQ(handler->getLevelModels().size(), 1u);
    // The table sizes are asked for again in the background too (the server may log the
    // second request a moment after it went out).
    EXPECT_TRUE(runFramesUntil(
        [&] { return requestCount("POST /zelparse/parseweb/tablesizes.php 500") >= 2; }));
}

TEST_F(LevelContentSyncTest, NewerLevelVersionOnTheServerMarksTheLevelsOutOfDate) {
    writeFile(content / "replies/andlevelupdate.json", R"({"version":"2"})");
    startServer();
    Utility::setstringDefaults("localVesrionNo", "1");
    Utility::setboolDefaults("isDownloadsuccess", true);
    ASSERT_TRUE(UpdateVersion::getInstance()->checkLevelUpdateNeeded());
    ASSERT_TRUE(runFramesUntil([&] { return !Utility::getboolDefaults("isDownloadsuccess"); }));
    EXPECT_EQ(requestCount("POST /zelparse/parseweb/andlevelupdate.php 200"), 1);
    EXPECT_NE(server->log().find("versionNo=1"), std::string::npos) << server->log();
}

// Quitting while archives download and install (the game once crashed at exit here): the
// engine's shutdown lets the installs under way finish, and every version the store keeps has
// its files, so the next start is playable.
TEST_F(LevelContentSyncTest, QuittingMidSyncKeepsEveryStoredVersionWithItsFiles) {
    constexpr int kLevels = 6;
    publishLevels(kLevels, 2,
                  "[(\"Level.csb\", \"csb\"), (\"Level.plist\", \"plist\"), "
                  "(\"LevelPos.plist\", \"pos\")]");
    auto* handler = startWithRecords(kLevels);
    ASSERT_NE(handler, nullptr);
    handler->loadALL_Levelimgs(0);
    handler->loadALL_Levelzips(0);
    ASSERT_TRUE(runFramesUntil([&] {
        for (int level = 1; level <= kLevels; ++level) {
            if (installedVersion(level) > 0) {
                return true;
            }
        }
        return false;
    }));

    tandorix::test::restartEngineKeepingFolders();  // as main() ends
    for (int level = 1; level <= kLevels; ++level) {
        if (installedVersion(level) == 2) {
            EXPECT_EQ(readFile(levelFolder(level) / "Level.csb"), repeated("csb")) << level;
        }
        if (buttonVersion(level) == 2) {
            EXPECT_TRUE(fs::exists(levelFolder(level) / "levelBtn.png")) << level;
        }
    }
}

}  // namespace
