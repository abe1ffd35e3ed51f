/*
 * Drives PlacementHandler from configuration to finished chain against the fixture's fake
 * platform. Tables are built as flattened text and fed to the parse methods, show() opens a visit
 * to a placement, and platformReports() plays the part of the platform answering an ad request.
 * Results are read from two places: the method names the platform was sent, and ended, which
 * counts end callbacks. Ads, placements, order and popups per visit have to be set up before
 * show(), because a visit without an order ends at once. The rotation index lives in the stored
 * defaults, outside the handler, so it outlasts a destroyed handler.
 */
#include <gtest/gtest.h>

#include "Common/JsonReader.h"
#include "CommonModule/Placements/PlacementHandler.h"
#include "CommonModuleFixture.h"

namespace {

using commontest::CommonModuleFixture;
using engine::Value;

// Builds a flattened table text from records of (field, value) pairs.
std::string table(const std::vector<std::vector<std::pair<std::string, std::string>>>& records) {
    // Records are numbered from 1 through a suffix on each field, so two records with the field
    // Type become {"Type_1":"a","Type_2":"b"}. Values are inserted without escaping; a quote or
    // backslash in one would break the text.
    std::string text = "{";
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (const auto& [field, value] : records[i]) {
            // A size above 1 means something already follows the opening brace. Testing the text
            // rather than the indexes puts commas between records as well as fields, and an empty
            // record adds none.
            if (text.size() > 1)
                text += ",";
            text += "\"" + field + "_" + std::to_string(i + 1) + "\":\"" + value + "\"";
        }
    }
    return text + "}";
}

struct PlacementHandlerTest : CommonModuleFixture {
    PlacementHandler* placements() { return PlacementHandler::getInstance(); }
    AdsHandler* ads() { return AdsHandler::getInstance(); }

    // Placements: name, interstitial, video, banner, screen count, rate (5 members each).
    void placementsConfig(const std::vector<std::vector<std::string>>& rows) {
        std::vector<std::vector<std::pair<std::string, std::string>>> records;
        for (const auto& row : rows) {
            // A row needs at least five strings, which are indexed unchecked; the sixth, the rate
            // flag, may be left out and then counts as "none".
            records.push_back({{"Placement", row[0]},
                               {"Interstitial", row[1]},
                               {"VideoAd", row[2]},
                               {"Banner", row[3]},
                               {"ScreenCount", row[4]},
                               {"Rate", row.size() > 5 ? row[5] : "none"}});
        }
        JsonReader json(table(records));
        // The 6 equals the number of fields written for each record above, so it has to change
        // along with them.
        placements()->parseServeJsonPlacementConfig(&json, 6);
    }
    // Numbering starts at 1 again in each call, yet a second call adds to the order already loaded
    // instead of replacing it. A test that wants a fresh order must destroy the handler first.
    void orderConfig(const std::vector<std::pair<std::string, int>>& entries) {
        std::vector<std::vector<std::pair<std::string, std::string>>> records;
        for (const auto& [action, priority] : entries)
            records.push_back({{"placement", action}, {"alldata", std::to_string(priority)}});
        JsonReader json(table(records));
        placements()->parseServeJsonPlacementOrderConfig(&json, 2);
    }
    void popupsPerVisit(int popups) {
        JsonReader json(table({{{"popupsPerPlacement", std::to_string(popups)}}}));
        placements()->parseServeJsonPlacementSettingsConfig(&json, 1);
    }
    // An ads front end with admob cached for every type and generous limits.
    void adsReady() {
        ads()->applyNetworkConfig(R"({"android_1":"1","network_1":"admob"})", 2);
        // Interstitial and video report a plain flag, while the banner reports a map with its
        // cached flag and size.
        NativeBridge::deliverCallback(
            "setAdsCacheStatus", {{"AdMobInterstitial", Value(true)},
                                  {"AdMobVideo", Value(true)},
                                  {"AdMobBanner", Value(engine::ValueMap{{"cached", Value(true)},
                                                                         {"width", Value(320)},
                                                                         {"height", Value(50)}})}});
        // No waiting days and limits of 100 keep the ad limits from interfering, so the placement
        // logic alone decides what these tests see.
        ads()->applyLimitConfig(table({{{"Type", "Placement Ads"},
                                        {"DaysWait", "0"},
                                        {"LimitSession", "100"},
                                        {"LimitDay", "100"}}}),
                                4);
    }
    // Shows the placement and counts how often its end callback ran.
    void show(const std::string& name) {
        // The callback captures the fixture, and ended keeps growing over all shows of a test
        // unless the test resets it.
        PlacementHandler::showPlacementAt(name, nullptr, [this] { ++ended; });
    }
    // Keeps the messages that start with "show" plus hideBannerAd, in sending order. Other traffic
    // to the platform is left out, so the expected lists need not mention it.
    std::vector<std::string> requests() const {
        std::vector<std::string> methods;
        for (const auto& message : platform.sent) {
            if (message.method.rfind("show", 0) == 0 || message.method == "hideBannerAd")
                methods.push_back(message.method);
        }
        return methods;
    }
    // Steps after delivering, so the checks that follow see the state after both the callback and
    // the step.
    void platformReports(const char* callback, engine::ValueMap payload) {
        NativeBridge::deliverCallback(callback, payload);
        step();
    }
    int rotationIndex(const std::string& placement) {
        // Callers pass the placement name in lower case, the form in which the handler's lookups
        // are made here.
        return Utility::getIntDefaults(PlacementHandler::rotationIndexKey(placement).c_str());
    }

