// RandomHelper: one shared, seedable generator, so a --seed makes a run repeatable.
#pragma once

#include <cstdint>
#include <random>

namespace engine {

class RandomHelper {
  public:
    static void seed(uint64_t value);
    static std::mt19937& engine();
    // Inclusive bounds.
    static int randomInt(int min, int max);
    static float randomReal(float min, float max);
    // In [0, 1).
    static float random01();
};

}  // namespace engine
