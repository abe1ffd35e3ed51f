// A placement visit against the desktop ads simulator: the interstitial and then the video show
// as cards over the scene, the player closes each after its countdown, and the chain goes on
// from the platform's callbacks until the visit's popups are used.
#include <gtest/gtest.h>

#include "Common/JsonReader.h"
#include "Common/NativeBridge.h"
#include "Common/Utility.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModule/Placements/PlacementHandler.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/scene/Scene.h"
#include "platform/desktop/DesktopPlatform.h"
#include "tests/support/HeadlessFixture.h"

namespace {

struct PlacementAdCardTest : tandorix::test::HeadlessFixture {
    PlacementAdCardTest() : HeadlessFixture(1024, 576) {}

    void SetUp() override {
        HeadlessFixture::SetUp();
        engine::AudioEngine::useNullBackend(true);
        Utility::reset();
        NativeBridge::reset();
        DesktopSettings settings;
        settings.networks = {{"admob"}};
        // A content server on this machine counts as online, whatever the interfaces say.
        settings.serverUrl = "http://127.0.0.1:1";
        platform = std::make_unique<DesktopPlatform>(settings);
        scene = runEmptyScene();
        popupLayer = engine::Layer::create();
        popupLayer->setName(Utility::popupLayerName);
        scene->addChild(popupLayer);
        platform->attach();

        AdsHandler* ads = AdsHandler::getInstance();
        ads->applyNetworkConfig(R"({"android_1":"1","network_1":"admob"})", 2);
        ads->applyLimitConfig(R"({"Type_1":"Placement Ads","DaysWait_1":"0",
                                  "LimitSession_1":"5","LimitDay_1":"5"})",
                              4);
        PlacementHandler* placements = PlacementHandler::getInstance();
        const JsonReader config(R"({"Placement_1":"GameScene","Interstitial_1":"all",
                                   "VideoAd_1":"all","ScreenCount_1":"0"})");
        placements->parseServeJsonPlacementConfig(&config, 4);
        const JsonReader order(R"({"alldata_1":"1","placement_1":"Ad",
                                  "alldata_2":"2","placement_2":"VideoAd"})");
        placements->parseServeJsonPlacementOrderConfig(&order, 2);
        const JsonReader settingsTable(R"({"popupsPerPlacement_1":"2"})");
        placements->parseServeJsonPlacementSettingsConfig(&settingsTable, 1);

        ads->intilizeAdsSDKs(0);
        stepSeconds(settings.cacheReportDelay + 0.1);
    }
    void TearDown() override {
        PlacementHandler::destroyInstance();
        AdsHandler::destroyInstance();
        platform.reset();
        HeadlessFixture::TearDown();
        NativeBridge::reset();
    }
    AdCard* card() { return platform->getAds().getCard(); }
    // Waits for a card, taps its close box too early, then again once it may close.
    void closeNextCard(AdCard::Kind kind) {
        stepSeconds(platform->getSettings().startDelay + 0.1);
        ASSERT_NE(card(), nullptr);
        EXPECT_EQ(card()->getKind(), kind);
        const engine::Rect box = card()->getCloseBox();
        const engine::Vec2 centre(box.origin.x + box.size.width / 2,
                                  box.origin.y + box.size.height / 2);
        tapAt(centre);
        ASSERT_NE(card(), nullptr) << "the countdown keeps the card up";
        EXPECT_FALSE(card()->isClosed());
        stepSeconds(platform->getSettings().closeCountdown);
        tapAt(centre);
        stepFrames(2);
    }

    std::unique_ptr<DesktopPlatform> platform;
    engine::Scene* scene = nullptr;
    engine::Layer* popupLayer = nullptr;
};

TEST_F(PlacementAdCardTest, TheChainGoesOnFromTheClosedCards) {
    ASSERT_TRUE(AdsHandler::getInstance()->isInterstitialFill());
    int ended = 0;
    PlacementHandler::showPlacementAt("GameScene", popupLayer, [&] { ++ended; });

    closeNextCard(AdCard::Kind::Interstitial);
    EXPECT_EQ(ended, 0) << "one popup shown, one more allowed";
    closeNextCard(AdCard::Kind::Video);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(card(), nullptr);
    EXPECT_EQ(AdsHandler::getInstance()->limits().placementAdsThisRun(), 2);
    EXPECT_EQ(Utility::screensChangedCount, 0);
}

// Order [Banner, Ad] with one placement ad per run, while a banner is already up: the banner
// step's request is answered late with a banner failure, which must not end the interstitial's
// step; the interstitial's start is counted and the next visit shows none.
TEST_F(PlacementAdCardTest, ABannersLateFailureDoesNotEndTheInterstitialsStep) {
    PlacementHandler::destroyInstance();
    AdsHandler* ads = AdsHandler::getInstance();
    ads->applyLimitConfig(R"({"Type_1":"Placement Ads","DaysWait_1":"0",
                              "LimitSession_1":"1","LimitDay_1":"5"})",
                          4);
    PlacementHandler* placements = PlacementHandler::getInstance();
    const JsonReader config(R"({"Placement_1":"GameScene","Interstitial_1":"all",
                               "Banner_1":"all","ScreenCount_1":"0"})");
    placements->parseServeJsonPlacementConfig(&config, 4);
    const JsonReader order(R"({"alldata_1":"1","placement_1":"Banner",
                              "alldata_2":"2","placement_2":"Ad"})");
    placements->parseServeJsonPlacementOrderConfig(&order, 2);
    const JsonReader settingsTable(R"({"popupsPerPlacement_1":"2"})");
    placements->parseServeJsonPlacementSettingsConfig(&settingsTable, 1);

    ASSERT_GT(ads->showBannerAd().width, 0);  // up from an earlier screen
    stepSeconds(platform->getSettings().startDelay + 0.1);
    ASSERT_NE(platform->getAds().getBanner(), nullptr);
    ASSERT_TRUE(ads->isInterstitialFill());

    int ended = 0;
    PlacementHandler::showPlacementAt("GameScene", popupLayer, [&] { ++ended; });
    stepSeconds(platform->getSettings().failureDelay + 0.05);
    EXPECT_EQ(ended, 0) << "the banner's failure ended the interstitial's step";
    closeNextCard(AdCard::Kind::Interstitial);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ads->limits().placementAdsThisRun(), 1);

    stepSeconds(platform->getSettings().refillDelay + 0.1);
    ASSERT_TRUE(ads->isInterstitialFill());
    PlacementHandler::showPlacementAt("GameScene", popupLayer, [&] { ++ended; });
    stepSeconds(platform->getSettings().startDelay + 0.5);
    EXPECT_EQ(card(), nullptr) << "the per-run limit of 1 is used up";
    EXPECT_EQ(ended, 2);
}

}  // namespace
