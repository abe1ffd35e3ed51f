// DesktopSettings: how the desktop platform side behaves: the simulated ad networks (fill per
// ad type, banner sizes, timing), the installed packages it reports, the store pages it opens
// and the network state it answers. Read from a JSON file (--platform-config); every member is
// optional and falls back to the defaults below.
#pragma once

#include <string>
#include <vector>

struct SimulatedAdNetwork {
    std::string name;  // lower case, as the game names it ("admob")
    bool interstitialFill = true;
    bool videoFill = true;
    bool bannerFill = true;
    float bannerWidth = 640;
    float bannerHeight = 100;
    // A show request for this network fails (adFailedCallback) instead of showing a card.
    bool showFails = false;
};

struct DesktopSettings {
    std::vector<SimulatedAdNetwork> networks{{"admob"}, {"unityads"}};
    double cacheReportDelay = 0.5;  // seconds from initSDKs / updateAdsCacheStatus to the report
    double startDelay = 0.3;        // seconds from a show request to adStartedCallback
    double closeCountdown = 3.0;    // seconds before a shown card can be closed
    double failureDelay = 0.2;      // seconds from a failing show request to adFailedCallback
    double refillDelay = 2.0;       // seconds after a close until the network reports fill again
    bool giveReward = true;         // what a closed video reports
    std::vector<std::string> installedPackages;
    // Store page of a package: the prefix followed by the package identifier.
    std::string storePagePrefix = "https://play.google.com/store/apps/details?id=";
    std::string reviewUrl;  // this game's store page (the game's store setting)
    std::string serverUrl;  // the content server; a server on this machine counts as online
    bool offline = false;   // --offline: isConnectedToInternet answers false
    double processStartSeconds = 0;  // answer of "getGameLoadStartTime"

    // Members of `text` override the defaults; false with `error` naming the member on a
    // document that is not JSON or a member of the wrong kind.
    bool applyJson(const std::string& text, std::string& error);
    bool applyFile(const std::string& path, std::string& error);
};
