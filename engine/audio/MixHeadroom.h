// MixHeadroom: keeps effects that sound at the same time from adding up past full scale. SDL's
// mixer sums channels and clips the sum, so the only safe place to act is each channel's volume
// before mixing: when the peaks of the effects sounding together would pass the ceiling, all of
// them are turned down by one factor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::MixHeadroom {

// The loudest the mix may reach, 0.95 of full scale (about -0.4 dBFS): the margin covers the
// mixer's volume steps of 1/128.
constexpr float kCeiling = 0.95f;

// The factor that brings effects sounding together down to the ceiling: 1 when the sum of their
// levels (peak times volume, each 0..1) already fits, less when it does not.
float scaleFor(const std::vector<float>& levels);

// The largest absolute sample of signed 16-bit samples in native byte order, 0..1.
float peakOfSigned16(const std::uint8_t* bytes, std::size_t length);

}  // namespace engine::MixHeadroom
