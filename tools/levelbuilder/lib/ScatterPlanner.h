// Chooses where the pieces fly when the picture bursts: every piece fully inside the game's 16:9
// visible area (the same on every screen, which the game fits with borders), off the picture
// and off each other where there is room, and away from its own slot and from the
// slide-to-leave control in the top-left corner.
#pragma once

#include <cstdint>
#include <vector>

namespace levelbuilder {

struct PieceExtent {
    float x = 0, y = 0;          // slot centre, design units relative to the screen centre, y up
    float halfW = 0, halfH = 0;  // half the piece size, design units
};

struct ScatterPosition {
    float x = 0, y = 0;  // fractions of the visible width and height, relative to the centre
};

// pictureHalfW/H: half the picture size in design units; designHeight: the fixed visible height.
std::vector<ScatterPosition> planScatter(const std::vector<PieceExtent>& pieces, float pictureHalfW,
                                         float pictureHalfH, float designHeight,
                                         std::uint32_t seed);

}  // namespace levelbuilder
