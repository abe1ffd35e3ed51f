/*
 * Answers whether another ad of a kind may show, by comparing counters and elapsed time with the
 * limit records. parse() fills the records, the check methods only compare, and the matching
 * record methods must be called for each ad shown, or the limits are never reached. Run counts
 * live in memory, while day counts and the first-start time live in the persisted store. All times
 * come from one replaceable clock.
 */
#include "CommonModule/Ads/AdsLimits.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "Common/CommonModuleUtils.h"
#include "Common/JsonReader.h"
#include "Common/Utility.h"
#include "engine/storage/UserDefault.h"

AdsLimits::AdsLimits() : _clock(&CommonModuleUtils::getCurrentTimeInSeconds) {}

void AdsLimits::setClock(std::function<double()> clock) {
    _clock = clock ? std::move(clock)
                   : std::function<double()>(&CommonModuleUtils::getCurrentTimeInSeconds);
}

void AdsLimits::parse(const JsonReader& table, int tableSize) {
    const int records = table.recordCount(tableSize);
    // Records are numbered from 1 in the table. Types that a new table does not mention keep their
    // earlier record.
    for (int i = 1; i <= records; ++i) {
        AdsLimitModel record;
        record.setAdLimitType(table.getRecordString("Type", i));
        record.setDaysWait(table.getRecordInt("DaysWait", i));
        record.setLimitSession(table.getRecordInt("LimitSession", i));
        record.setLimitDay(table.getRecordInt("LimitDay", i));
        _records[record.getAdLimitType()] = record;
    }
}

const AdsLimitModel* AdsLimits::find(const std::string& type) const {
    auto found = _records.find(type);
    return found == _records.end() ? nullptr : &found->second;
}

double AdsLimits::getconfigureGameInstallTime() {
    const std::string stored = Utility::getstringDefaults(kInstallTimeKey);
    if (!stored.empty()) {
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll(stored.c_str(), &end, 10);
        // The whole text must be one non-zero number: "1700000000" is accepted, while "17x", "0"
        // or an out-of-range value is replaced by the current time below.
        if (errno == 0 && end && *end == '\0' && value != 0)
            return static_cast<double>(value);
    }
    const double current = std::floor(now());
    Utility::setstringDefaults(kInstallTimeKey, std::to_string(static_cast<long long>(current)));
    engine::UserDefault::getInstance()->flush();
    return current;
}

// The first call may itself store the start time, and the wait counts from then. With DaysWait 2,
// it ends 172800 seconds later.
bool AdsLimits::waitedLongEnough(const AdsLimitModel& record) {
    return now() - getconfigureGameInstallTime() >= record.getDaysWait() * kSecondsPerDay;
}

std::string AdsLimits::todayKey(const char* prefix) const {
    return std::string(prefix) + CommonModuleUtils::getDateString(static_cast<std::time_t>(now()));
}

int AdsLimits::todayCount(const char* prefix) const {
    return Utility::getIntDefaults(todayKey(prefix).c_str());
}

// The date is part of the key, so a new day starts from a fresh key and nothing has to be reset.
void AdsLimits::countToday(const char* prefix) {
    const std::string key = todayKey(prefix);
    Utility::setIntDefaults(key.c_str(), Utility::getIntDefaults(key.c_str()) + 1);
    engine::UserDefault::getInstance()->flush();
}

bool AdsLimits::isPlacementAdsValidForDayLimit() {
    const AdsLimitModel* record = find(kPlacementAds);
    if (!record)
        return false;
    // Counts are compared before the ad is recorded: with LimitSession 3, a count of 2 still
    // allows the third ad, and a limit of 0 allows none.
    return _placementAdsThisRun < record->getLimitSession() && waitedLongEnough(*record) &&
           todayCount(kPlacementDayKeyPrefix) < record->getLimitDay();
}

void AdsLimits::recordPlacementAdsForDayLimit() {
    ++_placementAdsThisRun;
    countToday(kPlacementDayKeyPrefix);
}

// DaysWait is not consulted for rewarded videos; only the run and day counts apply.
bool AdsLimits::isRewardedVideoValidForDayLimit() {
    const AdsLimitModel* record = find(kRewardedVideo);
    if (!record)
        return false;
    return _rewardedVideosThisRun < record->getLimitSession() &&
           todayCount(kRewardedDayKeyPrefix) < record->getLimitDay();
}

void AdsLimits::recordRewardedVideoForDayLimit() {
    ++_rewardedVideosThisRun;
    countToday(kRewardedDayKeyPrefix);
}

// Banners have no counters, so their session and day limits play no part here.
bool AdsLimits::isBannerAdsValidForDayToShow() {
    const AdsLimitModel* record = find(kBannerAds);
    if (!record)
        return false;
    return waitedLongEnough(*record);
}

void AdsLimits::resetRunCounters() {
    _placementAdsThisRun = 0;
    _rewardedVideosThisRun = 0;
}
