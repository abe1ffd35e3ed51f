/*
 * Wraps the source pixels and a fresh malloc buffer in two SDL surfaces, stretches one into the
 * other, then hands the buffer to the result. Failures return the still-empty result, so callers
 * test empty().
 */
#include "engine/render/PixelScaler.h"

#include <SDL.h>

#include <cstdlib>

#include "engine/base/Log.h"

namespace engine {

DecodedPixels PixelScaler::scaled(const DecodedPixels& pixels, int width, int height) {
    DecodedPixels result;
    if (pixels.empty() || width <= 0 || height <= 0) {
        logError("PixelScaler: nothing to scale to %dx%d", width, height);
        return result;
    }
    const Uint32 format =
        pixels.order == PixelOrder::Bgra ? SDL_PIXELFORMAT_BGRA32 : SDL_PIXELFORMAT_RGBA32;
    // The cast comes first so the product is computed in size_t, not int.
    auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(width) * height * 4));
    if (!buffer) {
        logError("PixelScaler: no memory for %dx%d", width, height);
        return result;
    }
    // Both surfaces only borrow their pixels: freeing them below leaves `buffer` and the caller's
    // pixels alone.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.rgba.get(), pixels.width, pixels.height, 32, pixels.width * 4, format);
    SDL_Surface* target =
        SDL_CreateRGBSurfaceWithFormatFrom(buffer, width, height, 32, width * 4, format);
    bool ok = source && target;
    if (ok) {
        // No blending, one format on both sides: SDL takes its plain stretch, as its software
        // renderer does for such a copy.
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_Rect whole{0, 0, width, height};
        ok = SDL_BlitScaled(source, nullptr, target, &whole) == 0;
    }
    if (!ok)
        logError("PixelScaler: cannot scale %dx%d to %dx%d: %s", pixels.width, pixels.height, width,
                 height, SDL_GetError());
    SDL_FreeSurface(source);
    SDL_FreeSurface(target);
    if (!ok) {
        std::free(buffer);
        return result;
    }
    bool opaque = true;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // Alpha is byte 3 in either order, so a 2x1 result checks bytes 3 and 7. Nearest-texel scaling
    // can skip the source's only translucent pixels, so its flag isn't copied.
    for (std::size_t i = 0; i < count && opaque; ++i)
        opaque = buffer[i * 4 + 3] == 255;
    result.width = width;
    result.height = height;
    result.rgba = std::unique_ptr<uint8_t, void (*)(void*)>(buffer, std::free);
    result.order = pixels.order;
    result.opaque = opaque;
    return result;
}

}  // namespace engine
