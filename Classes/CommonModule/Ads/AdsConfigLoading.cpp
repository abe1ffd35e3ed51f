// AdsHandler's start-up and configuration loading.
#include "Common/CommonModuleUtils.h"
#include "Common/HttpDownloader.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModule/ModuleConfigLoader.h"

namespace {

// Passed to the shapes as a function pointer, so the size is looked up when the loader calls it
// and not frozen into the static shapes.
int adsTableSize() {
    return UpdateVersion::getInstance()->getTableSizes().adssize;
}

void applyNetworks(const std::string& body) {
    // A reply can arrive after destroyInstance(); calling getInstance() without this check would
    // build a new handler just to take it.
    if (AdsHandler::existing())
        AdsHandler::getInstance()->applyNetworkConfig(body, adsTableSize());
}

void applyLimits(const std::string& body) {
    if (AdsHandler::existing())
        AdsHandler::getInstance()->applyLimitConfig(body, adsTableSize());
}

// Names the record fields and the table size for this kind of text; server and local loading share
// it, so both are held to the same shape.
const ModuleConfigLoader::Shape& networkShape() {
    static const ModuleConfigLoader::Shape shape{{"network", "android"}, &adsTableSize};
    return shape;
}

// The limits are counted with the ads table size, as the server writes both.
const ModuleConfigLoader::Shape& limitShape() {
    static const ModuleConfigLoader::Shape shape{{"Type", "DaysWait", "LimitSession", "LimitDay"},
                                                 &adsTableSize};
    return shape;
}

}  // namespace

void AdsHandler::initializeAds() {
    if (!Utility::isAppInForeGround)
        return;
    CommonModuleUtils::setupPlatformModule(kPlatformClass, BridgeContract::kInitializeMethod,
                                           false);
    // Called directly for a first attempt without delay; when offline it schedules its own
    // retries, so start-up carries on here either way.
    intilizeAdsSDKs(0);
    if (CommonModuleUtils::isConnectedToNetwork()) {
        loadServerLimitConfig();
        loadServerConfig();
    } else {
        loadLocalConfig();
        loadLocalLimitConfig();
    }
}

void AdsHandler::loadServerConfig() {
    // One downloader serves both configurations and is made by whichever load runs first, which in
    // initializeAds() is the limits.
    if (!_downloader)
        _downloader = std::make_shared<HttpDownloader>(" ", " ", " ");
    ModuleConfigLoader::fetch(_downloader, "/zelparse/parseweb/ads.php", kNetworkConfigFile,
                              networkShape(), &applyNetworks);
}

void AdsHandler::loadLocalConfig() {
    // Ends in the same apply function as the server path, so the lists are rebuilt the same way
    // from either source.
    ModuleConfigLoader::loadLocal(kNetworkConfigFile, networkShape(), &applyNetworks);
}

void AdsHandler::loadServerLimitConfig() {
    if (!_downloader)
        _downloader = std::make_shared<HttpDownloader>(" ", " ", " ");
    ModuleConfigLoader::fetch(_downloader, "/zelparse/parseweb/adlimit.php", kLimitConfigFile,
                              limitShape(), &applyLimits);
}

void AdsHandler::loadLocalLimitConfig() {
    ModuleConfigLoader::loadLocal(kLimitConfigFile, limitShape(), &applyLimits);
}
