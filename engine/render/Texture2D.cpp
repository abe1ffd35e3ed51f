/*
 * Turns pixels into SDL textures wrapped in autoreleased Texture2D objects, and answers whether a
 * given pixel is visible. The creation paths share a shape: check the input, settle on a renderer,
 * make the SDL texture, then fill in size, key and opacity, and for images with transparency a
 * coarse alpha grid, since nothing here reads pixels back from SDL later. The SDL texture may be
 * dropped while size, opacity and grid stay; asking for it again goes through TextureCache, which
 * decodes the image and returns through replacePixels.
 */
#include "engine/render/Texture2D.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/base/Log.h"
#include "engine/render/SdlBackend.h"
#include "engine/render/TextureCache.h"

namespace engine {

namespace {

// An explicit renderer wins over the bound one. The result can still be null, so callers check it
// before uploading.
SDL_Renderer* rendererOrBound(SDL_Renderer* renderer) {
    return renderer ? renderer : SdlBackend::boundRenderer();
}

// Scans row by row and stops after the first row holding a translucent pixel. A surface that
// cannot be locked counts as not opaque, which costs blending but still draws correctly.
bool everyPixelOpaque(SDL_Surface* rgba) {
    if (SDL_MUSTLOCK(rgba) && SDL_LockSurface(rgba) != 0)
        return false;
    bool opaque = true;
    const auto* rows = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h && opaque; ++y) {
        const uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
        // ANDing keeps 255 only if each alpha in the row is 255: a single 254 clears the lowest
        // bit for good, so the inner loop needs no branch.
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
    if (!texture) {
        SDL_FreeSurface(rgba);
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
    // If the lock fails the grid stays empty, and coversPixel then accepts each pixel inside the
    // image.
    if (!opaque && (!SDL_MUSTLOCK(rgba) || SDL_LockSurface(rgba) == 0)) {
        result->buildCoverage(static_cast<const uint8_t*>(rgba->pixels), rgba->pitch);
        if (SDL_MUSTLOCK(rgba))
            SDL_UnlockSurface(rgba);
    }
    SDL_FreeSurface(rgba);
    // The caller gets no reference of its own and must retain the texture to keep it beyond the
    // autorelease.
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
    // The view only borrows the caller's buffer, so `pixels` must stay alive until this upload has
    // copied it; freeing the view leaves the buffer alone.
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
    // Works for both pixel orders, because RGBA and BGRA alike hold alpha in the fourth byte.
    if (!pixels.opaque)
        result->buildCoverage(pixels.rgba.get(), pixels.width * 4);
    result->autorelease();
    return result;
}

// A successful restore runs replacePixels on this object, which sets _texture and clears
// _pixelsLetGo. After a failed one the result is nullptr and the flag stays set, so the next call
// tries again.
SDL_Texture* Texture2D::getSdlTexture() {
    if (_pixelsLetGo) {
        // Drawn some other way than its kept copy: it keeps its pixels from now on.
        _broughtBack = true;
        TextureCache* cache = TextureCache::getInstance();
        if (!cache || !cache->restorePixels(this))
            logError("Texture2D: the pixels of '%s' cannot be brought back", _key.c_str());
    }
    return _texture;
}

bool Texture2D::letPixelsGo() {
    // A null _texture also covers a second call while the pixels are already gone.
    if (!_texture || _renderTarget || _broughtBack)
        return false;
    SDL_DestroyTexture(_texture);
    _texture = nullptr;
    _pixelsLetGo = true;
    return true;
}

// Builds a complete second texture on the bound renderer before touching any member, so a failure
// leaves this one as it was. Opacity and coverage move over together with the SDL texture, because
// the new pixels may differ in both.
bool Texture2D::replacePixels(const DecodedPixels& pixels) {
    Texture2D* fresh = createWithPixels(pixels, _key);
    if (!fresh)
        return false;
    _pixelsLetGo = false;
    std::swap(_texture, fresh->_texture);
    _pixelsWide = fresh->_pixelsWide;
    _pixelsHigh = fresh->_pixelsHigh;
    _opaque = fresh->_opaque;
    std::swap(_coverage, fresh->_coverage);
    _coverageColumns = fresh->_coverageColumns;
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

// Reads _pixelsWide and _pixelsHigh, so both must be set before the call.
void Texture2D::buildCoverage(const uint8_t* pixels, int pitch) {
    if (!pixels || _pixelsWide <= 0 || _pixelsHigh <= 0)
        return;
    // Rounds up so that a partial cell at the edge gets its own bit: with cells of 4, a width of
    // 10 gives (10 + 3) / 4 = 3 columns.
    const int columns = (_pixelsWide + kCoverageCell - 1) / kCoverageCell;
    const int rows = (_pixelsHigh + kCoverageCell - 1) / kCoverageCell;
    std::vector<uint8_t> bits((static_cast<std::size_t>(columns) * rows + 7) / 8, 0);
    for (int row = 0; row < rows; ++row) {
        // The cell's middle pixel speaks for it (the last cells may be narrower).
        const int y = std::min(row * kCoverageCell + kCoverageCell / 2, _pixelsHigh - 1);
        const uint8_t* line = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int column = 0; column < columns; ++column) {
            // The clamp keeps the sample inside a narrow last cell: at width 9, column 2 would
            // sample x = 10 and takes x = 8 instead.
            const int x = std::min(column * kCoverageCell + kCoverageCell / 2, _pixelsWide - 1);
            if (line[4 * x + 3] >= kCoverageAlpha) {
                // Rows follow each other without padding, so one may start in mid-byte: with 3
                // columns, row 2, column 2 is bit 8, the lowest bit of byte 1.
                const std::size_t bit = static_cast<std::size_t>(row) * columns + column;
                bits[bit / 8] = static_cast<uint8_t>(bits[bit / 8] | (1u << (bit % 8)));
            }
        }
    }
    _coverage = std::move(bits);
    _coverageColumns = columns;
}

bool Texture2D::coversPixel(int x, int y) const {
    // Must come before the lookup, as it keeps the bit index within the grid.
    if (x < 0 || y < 0 || x >= _pixelsWide || y >= _pixelsHigh)
        return false;
    if (_coverage.empty())
        return true;
    // Has to match the layout buildCoverage writes: at width 10 (3 columns), pixel (9, 5) lies in
    // column 2, row 1, hence bit 5.
    const std::size_t bit =
        static_cast<std::size_t>(y / kCoverageCell) * _coverageColumns + x / kCoverageCell;
    return (_coverage[bit / 8] >> (bit % 8)) & 1u;
}

Texture2D::~Texture2D() {
    // Null while the pixels are let go. SDL frees a renderer's textures along with it, so the
    // renderer must outlive this object.
    if (_texture)
        SDL_DestroyTexture(_texture);
}

}  // namespace engine
