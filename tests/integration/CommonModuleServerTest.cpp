// The common module against the reference content server on 127.0.0.1: ads, limits,
// placements and promoted apps load from their scripts, are cached, and the promoted apps'
// packages are downloaded and unpacked once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "../game/CommonModuleFixture.h"
#include "Common/HttpDownloader.h"
#include "Common/JsonReader.h"
#include "Common/ResolutionSelector.h"
#include "Common/UpdateVersion.h"
#include "Scenes/MainMenuScene.h"
#include "engine/network/HttpClient.h"
#include "tests/support/ContentServerProcess.h"

namespace {

namespace fs = std::filesystem;
using commontest::CommonModuleFixture;

// Loads ads, limits, placements, promoted apps and table sizes over real HTTP from a child-process
// server that serves the folder below. A test starts a loader, turns frames until the handler
// shows the expected data, and then checks it. Three of the tests go on to destroy the handler and
// start it again with platform.connected false, so that only what was stored on disk can fill it.
// The handlers and Utility::serverBaseUrl are process-wide, so the fixture redirects the address
// before a test body and puts it back afterwards.
const fs::path kContent = fs::path(TANDORIX_SOURCE_DIR) / "tests/fixtures/commonmodule-server";

struct CommonModuleServerTest : CommonModuleFixture {
    void SetUp() override {
        CommonModuleFixture::SetUp();
        // Starts from a fresh instance, so table sizes left by an earlier user of the singleton
        // cannot reach this test.
        UpdateVersion::destroyInstance();
        JsonReader sizes;
        // The sizes take the same parser as a server reply. No levels size is given, so levelssize
        // stays 0, and the main menu test uses that to tell these values from the server's.
        sizes.parse(R"({"adssize_1":"2","moreappssize_1":"6","placementssize_1":"5",
                        "placementorderconfig_1":"2","placementsettingconfig_1":"1"})");
        UpdateVersion::getInstance()->parseServeJson(sizes);
        ResolutionSelector::m_resolutionString = "HD";
        server = std::make_unique<ContentServerProcess>(kContent, std::vector<std::string>{});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // server that has no port.
        ASSERT_GT(server->port(), 0);
        savedServer = Utility::serverBaseUrl;
        Utility::serverBaseUrl = server->baseUrl();
    }
    void TearDown() override {
        // The server process is still running here: the fixture object owns it and is deleted only
        // after TearDown, so the handlers go before the address they talk to.
        UpdateVersion::destroyInstance();
        CommonModuleFixture::TearDown();
        Utility::serverBaseUrl = savedServer;
    }
    // Frames until `done` holds; replies arrive in real time, so this yields between frames
    // and gives up after a generous bound.
    bool runFramesUntil(const std::function<bool()>& done) {
        // The steady clock keeps the 20 seconds right even if the system time is changed during a
        // run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            // The condition is tested before the deadline, so a reply applied by the last frame
            // still counts even if that frame ended late.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            step();
            std::this_thread::yield();
        }
        return true;
    }
    // Maps a bare file name to its place in the cache: "Ads.json" becomes
    // QX7/ModuleCommonResources/Ads.json under the writable path.
    static std::string cached(const std::string& file) {
        return engine::FileUtils::getInstance()->getWritablePath() + "QX7/ModuleCommonResources/" +
               file;
    }

    std::unique_ptr<ContentServerProcess> server;
    std::string savedServer;
};

TEST_F(CommonModuleServerTest, AdsAndLimitsComeFromTheServerAndAreCached) {
    AdsHandler* ads = AdsHandler::getInstance();
    ads->initializeAds();
    // Checked before any frame runs, so the native call has to happen inside initializeAds()
    // itself. Comparing the whole vector also rejects any further void call.
    EXPECT_EQ(platform.voidCalls,
              std::vector<std::string>{"com/tandorix/common/ModuleAds.initialize instance"});
    // The networks and the limits are cached in separate files, so the wait needs both; the checks
    // below index one and dereference the other.
    ASSERT_TRUE(runFramesUntil([&] {
        return ads->networks().interstitials().size() == 2 && ads->limits().find("Placement Ads");
    }));
    EXPECT_EQ(ads->networks().interstitials()[0].name, "unityads");
    EXPECT_EQ(ads->limits().find("Placement Ads")->getLimitSession(), 3);
    EXPECT_TRUE(engine::FileUtils::getInstance()->isFileExist(cached("Ads.json")));
    EXPECT_TRUE(engine::FileUtils::getInstance()->isFileExist(cached("AdLimit.json")));

    // The next start offline reads the cached copies.
    AdsHandler::destroyInstance();
    platform.connected = false;
    // No frame is turned after this call, so the cached files must be applied before it returns.
    AdsHandler::getInstance()->initializeAds();
    EXPECT_EQ(AdsHandler::getInstance()->networks().videos().size(), 2u);
    EXPECT_NE(AdsHandler::getInstance()->limits().find("Placement Ads"), nullptr);
}

