#include "engine/base/RandomHelper.h"

#include <cmath>
#include <utility>

namespace engine {

std::mt19937& RandomHelper::engine() {
    // Unseeded runs differ from each other; seed() makes a run repeatable.
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

void RandomHelper::seed(uint64_t value) {
    // Both halves feed the state so seeds differing only in the high bits differ.
    std::seed_seq sequence{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
    engine().seed(sequence);
}

int RandomHelper::randomInt(int min, int max) {
    if (min > max)
        std::swap(min, max);
    return std::uniform_int_distribution<int>(min, max)(engine());
}

float RandomHelper::randomReal(float min, float max) {
    if (min > max)
        std::swap(min, max);
    if (min == max)
        return min;
    return std::uniform_real_distribution<float>(min, max)(engine());
}

float RandomHelper::random01() {
    // The float distribution can round up to its upper bound; keep the promised half-open range.
    const float value = std::uniform_real_distribution<float>(0.0f, 1.0f)(engine());
    return value < 1.0f ? value : std::nextafter(1.0f, 0.0f);
}

}  // namespace engine
