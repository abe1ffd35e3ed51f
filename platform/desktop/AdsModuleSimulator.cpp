/*
 * Plays the part of the ad networks: it takes the game's ad messages, keeps a cached flag per
 * network and ad type, and answers through the callback queue. handle() picks the action; a show
 * request passes a chain of checks, then a delayed task creates an AdCard and reports the start.
 * Closing a full-screen card leads to cardClosed(), which reports it and schedules a refill.
 * tick() has to be called each frame to run the countdown and move cards to a new scene. The
 * queued tasks capture this object, so the queue must not run them after it is destroyed.
 */
#include "platform/desktop/AdsModuleSimulator.h"

#include "Common/BridgeContract.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/scene/Scene.h"
#include "platform/desktop/CallbackQueue.h"

namespace {

using BridgeContract::AdNetworkStatusKeys;

const AdNetworkStatusKeys* keysFor(const std::string& network) {
    return BridgeContract::findAdNetwork(network);
}

// Above everything the game puts on its scenes, popups included.
constexpr int kCardZOrder = 1 << 29;

// A missing key reads as an empty string, so handle() can ask for the network of any message,
// including those that carry none.
std::string stringOf(const engine::ValueMap& map, const char* key) {
    auto found = map.find(key);
    return found == map.end() ? "" : found->second.asString();
}

}  // namespace

AdsModuleSimulator::AdsModuleSimulator(const DesktopSettings& settings, CallbackQueue& callbacks)
    : m_settings(settings), m_callbacks(callbacks) {
    for (const SimulatedAdNetwork& network : settings.networks) {
        NetworkState state;
        state.settings = network;
        const AdNetworkStatusKeys* keys = keysFor(network.name);
        // A type starts out cached only if the settings give it fill and the bridge contract has a
        // status key for it. Without a key the game could not be told about the ad. Refills follow
        // a slot that was used up, so a type that starts without a key stays empty.
        state.cached[kVideo] = network.videoFill && keys && keys->video;
        state.cached[kInterstitial] = network.interstitialFill && keys && keys->interstitial;
        state.cached[kBanner] = network.bannerFill && keys && keys->banner;
        // Keyed by name: if the settings list a name twice, the later entry replaces the earlier
        // one.
        m_networks[network.name] = state;
    }
}

// Takes the cards out of the scene, which would otherwise keep them on screen through its own
// references. No closed callback is sent, since the cards' close handlers don't run here.
AdsModuleSimulator::~AdsModuleSimulator() {
    for (AdCard* card : {m_card.get(), m_banner.get()}) {
        if (card)
            card->removeFromParent();
    }
}

AdsModuleSimulator::NetworkState* AdsModuleSimulator::find(const std::string& network) {
    auto found = m_networks.find(network);
    return found == m_networks.end() ? nullptr : &found->second;
}

const AdsModuleSimulator::NetworkState* AdsModuleSimulator::find(const std::string& network) const {
    auto found = m_networks.find(network);
    return found == m_networks.end() ? nullptr : &found->second;
}

// Tells the bare fill, whether or not the network has been started; cacheStatus() and the show
// methods combine it with isActive().
bool AdsModuleSimulator::isCached(const std::string& network, AdType type) const {
    const NetworkState* state = find(network);
    return state && state->cached[type];
}

bool AdsModuleSimulator::isActive(const std::string& network) const {
    // An empty list starts every network the app was built with: the game sends one on a
    // first run, before it has read which networks it uses.
    return m_sdksStarted && find(network) &&
           (m_activeNetworks.empty() || m_activeNetworks.count(network) > 0);
}

void AdsModuleSimulator::startSdks(const engine::ValueMap& parameters) {
    m_sdksStarted = true;
    auto names = parameters.find(BridgeContract::kActiveNetworksKey);
    // A missing or wrongly typed list adds no names, yet the SDKs still count as started. If no
    // names have been given before, isActive() then accepts each configured network.
    if (names != parameters.end() && names->second.getType() == engine::Value::Type::VECTOR) {
        // SDKs, once started, stay started: a later list adds to the earlier ones.
        for (const engine::Value& name : names->second.asValueVector())
            m_activeNetworks.insert(name.asString());
    }
    reportCacheStatus(m_settings.cacheReportDelay);
}

engine::ValueMap AdsModuleSimulator::cacheStatus() const {
    engine::ValueMap status;
    for (const auto& [name, state] : m_networks) {
        const AdNetworkStatusKeys* keys = keysFor(name);
        if (!keys)
            continue;
        // A network that has not been started has nothing loaded.
        const bool active = isActive(name);
        // A null key means the contract has no such ad type for this network, and the report
        // leaves it out instead of saying false.
        if (keys->interstitial)
            status[keys->interstitial] = engine::Value(active && state.cached[kInterstitial]);
        if (keys->video)
            status[keys->video] = engine::Value(active && state.cached[kVideo]);
        // Banners report a nested dictionary, because the game needs their size too. The size is
        // filled in even when nothing is cached.
        if (keys->banner) {
            engine::ValueMap banner;
            banner[BridgeContract::kCachedKey] = engine::Value(active && state.cached[kBanner]);
            banner[BridgeContract::kWidthKey] = engine::Value(state.settings.bannerWidth);
            banner[BridgeContract::kHeightKey] = engine::Value(state.settings.bannerHeight);
            status[keys->banner] = engine::Value(std::move(banner));
        }
    }
    return status;
}

