/*
 * Checks when the limit table allows an ad, with a clock the tests set by hand. The record methods
 * raise two counts: one for the current run, which the session-ended event resets, and one for the
 * UTC day, stored under a key that contains the date. Placement ads and banners must also wait a
 * number of days after installation. Moving `now` or storing another install time is enough to
 * cross any of these boundaries.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModuleFixture.h"
#include "engine/core/EventDispatcher.h"

namespace {

using commontest::CommonModuleFixture;

constexpr double kDay = 86400;

// Noon UTC of 20 December 2024.
double noonOf20December2024() {
    // std::tm counts years from 1900 and months from 0, so 124 and 11 mean December 2024. The same
    // raw numbers appear in the stored keys, such as "20_11_124". timegm reads the fields as UTC,
    // whatever the machine's time zone.
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 11;
    tm.tm_mday = 20;
    tm.tm_hour = 12;
    return static_cast<double>(timegm(&tm));
}

// Limit table with four members per record.
std::string limits(const std::string& records) {
    return "{" + records + "}";
}

struct AdsLimitsTest : CommonModuleFixture {
    double now = noonOf20December2024();
    AdsHandler* ads() { return AdsHandler::getInstance(); }
    void SetUp() override {
        CommonModuleFixture::SetUp();
        // The clock captures `this` and reads `now` on each call, so a test can move time simply
        // by assigning to `now`.
        ads()->limits().setClock([this] { return now; });
    }
    // The time is stored as text in whole seconds, counted back from the current `now`; move the
    // clock first if both are needed.
    void installedAgo(double seconds) {
        Utility::setstringDefaults(AdsLimits::kInstallTimeKey,
                                   std::to_string(static_cast<long long>(now - seconds)));
    }
};

TEST_F(AdsLimitsTest, PerRunLimitHoldsEvenWhenTheDayAllowsMore) {
    ads()->applyLimitConfig(limits(R"("Type_1": "Placement Ads", "DaysWait_1": "0",
                                      "LimitSession_1": "2", "LimitDay_1": "5")"),
                            4);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ads()->isPlacementAdsValidForDayLimit()) << i;
        ads()->recordPlacementAdsForDayLimit();
    }
    // Two ads in this run reach LimitSession 2, although the day would still allow three more.
    EXPECT_FALSE(ads()->isPlacementAdsValidForDayLimit());
    EXPECT_EQ(Utility::getIntDefaults("PLACEMENT_ADS_LOGGED_DATE_20_11_124"), 2);

    // The app went to the background: a new run starts, the day's count stays.
    director->getEventDispatcher()->dispatchCustomEvent(AdsHandler::kSessionEndedEvent);
    EXPECT_TRUE(ads()->isPlacementAdsValidForDayLimit());
    // Together with the two from the first run, these three make five, the day's limit.
    for (int i = 0; i < 3; ++i)
        ads()->recordPlacementAdsForDayLimit();
    // Ending the run resets its count, so only the day's limit can cause the refusal that follows.
    ads()->onAdsLimitSessionEndedEvent();
    EXPECT_FALSE(ads()->isPlacementAdsValidForDayLimit()) << "five today already";

    // After midnight UTC the day counter starts again; the run counter keeps counting.
    now += kDay / 2;
    // Noon plus half a day is exactly 00:00:00 UTC on the 21st, which already belongs to the new
    // day and its own key.
    EXPECT_TRUE(ads()->isPlacementAdsValidForDayLimit());
    ads()->recordPlacementAdsForDayLimit();
    EXPECT_EQ(Utility::getIntDefaults("PLACEMENT_ADS_LOGGED_DATE_21_11_124"), 1);
    // The count was reset when the last run ended, and one ad has been recorded since.
    EXPECT_EQ(ads()->limits().placementAdsThisRun(), 1);
}

TEST_F(AdsLimitsTest, DaysToWaitCompareAtTheExactSecond) {
    ads()->applyLimitConfig(
        limits(R"("Type_1": "Placement Ads", "DaysWait_1": "3", "LimitSession_1": "9",
                  "LimitDay_1": "9", "Type_2": "Banner Ads", "DaysWait_2": "3",
                  "LimitSession_2": "0", "LimitDay_2": "0")"),
        4);
    // Waiting days are measured in seconds, not calendar dates: 3 days means 259200 seconds, so
    // 259199 is refused and 259200 is allowed.
    struct Case {
        double installedAgo;
        bool allowed;
    } cases[] = {{2 * kDay + 23 * 3600, false}, {3 * kDay - 1, false}, {3 * kDay, true}};
    for (const Case& c : cases) {
        installedAgo(c.installedAgo);
        EXPECT_EQ(ads()->isPlacementAdsValidForDayLimit(), c.allowed) << c.installedAgo;
        // The banner record has limits of 0 and is still allowed after the wait, so banners depend
        // on the waiting days alone.
        EXPECT_EQ(ads()->isBannerAdsValidForDayToShow(), c.allowed) << c.installedAgo;
    }
}

TEST_F(AdsLimitsTest, InstallTimeIsStoredOnFirstUseAndGarbageIsReplaced) {
    EXPECT_EQ(ads()->getconfigureGameInstallTime(), now);
    EXPECT_EQ(Utility::getstringDefaults(AdsLimits::kInstallTimeKey),
              std::to_string(static_cast<long long>(now)));
    now += 10;
    EXPECT_EQ(ads()->getconfigureGameInstallTime(), now - 10) << "kept once stored";
    // "12abc" shows that leading digits aren't enough. As `now` has moved on by 10 seconds,
    // getting `now` back proves that the text was replaced and not the old time kept.
    for (const char* garbage : {"soon", "0", "12abc"}) {
        Utility::setstringDefaults(AdsLimits::kInstallTimeKey, garbage);
        EXPECT_EQ(ads()->getconfigureGameInstallTime(), now) << garbage;
    }
}

TEST_F(AdsLimitsTest, RecordsByTypeAndMissingRecordsAllowNothing) {
    EXPECT_FALSE(ads()->isPlacementAdsValidForDayLimit());
    EXPECT_FALSE(ads()->isRewardedVideoValidForDayLimit());
    EXPECT_FALSE(ads()->isBannerAdsValidForDayToShow());

    // The later "Placement Ads" record wins; the rewarded video has no waiting days.
    ads()->applyLimitConfig(
        limits(R"("Type_1": "Placement Ads", "DaysWait_1": "0", "LimitSession_1": "5",
                  "LimitDay_1": "5", "Type_2": "Placement Ads", "DaysWait_2": "0",
                  "LimitSession_2": "0", "LimitDay_2": "5", "Type_3": "Rewarded Video",
                  "DaysWait_3": "30", "LimitSession_3": "1", "LimitDay_3": "many")"),
        4);
    EXPECT_EQ(ads()->limits().find("Placement Ads")->getLimitSession(), 0);
    // The later record's run limit of 0 refuses even the first ad, although five a day are
    // allowed.
    EXPECT_FALSE(ads()->isPlacementAdsValidForDayLimit());
    EXPECT_EQ(ads()->limits().find("Rewarded Video")->getLimitDay(), 0) << "not a number";
    EXPECT_FALSE(ads()->isRewardedVideoValidForDayLimit());

    ads()->applyLimitConfig(limits(R"("Type_1": "Rewarded Video", "DaysWait_1": "30",
                                      "LimitSession_1": "1", "LimitDay_1": "3")"),
                            4);
    // Installed this very second with 30 days in the record: a rewarded video is allowed all the
    // same.
    installedAgo(0);
    EXPECT_TRUE(ads()->isRewardedVideoValidForDayLimit());
    ads()->recordRewardedVideoForDayLimit();
    // One video fills the run limit of 1, while the day would allow 3.
    EXPECT_FALSE(ads()->isRewardedVideoValidForDayLimit());
    EXPECT_EQ(Utility::getIntDefaults("REWARDED_VIDEO_LOGGED_DATE_20_11_124"), 1);
}

}  // namespace
