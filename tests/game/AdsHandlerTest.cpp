/*
 * Drives the ad handler through a fake platform: network settings and bridge callbacks go in, and
 * the outgoing messages and listener calls are checked. Settings decide which networks exist and
 * in what order, and a cache report then marks which of them have an ad ready. Show and hide
 * requests pick a network from those two, so a test configures first, reports second and requests
 * last. Cache reports take effect as soon as they are delivered, while started, closed and failed
 * callbacks wait for the next step(). The handler is a singleton that some tests destroy and
 * create again.
 */
#include <gtest/gtest.h>

#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModuleFixture.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"

namespace {

using commontest::CommonModuleFixture;
using engine::Value;
using engine::ValueMap;

// Records every listener call as text.
struct RecordingListener : IAdListener {
    // One entry per call, in call order: a rewarded close of type 1 gives "closed 1 reward", and a
    // failure of type 0 with code 7 gives "failed 0 7". Comparing the whole vector therefore
    // checks order, arguments and the absence of extra calls together.
    std::vector<std::string> calls;
    void onAdStarted(ADS_TYPE type) override { calls.push_back("started " + std::to_string(type)); }
    void onAdClosed(ADS_TYPE type, bool reward) override {
        calls.push_back("closed " + std::to_string(type) + (reward ? " reward" : ""));
    }
    void onAdFailed(ADS_TYPE type, FAIL_SUBEVENTS code) override {
        calls.push_back("failed " + std::to_string(type) + " " + std::to_string(code));
    }
};

// Network configuration with two members per record ("android", "network").
const char* kNetworks = R"({
    "android_1": "3", "network_1": "AdMob",
    "android_2": "0", "network_2": "Vungle",
    "android_3": "1", "network_3": "unityads",
    "android_4": "x", "network_4": "applovin",
    "android_5": "2", "network_5": "nativex",
    "android_6": "4", "network_6": "SomeNewNetwork"
})";

std::vector<std::string> names(const std::vector<AdNetworkModels>& list) {
    std::vector<std::string> result;
    for (const auto& record : list)
        result.push_back(record.name);
    return result;
}

// A banner's report value is a map with its size, whereas videos and interstitials report a plain
// bool.
ValueMap banner(bool cached, float width, float height) {
    return ValueMap{{"cached", Value(cached)}, {"width", Value(width)}, {"height", Value(height)}};
}

struct AdsHandlerTest : CommonModuleFixture {
    // Fetched anew on each use, because tests destroy the instance and a stored pointer would then
    // dangle. The call also creates the handler when none exists.
    AdsHandler* ads() { return AdsHandler::getInstance(); }
    // The 2 is the number of members in each record of kNetworks.
    void configure() { ads()->applyNetworkConfig(kNetworks, 2); }
    // Delivers a complete cache state, not a change to the last one. No step() is needed before
    // reading the result.
    void report(const ValueMap& status) {
        NativeBridge::deliverCallback("setAdsCacheStatus", status);
    }
};

