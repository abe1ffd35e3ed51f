// Image: RGBA pixels in memory, read from PNG files with PngDecoder and written through
// SDL2_image. Used for fixtures, screenshot checks and decoding embedded images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace engine {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // row-major from the top row, 4 bytes per pixel, straight alpha

    bool empty() const { return width <= 0 || height <= 0; }
    // Colour at (x, y), y counted from the top; transparent black outside the image.
    Color4B pixelAt(int x, int y) const;
    void setPixel(int x, int y, const Color4B& color);
    void fill(const Color4B& color);

    static Image blank(int width, int height, const Color4B& color = Color4B(0, 0, 0, 0));
    // PNG only; an empty image and a log line naming the source on failure.
    static Image loadPng(const std::string& path);
    static Image loadPngFromMemory(const uint8_t* data, std::size_t size, const std::string& what);
    bool savePng(const std::string& path) const;
};

}  // namespace engine