TEST_F(CommonModuleServerTest, OfflineEveryRequestFailsAtOnceAndNothingReachesTheServer) {
    auto downloader = std::make_shared<HttpDownloader>(" ", " ", " ");
    // The start value -1 and the -2 for a null response keep those cases apart from 0, so the
    // check for 0 also proves that a response object was delivered.
    long status = -1;
    int answers = 0;
    auto send = [&] {
        downloader->httpcallFun(
            Utility::serverUrl("/zelparse/parseweb/ads.php"),
            [&](engine::HttpClient*, engine::HttpResponse* response) {
                status = response ? response->getResponseCode() : -2;
                ++answers;
            },
            "gameId=21", "Levels");
    };
    // This switches off the HTTP client itself, unlike platform.connected, which the other tests
    // use to make the handlers see no connection.
    engine::HttpClient::setOffline(true);
    send();
    // Even a request that fails at once is answered through the callback, so frames are turned
    // until it has run.
    ASSERT_TRUE(runFramesUntil([&] { return answers == 1; }));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(server->log().find("ads.php"), std::string::npos) << server->log();

    // Back online the same request reaches the server.
    engine::HttpClient::setOffline(false);
    // The same closure is sent again, so the second answer is told from the first by the counter
    // and not by the status.
    send();
    ASSERT_TRUE(runFramesUntil([&] { return answers == 2; }));
    EXPECT_EQ(status, 200);
    EXPECT_NE(server->log().find("ads.php"), std::string::npos) << server->log();
}

TEST_F(CommonModuleServerTest, PlacementsLoadInOrderAndSorted) {
    PlacementHandler::initializePlacement();
    PlacementHandler* placements = PlacementHandler::getInstance();
    // The order list, the placements and the popup setting must all be in before the checks, so
    // one of them alone does not end the wait.
    ASSERT_TRUE(runFramesUntil([&] {
        return placements->getOrder().size() == 3 && placements->findPlacement("onload") &&
               placements->getPopupsPerPlacement() == 1;
    }));
    EXPECT_EQ(placements->getOrder()[0]->getPlacementName(), "Ad");
    EXPECT_EQ(placements->getOrder()[2]->getPlacementName(), "VideoAd");
    EXPECT_EQ(placements->findPlacement("mainmenu")->screenCount, 2);

    // Offline, the cached order file gives the same sorted list.
    PlacementHandler::destroyInstance();
    platform.connected = false;
    PlacementHandler::initializePlacement();
    // Read straight after the call without a frame, so the list can only come from the disk. The
    // assertion is fatal because the next line indexes the list.
    ASSERT_EQ(PlacementHandler::getInstance()->getOrder().size(), 3u);
    EXPECT_EQ(PlacementHandler::getInstance()->getOrder()[0]->getPriority(), 1);
}

TEST_F(CommonModuleServerTest, PromotedAppsAndTheirPackagesArriveOnce) {
    MoreAppsHandler::initializeMoreapps();
    MoreAppsHandler* apps = MoreAppsHandler::getInstance();
    const std::string folder0 = MoreAppsHandler::packageFolder(0);
    const std::string folder1 = MoreAppsHandler::packageFolder(1);
    auto* files = engine::FileUtils::getInstance();
    // An unpacked file alone is not taken as the end of the work: the wait also needs the done key
    // of each app, which the restart below depends on.
    ASSERT_TRUE(runFramesUntil([&] {
        return files->isFileExist(folder0 + "Promotional.csb") &&
               files->isFileExist(folder1 + "UI-1.plist") &&
               Utility::getboolDefaults("CM Test Colouring") &&
               Utility::getboolDefaults("CM Test Counting");
    }));
    EXPECT_TRUE(apps->isPromotionEnabled());
    ASSERT_EQ(apps->getList().size(), 2u);
    EXPECT_EQ(apps->getList()[0]->Appname, "CM Test Counting") << "priority 1 first";
    EXPECT_TRUE(files->isFileExist(cached("moreappsdata.json")));

    // The installed, openable app stays and is marked; the other one goes.
    NativeBridge::deliverCallback("isGameInstalledStatus",
                                  {{"isInstalled", engine::Value(true)},
                                   {"packageName", engine::Value("com.test.colouring")}});
    // Both callbacks report the app as installed, so this flag alone does not decide which one
    // stays.
    NativeBridge::deliverCallback("isGameInstalledStatus",
                                  {{"isInstalled", engine::Value(true)},
                                   {"packageName", engine::Value("com.test.counting")}});
    // No frame runs between the callbacks and this check, so each callback must change the list
    // before it returns.
    ASSERT_EQ(apps->getList().size(), 1u);
    EXPECT_TRUE(apps->getList()[0]->installed);

    // A later start finds the done keys set and downloads nothing, even without the folders;
    // offline, the cached list is applied but the promotion stays off.
    files->removeDirectory(folder0);
    // The package folder is removed before the restart, so a handler that looked for the folder
    // instead of the done key would start a download here.
    MoreAppsHandler::destroyInstance();
    platform.connected = false;
    MoreAppsHandler::initializeMoreapps();
    // Two again: the removal above changed the list in memory and not the cached copy.
    EXPECT_EQ(MoreAppsHandler::getInstance()->getList().size(), 2u);
    EXPECT_FALSE(MoreAppsHandler::getInstance()->isPromotionEnabled());
    EXPECT_FALSE(HttpDownloader::isDownloading(MoreAppsHandler::packageArchivePath(0)));
}

// Building the main menu asks for the table sizes again; the sizes in use stay until the
// reply is applied.
TEST_F(CommonModuleServerTest, EveryMainMenuBuildAsksForTheTableSizes) {
    // Has to be 0 at the start, or reaching 11 at the end would not show that a reply came in.
    ASSERT_EQ(UpdateVersion::getInstance()->getTableSizes().levelssize, 0);
    engine::Scene* menu = MainMenuScene::createScene();
    ASSERT_NE(menu, nullptr);
    // Still the seeded 6, read before any frame has run: asking for new sizes must not clear the
    // old ones.
    EXPECT_EQ(UpdateVersion::getInstance()->getTableSizes().moreappssize, 6);
    ASSERT_TRUE(runFramesUntil(
        [] { return UpdateVersion::getInstance()->getTableSizes().levelssize == 11; }));
}

}  // namespace