TEST_F(AdsHandlerTest, ConfigurationBuildsOrderedListsPerAdType) {
    configure();
    // The "android" number is the rank: unityads 1, nativex 2, admob 3, somenewnetwork 4. Vungle
    // with "0" and applovin with "x" have no usable rank and drop out. Names come back in lower
    // case, and a network the game has never heard of is still listed.
    const std::vector<std::string> all = {"unityads", "nativex", "admob", "somenewnetwork"};
    EXPECT_EQ(names(ads()->networks().interstitials()), all);
    EXPECT_EQ(names(ads()->networks().videos()), all);
    // Banners use a narrower list: nativex and somenewnetwork are active but do not appear here.
    EXPECT_EQ(names(ads()->networks().banners()), (std::vector<std::string>{"unityads", "admob"}));
    EXPECT_EQ(ads()->networks().activeNetworkNames(),
              (std::set<std::string>{"admob", "nativex", "somenewnetwork", "unityads"}));

    ads()->intilizeAdsSDKs(0);
    const auto init = platform.messages("initSDKs");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].receiverGroup, "ndk-receiver-ads-module");
    // The names travel in the alphabetical order of the active set, not by rank, so admob comes
    // first here although unityads ranks first.
    const auto& sentNames = init[0].parameters.at("activeNetworks").asValueVector();
    ASSERT_EQ(sentNames.size(), 4u);
    EXPECT_EQ(sentNames[0].asString(), "admob");

    EXPECT_EQ(AdsHandler::getNameForAdType(0), "Video");
    EXPECT_EQ(AdsHandler::getNameForAdType(1), "Interstitial");
    // A number that is neither 0 nor 1, such as 9, is named as a banner.
    EXPECT_EQ(AdsHandler::getNameForAdType(9), "Banner");

    // A new configuration replaces the lists; table size 0 reads no record at all.
    ads()->applyNetworkConfig(kNetworks, 0);
    EXPECT_TRUE(ads()->networks().interstitials().empty());
    // The active names outlast the emptied lists: the four from the first configuration are still
    // there.
    EXPECT_EQ(ads()->networks().activeNetworkNames().size(), 4u);
}

TEST_F(AdsHandlerTest, SdkStartWaitsForAConnection) {
    platform.connected = false;
    ads()->intilizeAdsSDKs(0);
    step(2);
    EXPECT_TRUE(platform.messages("initSDKs").empty());
    platform.connected = true;
    // The retry delay is in seconds and step() counts frames, hence the factor 60. The extra frame
    // carries the clock past the moment the retry is due.
    step(static_cast<int>(AdsHandler::kSdkRetrySeconds * 60) + 1);
    EXPECT_EQ(platform.messages("initSDKs").size(), 1u);
    step(6 * 60);
    EXPECT_EQ(platform.messages("initSDKs").size(), 1u) << "retries stop once sent";
}

TEST_F(AdsHandlerTest, CacheReportsAreKeptPerAdType) {
    configure();
    // Ranks decide the order of the lists, but these keys decide readiness. NativeXInterstitial
    // and NativeXVideo arrive together, and just the first has an effect.
    report({{"AdMobBanner", Value(banner(true, 320, 50))},
            {"UnityAdsVideo", Value(true)},
            {"NativeXInterstitial", Value(true)},
            {"NativeXVideo", Value(true)}});
    const auto& networks = ads()->networks();
    auto cachedNames = [](const std::vector<AdNetworkModels>& list) {
        std::vector<std::string> result;
        for (const auto& record : list)
            if (record.cached)
                result.push_back(record.name);
        return result;
    };
    EXPECT_EQ(cachedNames(networks.interstitials()), std::vector<std::string>{"nativex"});
    EXPECT_EQ(cachedNames(networks.videos()), std::vector<std::string>{"unityads"})
        << "nativex has no video key, so it is never cached for videos";
    EXPECT_EQ(cachedNames(networks.banners()), std::vector<std::string>{"admob"});
    // Index 1 is admob, since the banner list is unityads, admob.
    EXPECT_EQ(networks.banners()[1].bannerWidth, 320);
    EXPECT_TRUE(ads()->isInterstitialFill());
    EXPECT_TRUE(ads()->isVideoAdFill());
    EXPECT_TRUE(ads()->isBannerFill());

    // A later report without the keys clears them again.
    report({});
    EXPECT_FALSE(ads()->isInterstitialFill());
    EXPECT_FALSE(ads()->isVideoAdFill());
    EXPECT_FALSE(ads()->isBannerFill());
}

