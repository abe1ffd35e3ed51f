/*
 * Chooses a network for each ad request, tells the platform side over the bridge to show or hide
 * the ad, and passes the outcome on to the listeners. Requests go straight out, while started,
 * closed and failed replies are queued and handed over by a one-shot scheduler task, so listeners
 * are not called from inside a bridge callback or a show call. Cache reports skip that queue and
 * update the network lists directly, which the next request then reads. The shared instance must
 * have run init() for replies to arrive, and its destructor undoes those registrations.
 */
#include "CommonModule/Ads/AdsHandler.h"

#include "Common/BridgeContract.h"
#include "Common/CommonModuleUtils.h"
#include "Common/JsonReader.h"
#include "Common/NativeBridge.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Scheduler.h"

namespace {

AdsHandler* s_instance = nullptr;

// A payload that is not a dictionary becomes an empty one, so the handlers can look up keys
// without checking the type again.
engine::ValueMap payloadMap(const engine::Value& payload) {
    return payload.getType() == engine::Value::Type::MAP ? payload.asValueMap()
                                                         : engine::ValueMap{};
}

engine::Value member(const engine::ValueMap& map, const char* key) {
    auto found = map.find(key);
    return found == map.end() ? engine::Value() : found->second;
}

// The narrowing cast wraps a negative number: -1 becomes 4294967295 with a 32-bit unsigned, which
// equals none of the ad types.
unsigned memberUnsigned(const engine::ValueMap& map, const char* key) {
    return static_cast<unsigned>(member(map, key).asInt64());
}

}  // namespace

AdsHandler* AdsHandler::getInstance() {
    if (!s_instance) {
        // The pointer is set before init() runs, so a getInstance() call made during init() gets
        // this object and does not build a second one.
        s_instance = new AdsHandler();
        s_instance->init();
    }
    return s_instance;
}

AdsHandler* AdsHandler::existing() {
    return s_instance;
}

void AdsHandler::destroyInstance() {
    if (!s_instance)
        return;
    AdsHandler* instance = s_instance;
    // Cleared before the release, so existing() finds nothing during teardown, and the bridge
    // routes ignore replies even if another holder keeps the object alive.
    s_instance = nullptr;
    instance->release();
}

AdsHandler::~AdsHandler() {
    if (engine::Director::ifRunning()) {
        engine::Director* director = engine::Director::getInstance();
        // The SDK retry and the callback drain both capture this object, so neither may stay
        // scheduled once it is gone.
        director->getScheduler()->unscheduleAllForTarget(this);
        if (_sessionEndedListener)
            director->getEventDispatcher()->removeEventListener(_sessionEndedListener);
    }
    // Balances the retain() in init(), and is needed whether or not the director is still running.
    if (_sessionEndedListener)
        _sessionEndedListener->release();
    for (NativeBridge::RegistrationId id : _bridgeRegistrations)
        NativeBridge::unregisterCallback(id);
}

bool AdsHandler::init() {
    // Dropped by the destructor; until then a reply reaches only the current instance.
    AdsHandler* self = this;
    // Wraps a member function in the bridge's callback signature. The comparison with s_instance
    // drops replies for a handler that has been replaced or is being destroyed.
    auto route = [self](void (AdsHandler::*callback)(const engine::Value&)) {
        return [self, callback](engine::Node*, const engine::Value& reply) {
            if (s_instance == self)
                (self->*callback)(reply);
        };
    };
    _bridgeRegistrations.push_back(NativeBridge::registerCallback(
        kCallbackGroup, BridgeContract::kSetAdsCacheStatus, route(&AdsHandler::setAdsCacheStatus)));
    _bridgeRegistrations.push_back(NativeBridge::registerCallback(
        kCallbackGroup, BridgeContract::kAdStartedCallback, route(&AdsHandler::adStartedCallback)));
    _bridgeRegistrations.push_back(NativeBridge::registerCallback(
        kCallbackGroup, BridgeContract::kAdClosedCallback, route(&AdsHandler::adClosedCallback)));
    _bridgeRegistrations.push_back(NativeBridge::registerCallback(
        kCallbackGroup, BridgeContract::kAdFailedCallback, route(&AdsHandler::adFailedCallback)));
    // The game factory sends this when the app goes to the background: a new run of the app
    // for the per-run limits starts when it comes back.
    _sessionEndedListener =
        engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
            kSessionEndedEvent, [this](engine::EventCustom*) { onAdsLimitSessionEndedEvent(); });
    // Held by us too, so that removing it later is safe whoever else let it go.
    if (_sessionEndedListener)
        _sessionEndedListener->retain();
    return true;
}