    int ended = 0;
};

// Covers flag parsing, replacement of duplicate placements, sorting of the order and the settings
// record, without showing anything.
TEST_F(PlacementHandlerTest, ConfigurationIsReadPerPlatform) {
    // Matching works on whole list items and ignores case: "ALL" and "Android,iOS" are active,
    // whereas "an" is not, although "android" begins with it. Empty text counts as inactive.
    struct Case {
        const char* value;
        bool active;
    } flags[] = {{"iOS", false}, {"ALL", true},  {"Android,iOS", true}, {"amazon", true},
                 {"an", false},  {"wp8", false}, {"none", false},       {"", false}};
    for (const Case& c : flags)
        EXPECT_EQ(PlacementModel::isFlagActiveForCurrentPlatform(c.value), c.active) << c.value;

    // Names differing in case denote one placement. The fourth row therefore overrides the first:
    // its interstitial flag "ios" is inactive here, its video flag "all" is active, and the screen
    // count drops from 3 to 1. GameScene has nothing but the rate flag, which is enough to keep
    // it.
    placementsConfig({{"MainMenu", "android", "ios", "none", "3"},
                      {"BannerOnly", "ios", "none", "all", "0"},
                      {"GameScene", "none", "none", "none", "0", "all"},
                      {"mainmenu", "ios", "all", "none", "1"}});
    const PlacementModel* menu = placements()->findPlacement("mainmenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->interstitial) << "the later record of the same name replaces the first";
    EXPECT_TRUE(menu->videoAd);
    EXPECT_EQ(menu->screenCount, 1);
    EXPECT_EQ(placements()->findPlacement("banneronly"), nullptr)
        << "a banner alone does not keep a placement";
    ASSERT_NE(placements()->findPlacement("gamescene"), nullptr);
    EXPECT_TRUE(placements()->findPlacement("gamescene")->rate);

    // Order entries are appended and sorted; the last settings record wins.
    orderConfig({{"Ad", 5}, {"VideoAd", 1}});
    orderConfig({{"Banner", 3}});
    std::vector<int> priorities;
    for (const auto& entry : placements()->getOrder())
        priorities.push_back(entry->getPriority());
    EXPECT_EQ(priorities, (std::vector<int>{1, 3, 5}));
    JsonReader settings(table({{{"popupsPerPlacement", "2"}}, {{"popupsPerPlacement", "1"}}}));
    placements()->parseServeJsonPlacementSettingsConfig(&settings, 1);
    EXPECT_EQ(placements()->getPopupsPerPlacement(), 1);
    // A null reader must leave the last value in place instead of resetting it.
    placements()->parseServeJsonPlacementSettingsConfig(nullptr, 1);
    EXPECT_EQ(placements()->getPopupsPerPlacement(), 1);
}

// Traces a screen count of 3: two visits end without an ad, the third requests one and sets the
// count back to 0.
TEST_F(PlacementHandlerTest, ScreenCountGatesAPlacementAndAnAdRestartsIt) {
    adsReady();
    placementsConfig({{"MainMenu", "all", "none", "none", "3"}});
    orderConfig({{"Ad", 1}});
    popupsPerVisit(1);

    // Even an unknown name must run its end callback, since the caller waits for it to continue.
    show("Unknown");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Utility::screensChangedCount, 0) << "an unknown placement is no screen change";

    show("MainMenu");
    show("MainMenu");
    EXPECT_EQ(ended, 3);
    EXPECT_TRUE(requests().empty());
    show("MainMenu");
    EXPECT_EQ(requests(), std::vector<std::string>{"showInterstitialAd"});
    EXPECT_EQ(Utility::screensChangedCount, 0);
    EXPECT_EQ(ended, 3) << "the chain waits for the ad";

    // In these tests adType 1 answers showInterstitialAd and 0 answers showVideoAd. The run's ad
    // count rises with the started report, not with the request.
    platformReports("adStartedCallback", {{"adType", Value(1)}});
    EXPECT_EQ(ads()->limits().placementAdsThisRun(), 1);
    platformReports("adClosedCallback", {{"adType", Value(1)}, {"giveReward", Value(true)}});
    EXPECT_EQ(ended, 4);
    // An attempt counter of -1 means no chain is running.
    EXPECT_EQ(placements()->getAttemptCounter(), -1);
    show("MainMenu");
    EXPECT_EQ(requests().size(), 1u) << "the count starts again from 0";
}

