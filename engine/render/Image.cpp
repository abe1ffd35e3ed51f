/*
 * Gives bounds-checked access to a pixel buffer and moves it to and from PNG. Both loaders end in
 * loadPngFromMemory(), so files and embedded data are decoded alike. The pixel methods trust that
 * rgba holds width * height * 4 bytes, so code changing the size must resize the buffer too.
 */
#include "engine/render/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/render/PngDecoder.h"

namespace engine {

Color4B Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return Color4B(0, 0, 0, 0);
    // Widened before multiplying so that large images do not overflow int. In an image 4 wide, (1,
    // 2) starts at byte (2 * 4 + 1) * 4 = 36.
    const uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}

void Image::setPixel(int x, int y, const Color4B& color) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    p[3] = color.a;
}

void Image::fill(const Color4B& color) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixel(x, y, color);
}

Image Image::blank(int w, int h, const Color4B& color) {
    Image image;
    // Negative sizes become 0, giving an empty image; 3 x 2 allocates 24 bytes.
    image.width = std::max(0, w);
    image.height = std::max(0, h);
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    image.fill(color);
    return image;
}

Image Image::loadPngFromMemory(const uint8_t* data, std::size_t size, const std::string& what) {
    Image image;
    DecodedPixels pixels = PngDecoder::decode(data, size, what);
    if (pixels.empty())
        return image;
    image.width = pixels.width;
    image.height = pixels.height;
    image.rgba.assign(pixels.rgba.get(), pixels.rgba.get() + pixels.byteCount());
    return image;
}

Image Image::loadPng(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) {
        logError("Image: cannot open '%s'", path.c_str());
        return {};
    }
    Sint64 size = SDL_RWsize(rw);
    // SDL_RWsize returns a negative value when the size is unknown; that is treated as no data.
    std::vector<uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    std::size_t got = bytes.empty() ? 0 : SDL_RWread(rw, bytes.data(), 1, bytes.size());
    SDL_RWclose(rw);
    // Trimmed to what was really read, so a short read does not pass zero padding to the decoder.
    bytes.resize(got);
    return loadPngFromMemory(bytes.data(), bytes.size(), path);
}

bool Image::savePng(const std::string& path) const {
    if (empty()) {
        logError("Image: nothing to write to '%s'", path.c_str());
        return false;
    }
    // The surface borrows these pixels without copying, so rgba must outlive it, and freeing the
    // surface leaves them alone.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(rgba.data()), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        logError("Image: cannot write '%s': %s", path.c_str(), SDL_GetError());
        return false;
    }
    bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    if (!ok)
        logError("Image: cannot write '%s': %s", path.c_str(), IMG_GetError());
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace engine
