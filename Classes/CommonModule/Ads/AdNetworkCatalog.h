// AdNetworkCatalog: the ad networks the platform side knows, and the keys under which it
// reports their cache status per ad type (the table itself is in the bridge contract).
#pragma once

#include <string>

#include "Common/BridgeContract.h"

using AdNetworkStatusKeys = BridgeContract::AdNetworkStatusKeys;

namespace AdNetworkCatalog {

// The known network of that lower-case name, or nullptr.
const AdNetworkStatusKeys* find(const std::string& network);
// Whether the network gets a banner list entry.
bool hasBanner(const std::string& network);

}  // namespace AdNetworkCatalog
