// Fuzzes the ad network configuration and the ad limit configuration as the ads handler
// applies them, and the limit checks that read the result.
#include <cstdint>
#include <string>

#include "CommonModule/Ads/AdsHandler.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    fuzzsupport::Input input(data, size);
    const bool limits = input.takeByte() & 1;
    const int tableSize = input.takeTableSize();
    const std::string text(input.rest());
    AdsHandler* ads = AdsHandler::getInstance();
    if (limits)
        ads->applyLimitConfig(text, tableSize);
    else
        ads->applyNetworkConfig(text, tableSize);
    AdsHandler::destroyInstance();
    fuzzsupport::endFrame();
    return 0;
}