void AdsModuleSimulator::reportCacheStatus(double delay) {
    // Taken when it is delivered, so the report shows the fill of that moment.
    m_callbacks.postTask(
        [this] { m_callbacks.post(BridgeContract::kSetAdsCacheStatus, cacheStatus(), 0); }, delay);
}

// Maps a bridge message to its action. An unknown method is ignored without a reply, and a hide
// without the refresh key counts as no refresh.
void AdsModuleSimulator::handle(const std::string& method, const engine::ValueMap& parameters) {
    const std::string network = stringOf(parameters, BridgeContract::kNetworkKey);
    if (method == BridgeContract::kInitSDKs) {
        startSdks(parameters);
    } else if (method == BridgeContract::kUpdateAdsCacheStatus) {
        reportCacheStatus(m_settings.cacheReportDelay);
    } else if (method == BridgeContract::kShowVideoAd) {
        showFullScreen(kVideo, network);
    } else if (method == BridgeContract::kShowInterstitialAd) {
        showFullScreen(kInterstitial, network);
    } else if (method == BridgeContract::kShowBannerAd) {
        showBanner(network);
    } else if (method == BridgeContract::kHideBannerAd) {
        auto refresh = parameters.find(BridgeContract::kRefreshBannerKey);
        hideBanner(network, refresh != parameters.end() && refresh->second.asBool());
    }
}

// Only sends the reply. The cached flags are left as they are, so callers that use up an ad must
// schedule the refill themselves.
void AdsModuleSimulator::fail(AdType type, int failEvent, double delay) {
    engine::ValueMap reply;
    reply[BridgeContract::kAdTypeKey] = engine::Value(static_cast<int>(type));
    reply[BridgeContract::kFailEventKey] = engine::Value(failEvent);
    m_callbacks.post(BridgeContract::kAdFailedCallback, std::move(reply), delay);
}

void AdsModuleSimulator::showFullScreen(AdType type, const std::string& network) {
    NetworkState* state = find(network);
    // The order of the checks sets which code the game sees: an ad that is both unstarted and
    // unfilled reports kNotInitialized, not kNoFill. isActive() also fails for a network that
    // isn't configured, so `state` is not null beyond this point.
    if (!isActive(network)) {
        engine::logWarning("AdsModuleSimulator: %s of \"%s\" refused: not started by initSDKs",
                           type == kVideo ? "video" : "interstitial", network.c_str());
        fail(type, kNotInitialized, m_settings.failureDelay);
        return;
    }
    if (m_card) {
        fail(type, kAlreadyShowing, m_settings.failureDelay);
        return;
    }
    if (!state || !state->cached[type]) {
        fail(type, kNoFill, m_settings.failureDelay);
        return;
    }
    // The ad is used up before the outcome is known, so a show that is set to fail also costs the
    // fill; refill() brings it back after the refill delay.
    state->cached[type] = false;
    if (state->settings.showFails) {
        fail(type, kShowFailed, m_settings.failureDelay);
        refill(network, type);
        return;
    }
    // The task runs frames later, when the message's strings are gone, so `network` is captured by
    // value.
    m_callbacks.postTask(
        [this, type, network] {
            AdCard* card =
                AdCard::create(type == kVideo ? AdCard::Kind::Video : AdCard::Kind::Interstitial,
                               network, m_settings.closeCountdown, engine::Size(),
                               [this, type, network] { cardClosed(type, network); });
            if (!card) {
                fail(type, kShowFailed, 0);
                return;
            }
            // create() hands out an autoreleased card, and this reference keeps it alive even if
            // there is no running scene to put it in. In that case tick() tries again on later
            // frames.
            m_card = card;
            keepAboveScene(card);
            engine::ValueMap started;
            started[BridgeContract::kAdTypeKey] = engine::Value(static_cast<int>(type));
            m_callbacks.post(BridgeContract::kAdStartedCallback, std::move(started), 0);
        },
        m_settings.startDelay);
}

// Runs from inside AdCard::close(), as the card's close handler. Releasing m_card here is possible
// because close() holds its own reference until the handler returns.
void AdsModuleSimulator::cardClosed(AdType type, const std::string& network) {
    if (m_card)
        m_card->removeFromParent();
    m_card = nullptr;
    engine::ValueMap closed;
    closed[BridgeContract::kAdTypeKey] = engine::Value(static_cast<int>(type));
    // A reward needs both a video and the setting; an interstitial reports false whatever the
    // setting says.
    closed[BridgeContract::kGiveRewardKey] = engine::Value(type == kVideo && m_settings.giveReward);
    closed[BridgeContract::kNetworkNameKey] = engine::Value(network);
    m_callbacks.post(BridgeContract::kAdClosedCallback, std::move(closed), 0);
    refill(network, type);
}

