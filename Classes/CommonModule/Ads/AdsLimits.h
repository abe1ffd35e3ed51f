// AdsLimits: decides whether one more ad of a kind may show, from the server's limit records,
// the counts of this run, the counts of the current UTC day in the persisted store, and the
// days since the game was first started.
//
// A check for a kind with no record loaded allows no ad: a children's game errs towards
// showing fewer ads.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "CommonModule/Ads/AdsLimitModel.h"

class JsonReader;

class AdsLimits {
  public:
    static constexpr const char* kPlacementAds = "Placement Ads";
    static constexpr const char* kRewardedVideo = "Rewarded Video";
    static constexpr const char* kBannerAds = "Banner Ads";
    static constexpr const char* kInstallTimeKey = "GAME_COMMON_INSTALL_TIME";
    static constexpr const char* kPlacementDayKeyPrefix = "PLACEMENT_ADS_LOGGED_DATE_";
    static constexpr const char* kRewardedDayKeyPrefix = "REWARDED_VIDEO_LOGGED_DATE_";
    static constexpr double kSecondsPerDay = 86400;

    AdsLimits();

    // Stores every record of the table under its type; a later record replaces an earlier one.
    void parse(const JsonReader& table, int tableSize);
    // The record of a type, or nullptr.
    const AdsLimitModel* find(const std::string& type) const;

    bool isPlacementAdsValidForDayLimit();
    void recordPlacementAdsForDayLimit();
    bool isRewardedVideoValidForDayLimit();
    void recordRewardedVideoForDayLimit();
    bool isBannerAdsValidForDayToShow();
    // The stored first-start time; stores the current time when none (or garbage) is stored.
    double getconfigureGameInstallTime();
    // A new run for the per-run limits.
    void resetRunCounters();

    int placementAdsThisRun() const { return _placementAdsThisRun; }
    int rewardedVideosThisRun() const { return _rewardedVideosThisRun; }

    // The clock in seconds since 1970; the current time unless a test sets one.
    void setClock(std::function<double()> clock);
    double now() const { return _clock(); }

  private:
    bool waitedLongEnough(const AdsLimitModel& record);
    std::string todayKey(const char* prefix) const;
    int todayCount(const char* prefix) const;
    void countToday(const char* prefix);

    std::map<std::string, AdsLimitModel> _records;
    int _placementAdsThisRun = 0;
    int _rewardedVideosThisRun = 0;
    std::function<double()> _clock;
};