void AdsHandler::intilizeAdsSDKs(float) {
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    // Cancels any earlier retry first, so repeated calls leave at most one timer, and a successful
    // attempt ends the retrying.
    scheduler->unschedule("intilizeAdsSDKs", this);
    if (!CommonModuleUtils::isConnectedToNetwork()) {
        // Although set to repeat, each run is cancelled by the attempt it starts: offline at 0 s
        // schedules a try at 5 s, which, if still offline, schedules another for 10 s.
        scheduler->schedule([this](float dt) { intilizeAdsSDKs(dt); }, this, kSdkRetrySeconds,
                            engine::kRepeatForever, 0, false, "intilizeAdsSDKs");
        return;
    }
    engine::ValueVector names;
    for (const std::string& name : _networks.activeNetworkNames())
        names.emplace_back(name);
    engine::ValueMap parameters;
    parameters[BridgeContract::kActiveNetworksKey] = engine::Value(std::move(names));
    sendToPlatform(BridgeContract::kInitSDKs, std::move(parameters));
}

void AdsHandler::applyNetworkConfig(const std::string& text, int tableSize) {
    // fill() appends, so without this a second configuration would list its networks again beside
    // the old records.
    _networks.clear();
    _networks.fill(JsonReader(text), tableSize);
}

void AdsHandler::applyLimitConfig(const std::string& text, int tableSize) {
    // Nothing is cleared first: a type that the new text leaves out keeps the record it had.
    _limits.parse(JsonReader(text), tableSize);
}

void AdsHandler::sendToPlatform(const std::string& method, engine::ValueMap parameters) {
    NativeBridge::sendMessage(method, engine::Value(std::move(parameters)), kReceiverGroup);
}

void AdsHandler::dispatchBackgroundTaskStarted() {
    // Static because listeners receive its address, which has to stay valid after this function
    // returns.
    static bool started = true;
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(kBackgroundTaskEvent,
                                                                               &started);
}

void AdsHandler::showVideoAd() {
    // Recorded before the availability check, so the last requested type also covers requests that
    // fail.
    _lastRequestedType = IAdListener::kVideo;
    // Being offline counts as having no video, even if a network is still marked as cached.
    AdNetworkModels* network =
        CommonModuleUtils::isConnectedToNetwork() ? _networks.firstCachedVideo() : nullptr;
    if (!network) {
        // The failure goes through the queue, so the caller gets no listener call before this
        // method returns.
        forceAdFail(IAdListener::kVideo);
        return;
    }
    engine::ValueMap parameters;
    parameters[BridgeContract::kNetworkKey] = engine::Value(network->name);
    // A video is used up by being shown; the platform reports when the next one is ready.
    network->cached = false;
    sendToPlatform(BridgeContract::kShowVideoAd, std::move(parameters));
    dispatchBackgroundTaskStarted();
}

void AdsHandler::showInterstitialAd() {
    _lastRequestedType = IAdListener::kInterstitial;
    // Same choice as for a video, but the chosen record's cached flag is left as it was.
    AdNetworkModels* network =
        CommonModuleUtils::isConnectedToNetwork() ? _networks.firstCachedInterstitial() : nullptr;
    if (!network) {
        forceAdFail(IAdListener::kInterstitial);
        return;
    }
    engine::ValueMap parameters;
    parameters[BridgeContract::kNetworkKey] = engine::Value(network->name);
    sendToPlatform(BridgeContract::kShowInterstitialAd, std::move(parameters));
    dispatchBackgroundTaskStarted();
}

engine::Size AdsHandler::showBannerAd() {
    // Unlike the other two requests, a banner neither checks the connection nor reports a failure:
    // the zero size is the caller's only sign that nothing was sent.
    AdNetworkModels* network = _networks.firstShowableBanner();
    if (!network)
        return {};
    const engine::Size size(network->bannerWidth, network->bannerHeight);
    // Kept for hideBannerAd(), which must name this network later; a further show request
    // overwrites it.
    _shownBannerNetwork = network->name;
    engine::ValueMap parameters;
    parameters[BridgeContract::kNetworkKey] = engine::Value(network->name);
    sendToPlatform(BridgeContract::kShowBannerAd, std::move(parameters));
    return size;
}

bool AdsHandler::hideBannerAd(bool refresh) {
    // The banner on screen is the one to hide: a status report may since have put another
    // network first among the cached banners, and the platform hides only the one it names.
    std::string name = _shownBannerNetwork;
    if (name.empty()) {
        // With no banner remembered, this takes a cached network whatever its size, so it can name
        // one that showBannerAd() would have passed over.
        AdNetworkModels* network = _networks.firstCachedBanner();
        if (!network)
            return false;
        name = network->name;
    }
    // Forgotten once the hide is sent, so a second hide in a row uses the fallback above.
    _shownBannerNetwork.clear();
    engine::ValueMap parameters;
    parameters[BridgeContract::kNetworkKey] = engine::Value(name);
    parameters[BridgeContract::kRefreshBannerKey] = engine::Value(refresh);
    sendToPlatform(BridgeContract::kHideBannerAd, std::move(parameters));
    return true;
}

void AdsHandler::updateAdsCacheStatus() {
    // Only asks: the lists stay as they are until a report reaches setAdsCacheStatus().
    NativeBridge::sendMessage(BridgeContract::kUpdateAdsCacheStatus, engine::Value::Null,
                              kReceiverGroup);
}

