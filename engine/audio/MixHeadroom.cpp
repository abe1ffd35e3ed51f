/*
 * Stateless arithmetic for measuring sample peaks and deriving one shared volume factor.
 */
#include "engine/audio/MixHeadroom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine::MixHeadroom {

float scaleFor(const std::vector<float>& levels) {
    float sum = 0;
    for (float level : levels) {
        if (std::isfinite(level) && level > 0)
            sum += level;
    }
    // Levels 0.9 and 1.0 sum to 1.9, giving 0.5; an empty list gives 1.
    return sum > kCeiling ? kCeiling / sum : 1.0f;
}

float peakOfSigned16(const std::uint8_t* bytes, std::size_t length) {
    int peak = 0;
    // Null bytes give 0, and an odd last byte is ignored.
    for (std::size_t i = 0; bytes && i + 1 < length; i += 2) {
        std::int16_t sample = 0;
        std::memcpy(&sample, bytes + i, sizeof sample);
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    // A sample of -32768 would otherwise give just over 1.
    return std::min(1.0f, static_cast<float>(peak) / 32767.0f);
}

}  // namespace engine::MixHeadroom
