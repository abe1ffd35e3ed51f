// AdNetworkModels: one active ad network in one of the three network lists (interstitial,
// video, banner), with the platform side's latest cache report for that list's ad type.
#pragma once

#include <string>

struct AdNetworkModels {
    std::string name = "NOT_SPECIFIED";  // lower case
    int priority = 0;                    // smaller is tried earlier
    bool cached = false;
    // Banner list only.
    float bannerWidth = 0;
    float bannerHeight = 0;
};
