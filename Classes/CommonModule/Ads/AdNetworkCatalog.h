// AdNetworkCatalog: the ad networks the platform side knows, and the keys under which it
// reports their cache status per ad type.
#pragma once

#include <string>

struct AdNetworkStatusKeys {
    const char* network;
    const char* interstitial;  // never null for a known network
    const char* video;         // null when the network has no video
    const char* banner;        // null when the network has no banner
};

namespace AdNetworkCatalog {

// The known network of that lower-case name, or nullptr.
const AdNetworkStatusKeys* find(const std::string& network);
// Whether the network gets a banner list entry.
bool hasBanner(const std::string& network);

}  // namespace AdNetworkCatalog
