// AdNetworkLists: the active ad networks in the order they are tried, one list per ad type,
// filled from the network configuration and kept up to date by the platform's cache reports.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "CommonModule/Ads/AdNetworkModels.h"
#include "engine/base/Value.h"

class JsonReader;

class AdNetworkLists {
  public:
    // Empties the three lists; the set of active names is kept, it only ever grows.
    void clear();
    // Appends every record with a non-zero "android_%d" priority to the lists (banner only
    // for banner-capable networks), then sorts each list by ascending priority.
    void fill(const JsonReader& table, int tableSize);
    // A "setAdsCacheStatus" report. Known networks take their flag (and banner size) from
    // it, a missing key reading as not cached; unknown networks keep theirs.
    void applyCacheStatus(const engine::ValueMap& report);

    // The first cached record of a list, or nullptr.
    AdNetworkModels* firstCachedInterstitial();
    AdNetworkModels* firstCachedVideo();
    AdNetworkModels* firstCachedBanner();
    // The first cached banner whose width and height are both positive, or nullptr.
    AdNetworkModels* firstShowableBanner();

    const std::vector<AdNetworkModels>& interstitials() const { return _interstitials; }
    const std::vector<AdNetworkModels>& videos() const { return _videos; }
    const std::vector<AdNetworkModels>& banners() const { return _banners; }
    // Lower-case names, unique, ascending byte order.
    const std::set<std::string>& activeNetworkNames() const { return _names; }

  private:
    std::vector<AdNetworkModels> _interstitials;
    std::vector<AdNetworkModels> _videos;
    std::vector<AdNetworkModels> _banners;
    std::set<std::string> _names;
};
