// Easing curves of timeline key frames, by the names scene files use.
#pragma once

#include <optional>
#include <string>

namespace engine {

enum class Easing {
    Linear,
    Step,
    QuadIn,
    QuadOut,
    QuadInOut,
    CubicIn,
    CubicOut,
    CubicInOut,
    SineInOut,
    BackOut,
};

// nullopt for a name that is not one of the documented easings.
std::optional<Easing> easingFromName(const std::string& name);
const char* easingName(Easing easing);
// Progress f(t) for t in [0, 1]; f(0) = 0 and f(1) = 1 except Step, which is 0 below 1.
float applyEasing(Easing easing, float t);

}  // namespace engine
