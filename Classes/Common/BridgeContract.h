// BridgeContract: every name the game and the platform side agree on: receiver groups, messages,
// callbacks, payload keys, platform classes and the ad networks' cache-status keys. The game's
// senders, the desktop platform side, the JNI side and the generated Java constants all read
// these tables, so a renamed message cannot drift between them.
#pragma once

#include <string_view>

namespace BridgeContract {

// Receiver groups of the platform side.
inline constexpr const char* kGameGroup = "ndk-receiver-game";
inline constexpr const char* kAdsGroup = "ndk-receiver-ads-module";
inline constexpr const char* kInstallationGroup = "ndk-receiver-insDetection-module";

// Groups the native side registers its callbacks under (the delivery does not compare them).
inline constexpr const char* kGameCallbackGroup = "ndk-receiver-game";
inline constexpr const char* kAdsCallbackGroup = "AdsSelector";
inline constexpr const char* kInstallationCallbackGroup = "CheckGameInstalled";

// Messages to the platform side.
inline constexpr const char* kRemoveSplashScreen = "removeSplashScreen";
inline constexpr const char* kGetGameLoadStartTime = "getGameLoadStartTime";
inline constexpr const char* kInitSDKs = "initSDKs";
inline constexpr const char* kShowVideoAd = "showVideoAd";
inline constexpr const char* kShowInterstitialAd = "showInterstitialAd";
inline constexpr const char* kShowBannerAd = "showBannerAd";
inline constexpr const char* kHideBannerAd = "hideBannerAd";
inline constexpr const char* kUpdateAdsCacheStatus = "updateAdsCacheStatus";
inline constexpr const char* kWriteReview = "writeReview";
inline constexpr const char* kShare = "share";
inline constexpr const char* kIsGameInstalled = "isGameInstalled";
inline constexpr const char* kLaunchApp = "launchApp";

// Callbacks from the platform side.
inline constexpr const char* kGameLoadStartTimeCallback = "getGameLoadStartTime";
inline constexpr const char* kSetAdsCacheStatus = "setAdsCacheStatus";
inline constexpr const char* kAdStartedCallback = "adStartedCallback";
inline constexpr const char* kAdClosedCallback = "adClosedCallback";
inline constexpr const char* kAdFailedCallback = "adFailedCallback";
inline constexpr const char* kIsGameInstalledStatus = "isGameInstalledStatus";

// Payload keys, in messages and callbacks alike.
inline constexpr const char* kGameLoadStartTimeKey = "gameLoadStartTime";
inline constexpr const char* kActiveNetworksKey = "activeNetworks";
inline constexpr const char* kNetworkKey = "network";
inline constexpr const char* kRefreshBannerKey = "refreshBanner";
inline constexpr const char* kAdTypeKey = "adType";
inline constexpr const char* kGiveRewardKey = "giveReward";
inline constexpr const char* kNetworkNameKey = "networkName";
inline constexpr const char* kFailEventKey = "failEvent";
inline constexpr const char* kCachedKey = "cached";
inline constexpr const char* kWidthKey = "width";
inline constexpr const char* kHeightKey = "height";
inline constexpr const char* kShareKey = "share";
inline constexpr const char* kPackageNameKey = "packageName";
inline constexpr const char* kIsInstalledKey = "isInstalled";

// Platform classes called directly; only the last component of each path is fixed.
inline constexpr const char* kCommonModuleUtilsClass = "com/tandorix/common/CommonModuleUtils";
inline constexpr const char* kModuleAdsClass = "com/tandorix/common/ModuleAds";
inline constexpr const char* kModuleInstallationDetectionClass =
    "com/tandorix/common/ModuleInstallationDetection";
inline constexpr const char* kInitializeMethod = "initialize";
inline constexpr const char* kIsConnectedToInternetMethod = "isConnectedToInternet";
inline constexpr const char* kVoidSignature = "()V";
inline constexpr const char* kBooleanSignature = "()Z";

struct Message {
    const char* group;
    const char* name;
};

// Every message the game sends, with the group it goes to.
inline constexpr Message kMessages[] = {
    {kGameGroup, kRemoveSplashScreen},
    {kGameGroup, kGetGameLoadStartTime},
    {kAdsGroup, kInitSDKs},
    {kAdsGroup, kShowVideoAd},
    {kAdsGroup, kShowInterstitialAd},
    {kAdsGroup, kShowBannerAd},
    {kAdsGroup, kHideBannerAd},
    {kAdsGroup, kUpdateAdsCacheStatus},
    {kAdsGroup, kWriteReview},
    {kAdsGroup, kShare},
    {kInstallationGroup, kIsGameInstalled},
    {kInstallationGroup, kLaunchApp},
};

// Every callback the game registers, with its registration group.
inline constexpr Message kCallbacks[] = {
    {kGameCallbackGroup, kGameLoadStartTimeCallback},
    {kAdsCallbackGroup, kSetAdsCacheStatus},
    {kAdsCallbackGroup, kAdStartedCallback},
    {kAdsCallbackGroup, kAdClosedCallback},
    {kAdsCallbackGroup, kAdFailedCallback},
    {kInstallationCallbackGroup, kIsGameInstalledStatus},
};

inline constexpr const char* kPayloadKeys[] = {
    kGameLoadStartTimeKey,
    kActiveNetworksKey,
    kNetworkKey,
    kRefreshBannerKey,
    kAdTypeKey,
    kGiveRewardKey,
    kNetworkNameKey,
    kFailEventKey,
    kCachedKey,
    kWidthKey,
    kHeightKey,
    kShareKey,
    kPackageNameKey,
    kIsInstalledKey,
};

// The group a message goes to, or nullptr when the game sends no message of that name.
constexpr const char* groupOf(std::string_view message) {
    for (const Message& entry : kMessages) {
        if (message == entry.name)
            return entry.group;
    }
    return nullptr;
}

// The keys under which the platform side reports an ad network's cache status per ad type.
struct AdNetworkStatusKeys {
    const char* network;       // lower case, as the configuration names it
    const char* interstitial;  // never null
    const char* video;         // null when the network has no video
    const char* banner;        // null when the network has no banner
};

inline constexpr AdNetworkStatusKeys kAdNetworks[] = {
    {"admob", "AdMobInterstitial", "AdMobVideo", "AdMobBanner"},
    {"applovin", "AppLovinInterstitial", "AppLovinVideo", "AppLovinBanner"},
    {"facebookad", "FacebookAdInterstitial", "FacebookAdVideo", "FacebookAdBanner"},
    {"mopub", "MopubInterstitial", "MopubVideo", "MopubBanner"},
    {"unityads", "UnityAdsInterstitial", "UnityAdsVideo", "UnityAdsBanner"},
    {"startappad", "StartAppADInterstitial", "StartAppADVideo", "StartAppADBanner"},
    {"adcolony", "AdColonyInterstitial", "AdColonyVideo", nullptr},
    {"chartboost", "ChartboostInterstitial", "ChartboostVideo", nullptr},
    {"fyber", "FyberInterstitial", "FyberVideo", nullptr},
    {"ironsource", "IronSourceInterstitial", "IronSourceVideo", nullptr},
    {"vungle", "VungleInterstitial", "VungleVideo", nullptr},
    {"nativex", "NativeXInterstitial", nullptr, nullptr},
};

// The status keys of that lower-case network name, or nullptr for an unknown network.
constexpr const AdNetworkStatusKeys* findAdNetwork(std::string_view network) {
    for (const AdNetworkStatusKeys& entry : kAdNetworks) {
        if (network == entry.network)
            return &entry;
    }
    return nullptr;
}

}  // namespace BridgeContract
