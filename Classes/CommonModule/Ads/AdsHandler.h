// AdsHandler: the game's front end to the ads that the platform side shows. It keeps which
// networks are active and which has an ad ready per ad type, asks the platform side to show
// videos, interstitials and banners, turns the platform's callbacks into listener calls on the
// next frame (each one, in the order they came), and holds the ad limits.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Common/BridgeContract.h"
#include "Common/NativeBridge.h"

#include "CommonModule/Ads/AdNetworkLists.h"
#include "CommonModule/Ads/AdsLimits.h"
#include "CommonModule/Ads/IAdListener.h"
#include "CommonModule/Ads/IListening.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/base/Value.h"

namespace engine {
class EventListenerCustom;
}
class HttpDownloader;

class AdsHandler : public engine::Ref, public IListening<IAdListener> {
  public:
    using ADS_TYPE = IAdListener::ADS_TYPE;
    using FAIL_SUBEVENTS = IAdListener::FAIL_SUBEVENTS;

    static constexpr const char* kReceiverGroup = BridgeContract::kAdsGroup;
    static constexpr const char* kCallbackGroup = BridgeContract::kAdsCallbackGroup;
    static constexpr const char* kPlatformClass = BridgeContract::kModuleAdsClass;
    static constexpr const char* kBackgroundTaskEvent = "MANAGED_BACKGROUND_TASK_STARTED";
    static constexpr const char* kSessionEndedEvent = "ADS_LIMIT_SESSION_ENDED";
    static constexpr const char* kNetworkConfigFile = "Ads.json";
    static constexpr const char* kLimitConfigFile = "AdLimit.json";
    static constexpr float kSdkRetrySeconds = 5.0f;

    // Created on first use, running init() once.
    static AdsHandler* getInstance();
    // The instance if one was made, without making one (replies landing after the game's
    // shutdown find none).
    static AdsHandler* existing();
    static void destroyInstance();

    // Registers the platform callbacks and the run-end event.
    bool init();

    // Start-up: the platform module, the SDKs, then the limit and network configurations from
    // the server when online, else from the cached or packaged files.
    void initializeAds();
    // Sends "initSDKs" with the active networks; offline, retries every 5 seconds.
    void intilizeAdsSDKs(float dt);

    void showVideoAd();
    void showInterstitialAd();
    // The size of the banner asked for; zero when no cached banner has a usable size.
    engine::Size showBannerAd();
    // Hides the banner that showBannerAd asked for, else names the first cached banner network;
    // false (and nothing sent) when there is neither.
    bool hideBannerAd(bool refresh);
    void updateAdsCacheStatus();

    bool isVideoAdFill();
    bool isInterstitialFill();
    bool isBannerFill();

    // Reports a failure of that type to the listeners on the next frame.
    void forceAdFail(ADS_TYPE type);
    static std::string getNameForAdType(ADS_TYPE type);

    // ---- limits ----
    bool isPlacementAdsValidForDayLimit() { return _limits.isPlacementAdsValidForDayLimit(); }
    void recordPlacementAdsForDayLimit() { _limits.recordPlacementAdsForDayLimit(); }
    bool isRewardedVideoValidForDayLimit() { return _limits.isRewardedVideoValidForDayLimit(); }
    void recordRewardedVideoForDayLimit() { _limits.recordRewardedVideoForDayLimit(); }
    bool isBannerAdsValidForDayToShow() { return _limits.isBannerAdsValidForDayToShow(); }
    double getconfigureGameInstallTime() { return _limits.getconfigureGameInstallTime(); }
    void onAdsLimitSessionEndedEvent() { _limits.resetRunCounters(); }
    AdsLimits& limits() { return _limits; }

    // ---- configuration ----
    // A network configuration text: the lists are emptied and refilled.
    void applyNetworkConfig(const std::string& text, int tableSize);
    // A limit configuration text: its records replace those of the same type.
    void applyLimitConfig(const std::string& text, int tableSize);
    AdNetworkLists& networks() { return _networks; }
    ADS_TYPE getLastRequestedType() const { return _lastRequestedType; }

    // ---- platform callbacks (payload: the reply dictionary) ----
    void setAdsCacheStatus(const engine::Value& report);
    void adStartedCallback(const engine::Value& payload);
    void adClosedCallback(const engine::Value& payload);
    void adFailedCallback(const engine::Value& payload);

  private:
    AdsHandler() = default;
    ~AdsHandler() override;

    void loadServerConfig();
    void loadLocalConfig();
    void loadServerLimitConfig();
    void loadLocalLimitConfig();

    void sendToPlatform(const std::string& method, engine::ValueMap parameters);
    void dispatchBackgroundTaskStarted();
    // A platform callback waiting for the next frame; every one is kept, in arrival order, so
    // a report of one ad type never hides another's.
    struct PendingCallback {
        enum Kind { Started, Closed, Failed };
        Kind kind;
        engine::ValueMap payload;
    };
    static constexpr const char* kCallbackDrainKey = "adCallbacks";
    void deferToNextFrame(PendingCallback::Kind kind, const engine::Value& payload);
    void handlePendingCallbacks();
    void handleAdStarted(const engine::ValueMap& payload);
    void handleAdClosed(const engine::ValueMap& payload);
    void handleAdFailed(const engine::ValueMap& payload);

    std::shared_ptr<HttpDownloader> _downloader;
    AdNetworkLists _networks;
    AdsLimits _limits;
    ADS_TYPE _lastRequestedType = 0;
    // The network whose banner was last asked to show and not hidden since; empty when none.
    std::string _shownBannerNetwork;
    std::deque<PendingCallback> _pendingCallbacks;
    engine::EventListenerCustom* _sessionEndedListener = nullptr;
    std::vector<NativeBridge::RegistrationId> _bridgeRegistrations;
};