// The chain passes over the Ad entry at position 0 and requests the video at position 1. As that
// is the last of two entries, the stored index is expected at 0 again.
TEST_F(PlacementHandlerTest, RotationSkipsActionsThePlacementDoesNotAllow) {
    adsReady();
    placementsConfig({{"OnLevels", "none", "all", "none", "0"}});
    orderConfig({{"Ad", 1}, {"VideoAd", 2}});
    show("OnLevels");
    EXPECT_EQ(requests(), std::vector<std::string>{"showVideoAd"});
    EXPECT_EQ(rotationIndex("onlevels"), 0);
    platformReports("adClosedCallback", {{"adType", Value(0)}, {"giveReward", Value(false)}});
    EXPECT_EQ(ended, 1);
}

// A closed ad uses up one popup whatever the reward; a failed one does not. With 1 popup, a failed
// interstitial therefore leads to the video, whose closing ends the visit. With 0, the failure
// already ends it, and with 2 both ads must close first.
TEST_F(PlacementHandlerTest, PopupsPerVisitDecideWhetherTheChainGoesOn) {
    struct Case {
        int popups;
        const char* firstCallback;
        bool reward;
        std::vector<std::string> expected;
    } cases[] = {
        {1, "adClosedCallback", true, {"showInterstitialAd"}},
        {1, "adClosedCallback", false, {"showInterstitialAd"}},  // seen, whatever the reward
        {1, "adFailedCallback", false, {"showInterstitialAd", "showVideoAd"}},
        {0, "adFailedCallback", false, {"showInterstitialAd"}},
        {2, "adClosedCallback", true, {"showInterstitialAd", "showVideoAd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.popups) + " " + c.firstCallback);
        // Order entries accumulate in the handler, so without this the second case would run with
        // four entries instead of two.
        PlacementHandler::destroyInstance();
        platform.sent.clear();
        ended = 0;
        // Destroying the handler does not clear the stored index. Left alone, a case could begin
        // with the video rather than the interstitial that its first callback answers.
        Utility::setIntDefaults(PlacementHandler::rotationIndexKey("gamescene").c_str(), 0);
        adsReady();
        placementsConfig({{"GameScene", "all", "all", "none", "0"}});
        orderConfig({{"Ad", 1}, {"VideoAd", 2}});
        popupsPerVisit(c.popups);
        show("GameScene");
        platformReports(c.firstCallback, {{"adType", Value(1)}, {"giveReward", Value(c.reward)}});
        // The second report answers the video, so it is sent just where a video request is
        // expected.
        if (c.expected.size() > 1)
            platformReports("adClosedCallback",
                            {{"adType", Value(0)}, {"giveReward", Value(true)}});
        EXPECT_EQ(requests(), c.expected);
        EXPECT_EQ(ended, 1);
    }
}

// A screen count of 50 does not hold back the very first OnExit visit, and its started report
// leaves the placement ad count at 0.
TEST_F(PlacementHandlerTest, OnExitRunsAnyTimeAndIsNotCounted) {
    adsReady();
    placementsConfig({{"OnExit", "all", "none", "none", "50"}});
    orderConfig({{"Ad", 1}});
    show("OnExit");
    EXPECT_EQ(requests(), std::vector<std::string>{"showInterstitialAd"});
    platformReports("adStartedCallback", {{"adType", Value(1)}});
    EXPECT_EQ(ads()->limits().placementAdsThisRun(), 0);

    // Nothing cached: the placement ends without an ad, at once.
    NativeBridge::deliverCallback("setAdsCacheStatus", {});
    // Closes the first visit's ad, taking ended to 1. The next visit then ends by itself and makes
    // it 2, while the request list stays at one entry.
    platformReports("adClosedCallback", {{"adType", Value(1)}});
    show("OnExit");
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(PlacementHandlerTest, BannersShowAndCompleteOrAreHidden) {
    adsReady();
    placementsConfig(
        {{"MainMenu", "all", "none", "all", "0"}, {"OnLoad", "all", "none", "none", "0"}});
    orderConfig({{"Banner", 1}, {"Ad", 2}});
    popupsPerVisit(1);

    // A banner is requested and the chain goes on to the interstitial behind it.
    show("MainMenu");
    // Two requests with one popup per visit show that a banner does not use up the popup.
    EXPECT_EQ(requests(), (std::vector<std::string>{"showBannerAd", "showInterstitialAd"}));
    platformReports("adClosedCallback", {{"adType", Value(1)}, {"giveReward", Value(true)}});
    EXPECT_EQ(ended, 1);

    // Without the banner flag the banner is hidden; as the last entry looked at, it ends the
    // chain.
    platform.sent.clear();
    // Index 1 starts the chain at the Ad entry. Because the next status reports no interstitial as
    // cached, that entry yields nothing and the chain wraps round to the Banner entry.
    Utility::setIntDefaults(PlacementHandler::rotationIndexKey("onload").c_str(), 1);
    NativeBridge::deliverCallback(
        "setAdsCacheStatus", {{"AdMobBanner", Value(engine::ValueMap{{"cached", Value(true)}})}});
    show("OnLoad");
    EXPECT_EQ(requests(), std::vector<std::string>{"hideBannerAd"});
    EXPECT_EQ(ended, 2);
}

// The rate entry opens the first chain and leaves it open. The second visit starts from the next
// entry, the ad.
TEST_F(PlacementHandlerTest, AnOpenChainIsDiscardedByTheNextPlacement) {
    adsReady();
    placementsConfig({{"GameScene", "all", "none", "none", "0", "all"}});
    orderConfig({{"Rate", 1}, {"Ad", 2}});
    popupsPerVisit(1);
    show("GameScene");
    EXPECT_EQ(ended, 0) << "the rate action never reports";
    EXPECT_NE(placements()->getCurrentHandler(), nullptr);

    show("GameScene");
    EXPECT_EQ(requests(), std::vector<std::string>{"showInterstitialAd"});
    platformReports("adFailedCallback", {{"adType", Value(1)}});
    // Back at the rate entry, which again leaves the chain open; the discarded chain's end
    // callback was dropped.
    EXPECT_EQ(ended, 0);
    // The ad was attempt 0 and the rate entry is attempt 1; a finished chain would show -1.
    EXPECT_EQ(placements()->getAttemptCounter(), 1);
}

// First the order is missing, then the app is in the background. The ad is ready both times, so it
// cannot be the reason for the empty request list, and the end callback still runs.
TEST_F(PlacementHandlerTest, NothingRunsInTheBackgroundOrWithoutAnOrder) {
    adsReady();
    placementsConfig({{"MainMenu", "all", "none", "none", "0"}});
    show("MainMenu");
    EXPECT_EQ(ended, 1);
    orderConfig({{"Ad", 1}});
    Utility::isAppInForeGround = false;
    show("MainMenu");
    EXPECT_EQ(ended, 2);
    EXPECT_TRUE(requests().empty());
}

}  // namespace

namespace {

TEST_F(PlacementHandlerTest, ALongOrderOfActionsThatEndAtOnceRunsWithoutDeepeningTheStack) {
    // No ad is ready, so every entry's handler reports at once; 25,000 of them once nested a
    // call per entry and overflowed the stack.
    placementsConfig({{"GameScene", "all", "all", "none", "0"}});
    // All entries share one action and one priority, so sorting has to cope with 25,000 equal keys
    // too.
    std::vector<std::pair<std::string, int>> entries(25000, {"Ad", 1});
    orderConfig(entries);
    popupsPerVisit(1);
    show("GameScene");
    // One visit gives one end callback, however many entries were tried.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(placements()->getAttemptCounter(), -1);
    EXPECT_TRUE(requests().empty());
}

}  // namespace
