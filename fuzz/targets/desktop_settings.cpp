// Fuzzes the desktop platform's settings file as --platform-config reads it, then shows an ad
// card with the countdown it sets. Checks that an accepted file leaves every number within its
// clamp and every network named in lower case.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/base/Ref.h"
#include "platform/desktop/AdCard.h"
#include "platform/desktop/DesktopSettings.h"

namespace {

// These two limits restate the clamps that applyFile is expected to keep. Raise a clamp there
// without raising it here and a valid file makes the target fail.
constexpr double kMaxSeconds = 3600;
constexpr float kMaxBannerPixels = 8192;

void checkClamped(const DesktopSettings& settings) {
    for (double seconds : {settings.cacheReportDelay, settings.startDelay, settings.closeCountdown,
                           settings.failureDelay, settings.refillDelay}) {
        // Written as a negated range so that NaN fails too: every comparison with NaN is false,
        // whereas seconds < 0 || seconds > kMaxSeconds would let it pass. Both ends are allowed,
        // so 0 and 3600 pass.
        if (!(seconds >= 0 && seconds <= kMaxSeconds))
            fuzzsupport::fail("desktop_settings: a delay of %g s was accepted", seconds);
    }
    for (const SimulatedAdNetwork& network : settings.networks) {
        if (network.name.empty())
            fuzzsupport::fail("desktop_settings: a network without a name was accepted");
        // Only ASCII capitals count; bytes of a UTF-8 letter outside ASCII pass unchecked.
        for (char c : network.name) {
            if (c >= 'A' && c <= 'Z')
                fuzzsupport::fail("desktop_settings: network '%s' kept upper case",
                                  network.name.c_str());
        }
        if (!(network.bannerWidth >= 0 && network.bannerWidth <= kMaxBannerPixels &&
              network.bannerHeight >= 0 && network.bannerHeight <= kMaxBannerPixels))
            fuzzsupport::fail("desktop_settings: a banner of %gx%g was accepted",
                              network.bannerWidth, network.bannerHeight);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    const std::string path = fuzzsupport::scratchFolder() + "platform-config.json";
    if (!fuzzsupport::writeFile(path, {reinterpret_cast<const char*>(data), size}))
        return 0;
    DesktopSettings settings;
    std::string error;
    // A refused file ends the run here, so the clamps are demanded only of accepted settings.
    if (!settings.applyFile(path, error))
        return 0;
    checkClamped(settings);
    // An accepted file may list no networks, so the first is read only when there is one.
    engine::RefPtr<AdCard> card(AdCard::create(
        AdCard::Kind::Video, settings.networks.empty() ? "" : settings.networks[0].name,
        settings.closeCountdown, engine::Size(), [] {}));
    if (card) {
        // Both times come from the file, so the step can fall short of the countdown or pass it.
        card->advance(settings.startDelay);
        (void)card->isClosable();
    }
    // Drops this function's reference before the frame ends, not at return.
    card = nullptr;
    fuzzsupport::endFrame();
    return 0;
}