void AdsModuleSimulator::refill(const std::string& network, AdType type) {
    m_callbacks.postTask(
        [this, network, type] {
            // Looked up by name when the task runs, and the fill comes from this network's copy of
            // the settings made at construction. A type set to no fill therefore stays empty, and
            // the status is reported either way.
            NetworkState* state = find(network);
            if (!state)
                return;
            const bool fill = type == kVideo          ? state->settings.videoFill
                              : type == kInterstitial ? state->settings.interstitialFill
                                                      : state->settings.bannerFill;
            state->cached[type] = fill;
            m_callbacks.post(BridgeContract::kSetAdsCacheStatus, cacheStatus(), 0);
        },
        m_settings.refillDelay);
}

void AdsModuleSimulator::showBanner(const std::string& network) {
    NetworkState* state = find(network);
    if (!isActive(network)) {
        engine::logWarning("AdsModuleSimulator: banner of \"%s\" refused: not started by initSDKs",
                           network.c_str());
        fail(kBanner, kNotInitialized, m_settings.failureDelay);
        return;
    }
    // The pending flag covers the start delay, when the banner has been accepted but m_banner is
    // still null. Without it, a second request in that time would be accepted too.
    if (m_banner || m_bannerPending) {
        // One banner view at a time: the request is answered, late, as the SDKs do.
        fail(kBanner, kAlreadyShowing, m_settings.failureDelay);
        return;
    }
    if (!state || !state->cached[kBanner]) {
        fail(kBanner, kNoFill, m_settings.failureDelay);
        return;
    }
    // The cached flag is left set, unlike for full-screen ads, so a banner can be shown again
    // after a hide without waiting for a refill.
    const engine::Size size(state->settings.bannerWidth, state->settings.bannerHeight);
    m_bannerPending = true;
    m_callbacks.postTask(
        [this, network, size] {
            // The queue has no way to take a task back, so hideBanner() cancels by clearing the
            // flag and the task finds out here.
            if (!m_bannerPending)
                return;  // hidden before it came up
            m_bannerPending = false;
            // No countdown and no close handler: AdCard never counts a banner as closable, so its
            // end goes through hideBanner().
            AdCard* banner = AdCard::create(AdCard::Kind::Banner, network, 0, size, nullptr);
            if (!banner) {
                fail(kBanner, kShowFailed, 0);
                return;
            }
            m_banner = banner;
            keepAboveScene(banner);
            engine::ValueMap started;
            started[BridgeContract::kAdTypeKey] = engine::Value(static_cast<int>(kBanner));
            m_callbacks.post(BridgeContract::kAdStartedCallback, std::move(started), 0);
        },
        m_settings.startDelay);
}

void AdsModuleSimulator::hideBanner(const std::string& network, bool refresh) {
    // A banner cancelled here gets no closed callback, as its start was never reported.
    if (m_bannerPending && !m_banner)
        m_bannerPending = false;  // the hide overtakes a banner still on its way
    if (m_banner && m_banner->getNetwork() != network) {
        // Each SDK hides only its own banner view.
        engine::logWarning("AdsModuleSimulator: hideBannerAd names \"%s\", the banner is \"%s\"",
                           network.c_str(), m_banner->getNetwork().c_str());
    } else if (m_banner) {
        m_banner->removeFromParent();
        m_banner = nullptr;
        // Built here because AdCard::close() refuses banners. The reward is false, as it is for
        // interstitials.
        engine::ValueMap closed;
        closed[BridgeContract::kAdTypeKey] = engine::Value(static_cast<int>(kBanner));
        closed[BridgeContract::kGiveRewardKey] = engine::Value(false);
        closed[BridgeContract::kNetworkNameKey] = engine::Value(network);
        m_callbacks.post(BridgeContract::kAdClosedCallback, std::move(closed), 0);
    }
    // Applies on each path above, also when no banner was up or the name didn't match.
    if (refresh)
        reportCacheStatus(m_settings.cacheReportDelay);
}

// Also does the first placement: a new card has no parent, so it is added to the running scene by
// the same code that moves it later. Nothing happens while the card already sits in the running
// scene, which makes the call cheap enough for each frame.
void AdsModuleSimulator::keepAboveScene(AdCard* card) {
    if (!card || !engine::Director::ifRunning())
        return;
    engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    if (!running || card->getParent() == running)
        return;
    // The scene was replaced under the card: it moves to the new one.
    engine::RefPtr<AdCard> keep(card);
    card->removeFromParent();
    // A full-screen card covers the banner as an SDK's would.
    running->addChild(card,
                      card->getKind() == AdCard::Kind::Banner ? kCardZOrder - 1 : kCardZOrder);
}

// Must run each frame, as it is what lowers the countdown. Reaching zero doesn't close the card;
// that takes a click or a call to close(). Banners have no countdown and are just kept in the
// running scene.
void AdsModuleSimulator::tick(float delta) {
    if (m_card) {
        m_card->advance(delta);
        keepAboveScene(m_card.get());
    }
    if (m_banner)
        keepAboveScene(m_banner.get());
}
