// An RGBA picture in memory, and the few operations the level builder needs on it: load
// (PNG through SDL2_image, SVG through rsvg-convert), resample, halve, save as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace levelbuilder {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // row-major, 4 bytes per pixel, straight alpha

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}
    std::uint8_t* at(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// Loads a PNG, decoded as the game decodes one (so at most 4096 x 4096 pixels), or, for a name
// ending in ".svg", renders the SVG with rsvg-convert so that it fits into maxWidth x maxHeight.
// Fills error on failure.
bool loadPicture(const std::string& path, int maxWidth, int maxHeight, Image& out,
                 std::string& error);

// Bilinear resample to exactly w x h.
Image resample(const Image& src, int w, int h);

// Box filter to half size (w and h must be even).
Image halve(const Image& src);

// Composites the picture over an opaque colour, so that transparent clip art makes whole pieces.
void flattenOnto(Image& img, std::uint8_t r, std::uint8_t g, std::uint8_t b);

bool savePng(const Image& img, const std::string& path, std::string& error);

}  // namespace levelbuilder
