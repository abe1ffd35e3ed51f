/*
 * Builds three priority-ordered lists of ad networks from one configuration table and marks which
 * entries have an ad ready. fill adds the records, applyCacheStatus then sets their cached flags
 * and banner sizes from a platform report, and the lookups return the earliest ready entry. Call
 * clear before a refill, because fill appends; new entries start as not cached until the next
 * report.
 */
#include "CommonModule/Ads/AdNetworkLists.h"

#include <algorithm>

#include "Common/CommonModuleUtils.h"
#include "Common/JsonReader.h"
#include "CommonModule/Ads/AdNetworkCatalog.h"

namespace {

// Stable, so networks of equal priority keep their table order: A 3, B 1, C 3 becomes B, A, C.
void sortByPriority(std::vector<AdNetworkModels>& list) {
    std::stable_sort(
        list.begin(), list.end(),
        [](const AdNetworkModels& a, const AdNetworkModels& b) { return a.priority < b.priority; });
}

// The pointer leads into the vector itself, so clear or fill can invalidate it.
AdNetworkModels* firstCached(std::vector<AdNetworkModels>& list) {
    for (auto& record : list) {
        if (record.cached)
            return &record;
    }
    return nullptr;
}

bool reportedFlag(const engine::ValueMap& report, const char* key) {
    if (!key)
        return false;
    auto found = report.find(key);
    return found != report.end() && found->second.asBool();
}

}  // namespace

void AdNetworkLists::clear() {
    _interstitials.clear();
    _videos.clear();
    _banners.clear();
}

void AdNetworkLists::fill(const JsonReader& table, int tableSize) {
    const int records = table.recordCount(tableSize);
    for (int i = 1; i <= records; ++i) {
        const int priority = table.getRecordInt("android", i);
        if (priority == 0)
            continue;
        AdNetworkModels record;
        record.name = CommonModuleUtils::toLower(table.getRecordString("network", i));
        record.priority = priority;
        _names.insert(record.name);
        _interstitials.push_back(record);
        _videos.push_back(record);
        if (AdNetworkCatalog::hasBanner(record.name))
            _banners.push_back(record);
    }
    sortByPriority(_interstitials);
    sortByPriority(_videos);
    sortByPriority(_banners);
}

void AdNetworkLists::applyCacheStatus(const engine::ValueMap& report) {
    for (auto& record : _interstitials) {
        if (const AdNetworkStatusKeys* keys = AdNetworkCatalog::find(record.name))
            record.cached = reportedFlag(report, keys->interstitial);
    }
    for (auto& record : _videos) {
        if (const AdNetworkStatusKeys* keys = AdNetworkCatalog::find(record.name))
            record.cached = reportedFlag(report, keys->video);
    }
    for (auto& record : _banners) {
        const AdNetworkStatusKeys* keys = AdNetworkCatalog::find(record.name);
        // keys needs no null test here: fill admits to the banner list only names that hasBanner
        // accepted, which requires a known network with a banner key.
        auto found = report.find(keys->banner);
        if (found == report.end() || found->second.getType() != engine::Value::Type::MAP) {
            // Old sizes are wiped too, so a banner missing from the report cannot keep stale
            // dimensions.
            record.cached = false;
            record.bannerWidth = 0;
            record.bannerHeight = 0;
            continue;
        }
        const engine::ValueMap& banner = found->second.asValueMap();
        // An absent member becomes a default Value, so the end iterator is not dereferenced.
        auto value = [&banner](const char* key) {
            auto member = banner.find(key);
            return member == banner.end() ? engine::Value() : member->second;
        };
        record.cached = value(BridgeContract::kCachedKey).asBool();
        record.bannerWidth = value(BridgeContract::kWidthKey).asFloat();
        record.bannerHeight = value(BridgeContract::kHeightKey).asFloat();
    }
}

AdNetworkModels* AdNetworkLists::firstCachedInterstitial() {
    return firstCached(_interstitials);
}

AdNetworkModels* AdNetworkLists::firstCachedVideo() {
    return firstCached(_videos);
}

AdNetworkModels* AdNetworkLists::firstCachedBanner() {
    return firstCached(_banners);
}

// Unlike firstCachedBanner, passes over a cached banner that has no usable size yet.
AdNetworkModels* AdNetworkLists::firstShowableBanner() {
    for (auto& record : _banners) {
        if (record.cached && record.bannerWidth > 0 && record.bannerHeight > 0)
            return &record;
    }
    return nullptr;
}
