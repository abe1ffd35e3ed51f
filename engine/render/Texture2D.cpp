#include "engine/render/Texture2D.h"

#include <SDL.h>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {

// The user data of an SDL texture made from pixels without transparency.
char kOpaqueMark = 0;

SDL_Renderer* rendererOrDirectors(SDL_Renderer* renderer) {
    if (renderer)
        return renderer;
    Director* director = Director::getInstance();
    Renderer* shared = director->getRenderer();
    if (SDL_Renderer* sdl = shared ? shared->getSdlRenderer() : nullptr)
        return sdl;
    // Before the first frame the renderer has no view yet; textures load in scene set-up.
    GLView* view = director->getOpenGLView();
    return view ? view->getSdlRenderer() : nullptr;
}

}  // namespace

Texture2D* Texture2D::createWithSurface(SDL_Surface* surface, const std::string& key,
                                        SDL_Renderer* renderer) {
    if (!surface) {
        logError("Texture2D::createWithSurface: no surface for '%s'", key.c_str());
        return nullptr;
    }
    renderer = rendererOrDirectors(renderer);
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
    result->autorelease();
    return result;
}

Texture2D* Texture2D::createWithPixels(const DecodedPixels& pixels, const std::string& key,
                                       SDL_Renderer* renderer) {
    if (pixels.empty()) {
        logError("Texture2D::createWithPixels: no pixels for '%s'", key.c_str());
        return nullptr;
    }
    const int pixelsWide = pixels.width;
    const int pixelsHigh = pixels.height;
    renderer = rendererOrDirectors(renderer);
    if (!renderer) {
        logError("Texture2D::createWithPixels: no SDL renderer to upload '%s' to", key.c_str());
        return nullptr;
    }
    // A surface over the caller's pixels: SDL keeps a format its renderer takes as it is
    // (ARGB8888, our Bgra) and converts any other, then copies the pixels into the texture.
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.rgba.get(), pixelsWide, pixelsHigh, 32, pixelsWide * 4,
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
    if (pixels.opaque)
        SDL_SetTextureUserData(texture, &kOpaqueMark);
    auto* result = new Texture2D();
    result->_texture = texture;
    result->_pixelsWide = pixelsWide;
    result->_pixelsHigh = pixelsHigh;
    result->_key = key;
    result->autorelease();
    return result;
}

bool Texture2D::isOpaqueSdlTexture(SDL_Texture* texture) {
    return texture && SDL_GetTextureUserData(texture) == &kOpaqueMark;
}

Texture2D* Texture2D::createRenderTarget(int pixelsWide, int pixelsHigh, const std::string& key,
                                         SDL_Renderer* renderer) {
    if (pixelsWide <= 0 || pixelsHigh <= 0 || pixelsWide > 16384 || pixelsHigh > 16384) {
        logError("Texture2D::createRenderTarget: bad size %dx%d for '%s'", pixelsWide, pixelsHigh,
                 key.c_str());
        return nullptr;
    }
    renderer = rendererOrDirectors(renderer);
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

Size Texture2D::getContentSize() const {
    float factor = Director::getInstance()->getContentScaleFactor();
    if (factor <= 0)
        factor = 1;
    return Size(static_cast<float>(_pixelsWide) / factor, static_cast<float>(_pixelsHigh) / factor);
}

}  // namespace engine
