/*
 * Maps easing names to curves and back through one table, and evaluates a curve at a given
 * progress. An unknown name gives nullopt, while an enum value missing from the table is named
 * "linear". A new curve needs an entry in the table as well as a case in the switch.
 */
#include "engine/scenefile/Easing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

struct EasingEntry {
    Easing easing;
    const char* name;
};

constexpr EasingEntry kEasings[] = {
    {Easing::Linear, "linear"},       {Easing::Step, "step"},
    {Easing::QuadIn, "quadIn"},       {Easing::QuadOut, "quadOut"},
    {Easing::QuadInOut, "quadInOut"}, {Easing::CubicIn, "cubicIn"},
    {Easing::CubicOut, "cubicOut"},   {Easing::CubicInOut, "cubicInOut"},
    {Easing::SineInOut, "sineInOut"}, {Easing::BackOut, "backOut"},
};

}  // namespace

std::optional<Easing> easingFromName(const std::string& name) {
    for (const EasingEntry& entry : kEasings) {
        if (name == entry.name)
            return entry.easing;
    }
    return std::nullopt;
}

const char* easingName(Easing easing) {
    for (const EasingEntry& entry : kEasings) {
        if (entry.easing == easing)
            return entry.name;
    }
    return "linear";
}

float applyEasing(Easing easing, float t) {
    // Progress outside the range counts as the nearest end, so 1.2 gives the same result as 1.
    t = std::clamp(t, 0.0f, 1.0f);
    switch (easing) {
        case Easing::Linear:
            return t;
        case Easing::Step:
            return t >= 1 ? 1.0f : 0.0f;
        case Easing::QuadIn:
            return t * t;
        case Easing::QuadOut:
            return 1 - (1 - t) * (1 - t);
        case Easing::QuadInOut:
            return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Easing::CubicIn:
            return t * t * t;
        case Easing::CubicOut:
            return 1 - std::pow(1 - t, 3.0f);
        case Easing::CubicInOut:
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Easing::SineInOut:
            return -(std::cos(std::numbers::pi_v<float> * t) - 1) / 2;
        case Easing::BackOut: {
            constexpr float c1 = 1.70158f;
            constexpr float c3 = c1 + 1;
            // u runs from -1 to 0. At t = 0.5 the result is about 1.088, so the curve passes its
            // target before it settles at 1.
            const float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

}  // namespace engine
