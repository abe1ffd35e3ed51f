// AdsModuleSimulator: the desktop stand-in for the ad SDKs behind the ads receiver group.
// Networks, fill per ad type and banner sizes come from the settings; it reports cache status,
// shows a requested ad as a card above the running scene and reports started, closed and
// failed as the SDKs would, always at a later frame. It is as strict as the SDKs: nothing
// shows before "initSDKs" or for a network that message did not start, a hide names the
// banner it hides, and a banner asked for while one is up is answered with a failure.
#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Value.h"
#include "platform/desktop/AdCard.h"
#include "platform/desktop/DesktopSettings.h"

class CallbackQueue;

class AdsModuleSimulator {
  public:
    // Ad types as the game numbers them.
    enum AdType : int { kVideo = 0, kInterstitial = 1, kBanner = 2 };
    // Failure codes this simulator reports in "failEvent".
    enum FailEvent : int {
        kNoFill = 1,
        kShowFailed = 2,
        kAlreadyShowing = 3,
        kNotInitialized = 4,  // a show before "initSDKs", or for a network it did not name
    };

    AdsModuleSimulator(const DesktopSettings& settings, CallbackQueue& callbacks);
    ~AdsModuleSimulator();

    // "initialize" of the module class (instance method).
    void initialize() { m_initialized = true; }
    bool isInitialized() const { return m_initialized; }
    void handle(const std::string& method, const engine::ValueMap& parameters);

    // The "setAdsCacheStatus" dictionary for the current fill.
    engine::ValueMap cacheStatus() const;
    bool isCached(const std::string& network, AdType type) const;
    // Whether "initSDKs" has started the network (every configured one for an empty list).
    bool isActive(const std::string& network) const;
    bool areSdksStarted() const { return m_sdksStarted; }
    // The card on screen, or nullptr.
    AdCard* getCard() const { return m_card.get(); }
    AdCard* getBanner() const { return m_banner.get(); }
    // Advances the cards' countdowns and keeps them above the running scene; every frame.
    void tick(float delta);

  private:
    struct NetworkState {
        SimulatedAdNetwork settings;
        bool cached[3] = {false, false, false};
    };
    void startSdks(const engine::ValueMap& parameters);
    void reportCacheStatus(double delay);
    void showFullScreen(AdType type, const std::string& network);
    void showBanner(const std::string& network);
    void hideBanner(const std::string& network, bool refresh);
    void fail(AdType type, int failEvent, double delay);
    void cardClosed(AdType type, const std::string& network);
    void refill(const std::string& network, AdType type);
    void keepAboveScene(AdCard* card);
    NetworkState* find(const std::string& network);
    const NetworkState* find(const std::string& network) const;

    const DesktopSettings& m_settings;
    CallbackQueue& m_callbacks;
    std::map<std::string, NetworkState> m_networks;
    engine::RefPtr<AdCard> m_card;
    engine::RefPtr<AdCard> m_banner;
    bool m_initialized = false;
    bool m_sdksStarted = false;
    std::set<std::string> m_activeNetworks;
    bool m_bannerPending = false;  // asked for, its card not yet up
};