bool AdsHandler::isVideoAdFill() {
    // Looks at the cached flags alone, so it can be true while showVideoAd() still fails for want
    // of a connection.
    return _networks.firstCachedVideo() != nullptr;
}

bool AdsHandler::isInterstitialFill() {
    return _networks.firstCachedInterstitial() != nullptr;
}

bool AdsHandler::isBannerFill() {
    // The size is not checked: a cached banner of 0 by 0 counts here, yet showBannerAd() skips it.
    return _networks.firstCachedBanner() != nullptr;
}

std::string AdsHandler::getNameForAdType(ADS_TYPE type) {
    switch (type) {
        case IAdListener::kVideo:
            return "Video";
        case IAdListener::kInterstitial:
            return "Interstitial";
        // Also catches values outside the three types, so 7 reads as "Banner" too.
        default:
            return "Banner";
    }
}

void AdsHandler::forceAdFail(ADS_TYPE type) {
    // Built with the keys of a platform reply and sent through the same callback, so it takes its
    // place in the queue among real reports.
    engine::ValueMap payload;
    payload[BridgeContract::kAdTypeKey] = engine::Value(static_cast<int64_t>(type));
    payload[BridgeContract::kFailEventKey] = engine::Value(0);
    adFailedCallback(engine::Value(std::move(payload)));
}

void AdsHandler::setAdsCacheStatus(const engine::Value& report) {
    // Applied without waiting for the next frame. A payload that is not a dictionary counts as an
    // empty report, which marks the known networks as not cached.
    _networks.applyCacheStatus(payloadMap(report));
}

void AdsHandler::adStartedCallback(const engine::Value& payload) {
    deferToNextFrame(PendingCallback::Started, payload);
}

void AdsHandler::adClosedCallback(const engine::Value& payload) {
    deferToNextFrame(PendingCallback::Closed, payload);
}

void AdsHandler::adFailedCallback(const engine::Value& payload) {
    deferToNextFrame(PendingCallback::Failed, payload);
}

void AdsHandler::deferToNextFrame(PendingCallback::Kind kind, const engine::Value& payload) {
    // The payload is stored before the check for a scheduled drain, so three replies in one frame
    // make three entries but a single drain.
    _pendingCallbacks.push_back({kind, payloadMap(payload)});
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    if (scheduler->isScheduled(kCallbackDrainKey, this)) {
        return;
    }
    scheduler->schedule(
        [this](float) {
            // Unscheduling may free this closure: keep what is needed on the stack.
            AdsHandler* self = this;
            // Must come before the handling: a reply queued by a listener would otherwise find the
            // drain still scheduled, add none of its own and be left waiting.
            engine::Director::getInstance()->getScheduler()->unschedule(kCallbackDrainKey, self);
            self->handlePendingCallbacks();
        },
        this, 0, 0, 0, false, kCallbackDrainKey);
}

void AdsHandler::handlePendingCallbacks() {
    // Those the listeners cause meanwhile wait for the next frame.
    std::deque<PendingCallback> pending;
    // The swap empties the member queue, so listeners can add to it without invalidating the loop
    // below, which walks the local one.
    pending.swap(_pendingCallbacks);
    for (const PendingCallback& callback : pending) {
        switch (callback.kind) {
            case PendingCallback::Started:
                handleAdStarted(callback.payload);
                break;
            case PendingCallback::Closed:
                handleAdClosed(callback.payload);
                break;
            case PendingCallback::Failed:
                handleAdFailed(callback.payload);
                break;
        }
    }
}

void AdsHandler::handleAdStarted(const engine::ValueMap& payload) {
    // The type is passed on unchecked, so listeners can receive starts for banners or for values
    // outside the known types.
    const ADS_TYPE type = memberUnsigned(payload, BridgeContract::kAdTypeKey);
    for_each_listener([type](IAdListener* listener) { listener->onAdStarted(type); });
}

void AdsHandler::handleAdClosed(const engine::ValueMap& payload) {
    const ADS_TYPE type = memberUnsigned(payload, BridgeContract::kAdTypeKey);
    const bool giveReward = member(payload, BridgeContract::kGiveRewardKey).asBool();
    // Closings are reported just for videos and interstitials; a banner's (type 2) or an unknown
    // type's is dropped here.
    if (type != IAdListener::kVideo && type != IAdListener::kInterstitial)
        return;
    for_each_listener(
        [type, giveReward](IAdListener* listener) { listener->onAdClosed(type, giveReward); });
}

void AdsHandler::handleAdFailed(const engine::ValueMap& payload) {
    const ADS_TYPE type = memberUnsigned(payload, BridgeContract::kAdTypeKey);
    // Zero for failures raised by forceAdFail(); otherwise the platform's own number, passed on
    // for any ad type.
    const FAIL_SUBEVENTS failEvent = memberUnsigned(payload, BridgeContract::kFailEventKey);
    for_each_listener(
        [type, failEvent](IAdListener* listener) { listener->onAdFailed(type, failEvent); });
}
