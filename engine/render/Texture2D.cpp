#include "engine/render/Texture2D.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "engine/base/Log.h"
#include "engine/render/SdlBackend.h"

namespace engine {

namespace {

SDL_Renderer* rendererOrBound(SDL_Renderer* renderer) {
    return renderer ? renderer : SdlBackend::boundRenderer();
}

bool everyPixelOpaque(SDL_Surface* rgba) {
    if (SDL_MUSTLOCK(rgba) && SDL_LockSurface(rgba) != 0)
        return false;
    bool opaque = true;
    const auto* rows = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h && opaque; ++y) {
        const uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
        uint8_t all = 255;
        for (int x = 0; x < rgba->w; ++x)
            all &= row[4 * x + 3];  // RGBA32 keeps alpha in the fourth byte
        opaque = all == 255;
    }
    if (SDL_MUSTLOCK(rgba))
        SDL_UnlockSurface(rgba);
    return opaque;
}

}  // namespace

Texture2D* Texture2D::createWithSurface(SDL_Surface* surface, const std::string& key,
                                        SDL_Renderer* renderer) {
    if (!surface) {
        logError("Texture2D::createWithSurface: no surface for '%s'", key.c_str());
        return nullptr;
    }
    renderer = rendererOrBound(renderer);
    if (!renderer) {
        logError("Texture2D::createWithSurface: no SDL renderer to upload '%s' to", key.c_str());
        return nullptr;
    }
    // One pixel format for every texture keeps blending and screenshots predictable.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) {
        logError("Texture2D::createWithSurface: cannot convert '%s': %s", key.c_str(),
                 SDL_GetError());
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, rgba);
    const bool opaque = texture && everyPixelOpaque(rgba);
    SDL_FreeSurface(rgba);
    if (!texture) {
        logError("Texture2D::createWithSurface: cannot upload '%s': %s", key.c_str(),
                 SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    auto* result = new Texture2D();
    result->_texture = texture;
    result->_pixelsWide = surface->w;
    result->_pixelsHigh = surface->h;
    result->_key = key;
    result->_opaque = opaque;
    result->autorelease();
    return result;
}

Texture2D* Texture2D::createWithPixels(const DecodedPixels& pixels, const std::string& key,
                                       SDL_Renderer* renderer) {
    if (pixels.empty()) {
        logError("Texture2D::createWithPixels: no pixels for '%s'", key.c_str());
        return nullptr;
    }
    renderer = rendererOrBound(renderer);
    if (!renderer) {
        logError("Texture2D::createWithPixels: no SDL renderer to upload '%s' to", key.c_str());
        return nullptr;
    }
    // A surface over the caller's pixels: SDL keeps a format its renderer takes as it is
    // (ARGB8888, our Bgra) and converts any other, then copies the pixels into the texture.
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.rgba.get(), pixels.width, pixels.height, 32, pixels.width * 4,
        pixels.order == PixelOrder::Bgra ? SDL_PIXELFORMAT_BGRA32 : SDL_PIXELFORMAT_RGBA32);
    if (!view) {
        logError("Texture2D::createWithPixels: cannot wrap '%s': %s", key.c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, view);
    SDL_FreeSurface(view);
    if (!texture) {
        logError("Texture2D::createWithPixels: cannot upload '%s': %s", key.c_str(),
                 SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    auto* result = new Texture2D();
    result->_texture = texture;
    result->_pixelsWide = pixels.width;
    result->_pixelsHigh = pixels.height;
    result->_key = key;
    result->_opaque = pixels.opaque;  // found by the decoder, on its thread
    result->autorelease();
    return result;
}

bool Texture2D::replacePixels(const DecodedPixels& pixels) {
    Texture2D* fresh = createWithPixels(pixels, _key);
    if (!fresh)
        return false;
    std::swap(_texture, fresh->_texture);
    _pixelsWide = fresh->_pixelsWide;
    _pixelsHigh = fresh->_pixelsHigh;
    _opaque = fresh->_opaque;
    return true;  // the autoreleased stand-in takes the old SDL texture with it
}

Texture2D* Texture2D::createRenderTarget(int pixelsWide, int pixelsHigh, const std::string& key,
                                         SDL_Renderer* renderer) {
    if (pixelsWide <= 0 || pixelsHigh <= 0 || pixelsWide > 16384 || pixelsHigh > 16384) {
        logError("Texture2D::createRenderTarget: bad size %dx%d for '%s'", pixelsWide, pixelsHigh,
                 key.c_str());
        return nullptr;
    }
    renderer = rendererOrBound(renderer);
    if (!renderer) {
        logError("Texture2D::createRenderTarget: no SDL renderer for '%s'", key.c_str());
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                             SDL_TEXTUREACCESS_TARGET, pixelsWide, pixelsHigh);
    if (!texture) {
        logError("Texture2D::createRenderTarget: cannot create '%s': %s", key.c_str(),
                 SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    auto* result = new Texture2D();
    result->_texture = texture;
    result->_pixelsWide = pixelsWide;
    result->_pixelsHigh = pixelsHigh;
    result->_renderTarget = true;
    result->_key = key;
    result->autorelease();
    return result;
}

Texture2D::~Texture2D() {
    if (_texture)
        SDL_DestroyTexture(_texture);
}

}  // namespace engine
