/*
 * Looks ad networks up in the bridge contract's table; unknown networks count as having no banner.
 */
#include "CommonModule/Ads/AdNetworkCatalog.h"

const AdNetworkStatusKeys* AdNetworkCatalog::find(const std::string& network) {
    return BridgeContract::findAdNetwork(network);
}

bool AdNetworkCatalog::hasBanner(const std::string& network) {
    const AdNetworkStatusKeys* keys = find(network);
    return keys && keys->banner;
}