TEST_F(AdsHandlerTest, RequestsGoToTheFirstCachedNetwork) {
    configure();
    bool backgroundTask = false;
    director->getEventDispatcher()->addCustomEventListener(
        AdsHandler::kBackgroundTaskEvent, [&](engine::EventCustom* event) {
            // The event carries a pointer to a bool, so the value is copied out while the event is
            // being handled.
            backgroundTask = *static_cast<bool*>(event->getUserData());
        });
    // Two videos are ready, so the first request has to choose by rank: unityads (1) before admob
    // (3), although the report names admob first.
    report({{"AdMobVideo", Value(true)},
            {"UnityAdsVideo", Value(true)},
            {"AdMobInterstitial", Value(true)}});

    ads()->showVideoAd();
    ASSERT_EQ(platform.messages("showVideoAd").size(), 1u);
    EXPECT_EQ(platform.messages("showVideoAd")[0].parameters.at("network").asString(), "unityads");
    EXPECT_TRUE(backgroundTask);
    EXPECT_EQ(ads()->getLastRequestedType(), IAdListener::kVideo);
    ads()->showVideoAd();
    EXPECT_EQ(platform.messages("showVideoAd")[1].parameters.at("network").asString(), "admob")
        << "a requested video is used up until the next report";
    // Both reported videos have now been requested, so none is left to offer.
    EXPECT_FALSE(ads()->isVideoAdFill());

    ads()->showInterstitialAd();
    ads()->showInterstitialAd();
    EXPECT_EQ(platform.messages("showInterstitialAd").size(), 2u)
        << "an interstitial stays cached until the next report";
    EXPECT_EQ(ads()->getLastRequestedType(), IAdListener::kInterstitial);
}

TEST_F(AdsHandlerTest, BannersNeedAUsableSize) {
    configure();
    // With no banner on screen and none cached there is nothing to name, so the hide returns false
    // and sends no message.
    EXPECT_FALSE(ads()->hideBannerAd(false));
    EXPECT_TRUE(platform.messages("hideBannerAd").empty());
    EXPECT_EQ(ads()->showBannerAd().width, 0);

    // The higher ranked unityads banner is cached but has width 0, so showing passes over it and
    // takes admob at 320 x 50.
    report({{"UnityAdsBanner", Value(banner(true, 0, 50))},
            {"AdMobBanner", Value(banner(true, 320, 50))}});
    const engine::Size size = ads()->showBannerAd();
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(size.height, 50);
    EXPECT_EQ(platform.messages("showBannerAd").at(0).parameters.at("network").asString(), "admob");

    // The hide names the banner on screen, not the first cached one; with none on screen the
    // first cached is named.
    EXPECT_TRUE(ads()->hideBannerAd(true));
    EXPECT_TRUE(ads()->hideBannerAd(false));
    const auto hides = platform.messages("hideBannerAd");
    ASSERT_EQ(hides.size(), 2u);
    EXPECT_EQ(hides[0].parameters.at("network").asString(), "admob");
    EXPECT_TRUE(hides[0].parameters.at("refreshBanner").asBool());
    // Unlike showing, this fallback looks only at the cached flag, so unityads is named despite
    // its zero width.
    EXPECT_EQ(hides[1].parameters.at("network").asString(), "unityads");
}

TEST_F(AdsHandlerTest, CallbacksReachListenersOnTheNextFrame) {
    RecordingListener listener;
    ads()->registerListener(&listener);
    // The second registration of the same listener has no effect; otherwise each entry expected
    // below would appear twice.
    ads()->registerListener(&listener);
    NativeBridge::deliverCallback("adStartedCallback", {{"adType", Value(2)}});
    NativeBridge::deliverCallback("adClosedCallback",
                                  {{"adType", Value(2)}, {"giveReward", Value(true)}});
    NativeBridge::deliverCallback("adFailedCallback",
                                  {{"adType", Value(0)}, {"failEvent", Value(7)}});
    // Two reports of one kind before the frame: each is handled, in the order they came (a
    // banner's failure must not hide the video's that a placement waits for).
    NativeBridge::deliverCallback("adFailedCallback",
                                  {{"adType", Value(1)}, {"failEvent", Value(3)}});
    // Delivery only queues the callbacks. Listeners are called from the frame update, which step()
    // runs.
    EXPECT_TRUE(listener.calls.empty());
    step();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"started 2", "failed 0 7", "failed 1 3"}))
        << "a banner close reaches no listener";

    listener.calls.clear();
    NativeBridge::deliverCallback("adClosedCallback",
                                  {{"adType", Value(1)}, {"giveReward", Value(true)}});
    // Three frames still give a single entry, so a handled close is not repeated on later frames.
    step(3);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"closed 1 reward"});
}

