#include "CommonModule/Ads/AdNetworkCatalog.h"

#include <iterator>

namespace {

const AdNetworkStatusKeys kNetworks[] = {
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

}  // namespace

const AdNetworkStatusKeys* AdNetworkCatalog::find(const std::string& network) {
    for (const auto& entry : kNetworks) {
        if (network == entry.network)
            return &entry;
    }
    return nullptr;
}

bool AdNetworkCatalog::hasBanner(const std::string& network) {
    const AdNetworkStatusKeys* keys = find(network);
    return keys && keys->banner;
}