TEST_F(AdsHandlerTest, RequestsWithoutAnAdFailOnTheNextFrame) {
    RecordingListener listener;
    ads()->registerListener(&listener);
    // A request that cannot be served still answers its listener, with code 0. The first half has
    // no network to ask; the second has a cached interstitial but no connection, so being cached
    // is not enough.
    ads()->applyNetworkConfig(kNetworks, 0);  // no networks at all
    ads()->showVideoAd();
    step();
    configure();
    report({{"AdMobInterstitial", Value(true)}});
    platform.connected = false;
    ads()->showInterstitialAd();
    step();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"failed 0 0", "failed 1 0"}));
    EXPECT_TRUE(platform.messages("showInterstitialAd").empty());
}

// The first listener removes itself and the one after it from inside its own callback. The walk
// has to survive a list that shrinks under it: it must skip the removed second listener and still
// reach the third.
TEST_F(AdsHandlerTest, ListenersMayUnregisterWhileBeingCalled) {
    struct SelfRemoving : RecordingListener {
        IAdListener* alsoRemove = nullptr;
        void onAdFailed(ADS_TYPE type, FAIL_SUBEVENTS code) override {
            RecordingListener::onAdFailed(type, code);
            AdsHandler::getInstance()->unregisterListener(this);
            if (alsoRemove)
                AdsHandler::getInstance()->unregisterListener(alsoRemove);
        }
    };
    SelfRemoving first;
    RecordingListener second;
    RecordingListener third;
    first.alsoRemove = &second;
    ads()->registerListener(&first);
    ads()->registerListener(&second);
    ads()->registerListener(&third);
    ads()->forceAdFail(IAdListener::kBanner);
    step();
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_TRUE(second.calls.empty()) << "removed during the walk, so not called";
    EXPECT_EQ(third.calls.size(), 1u);
    EXPECT_EQ(ads()->getListeners(), std::vector<IAdListener*>{&third});
}

TEST_F(AdsHandlerTest, CallbacksAfterTheHandlerIsGoneAreDropped) {
    RecordingListener listener;
    ads()->registerListener(&listener);
    // The listener was registered with the instance destroyed here, and the callback arriving
    // afterwards must neither reach it nor touch the freed handler.
    AdsHandler::destroyInstance();
    NativeBridge::deliverCallback("adFailedCallback", {{"adType", Value(0)}});
    step();
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(AdsHandlerTest, EveryStartLeavesNoBridgeCallbackBehind) {
    // The baseline must be taken with no handler alive. Otherwise its registrations would be part
    // of the count and the first ads() would add nothing.
    AdsHandler::destroyInstance();
    const std::size_t before = NativeBridge::registrationCount();
    for (int start = 0; start < 3; ++start) {
        ads();
        // Creating the handler registers four bridge callbacks and destroying it removes the same
        // four. Three rounds show that the count does not creep up with each start.
        EXPECT_EQ(NativeBridge::registrationCount(), before + 4);
        AdsHandler::destroyInstance();
        EXPECT_EQ(NativeBridge::registrationCount(), before);
    }
    // The current instance still gets its reports.
    configure();
    report({{"NativeXInterstitial", Value(true)}});
    EXPECT_TRUE(ads()->isInterstitialFill());
}

}  // namespace
