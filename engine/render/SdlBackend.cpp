/*
 * Passes batches, clip rectangles and render targets on to one SDL renderer, logging SDL's error
 * when a draw or a switch to a target fails. beginFrame() resets the target, clip and blend state
 * that the frame's later calls build on, and endFrame() flushes what SDL has queued. The last
 * backend to call bind() is kept in a file-wide pointer, through which boundRenderer() finds its
 * SDL renderer.
 */
#include "engine/render/SdlBackend.h"

#include <SDL.h>

#include <cstddef>

#include "engine/base/Log.h"
#include "engine/render/SoftwareBackend.h"
#include "engine/render/Texture2D.h"

namespace engine {

// Batches go to SDL as they are: the layouts must agree.
static_assert(sizeof(BatchVertex) == sizeof(SDL_Vertex));
static_assert(offsetof(BatchVertex, x) == offsetof(SDL_Vertex, position));
static_assert(offsetof(BatchVertex, color) == offsetof(SDL_Vertex, color));
static_assert(offsetof(BatchVertex, u) == offsetof(SDL_Vertex, tex_coord));
static_assert(sizeof(Color4B) == sizeof(SDL_Color));

namespace {
SdlBackend* s_bound = nullptr;
}  // namespace

// Lives for one draw. _texture stays non-null only if the constructor really switched blending
// off, so the destructor restores exactly what was changed.
class SdlBackend::OpaqueScope {
  public:
    OpaqueScope(const DrawBatch& batch)
        : _texture(batch.opaque && batch.texture ? batch.texture->getSdlTexture() : nullptr) {
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        // Only plain blending is dropped: an additive texture (particles) keeps its mode.
        if (_texture && SDL_GetTextureBlendMode(_texture, &mode) == 0 &&
            mode == SDL_BLENDMODE_BLEND) {
            SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_NONE);
        } else {
            _texture = nullptr;
        }
    }
    ~OpaqueScope() {
        if (_texture)
            SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_BLEND);
    }
    OpaqueScope(const OpaqueScope&) = delete;
    OpaqueScope& operator=(const OpaqueScope&) = delete;

  private:
    SDL_Texture* _texture;
};

std::unique_ptr<SdlBackend> SdlBackend::create(SDL_Renderer* renderer) {
    // A null renderer, or one SDL gives no info for, counts as not software and gets the plain
    // SdlBackend.
    if (isSoftwareRenderer(renderer))
        return std::make_unique<SoftwareBackend>(renderer);
    return std::make_unique<SdlBackend>(renderer);
}

bool SdlBackend::isSoftwareRenderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    return renderer && SDL_GetRendererInfo(renderer, &info) == 0 &&
           (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SDL_Renderer* SdlBackend::boundRenderer() {
    return s_bound ? s_bound->_renderer : nullptr;
}

SdlBackend::SdlBackend(SDL_Renderer* renderer) : _renderer(renderer) {}

SdlBackend::~SdlBackend() {
    // A later bind() may have replaced this backend: if A is bound, then B, destroying A must
    // leave B bound.
    if (s_bound == this)
        s_bound = nullptr;
}

void SdlBackend::bind() {
    s_bound = this;
}

void SdlBackend::beginFrame(const Color4B& clearColor) {
    // Comes first because the clip and the clear below act on whichever target is current.
    SDL_SetRenderTarget(_renderer, nullptr);
    SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(_renderer, clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    SDL_RenderClear(_renderer);
}

void SdlBackend::endFrame() {
    // SDL may queue commands; the frame must be on the surface before anyone reads it.
    SDL_RenderFlush(_renderer);
}

void SdlBackend::draw(const DrawBatch& batch) {
    SDL_Texture* texture = batch.texture ? batch.texture->getSdlTexture() : nullptr;
    // Must stay a named local: it keeps blending off until the draw call below has returned.
    OpaqueScope opaque(batch);
    const BatchVertex* v = batch.vertices;
    constexpr int stride = static_cast<int>(sizeof(BatchVertex));
    // Positions, colours and texture coordinates are interleaved in one array, so each pointer
    // starts at the first vertex's field and steps by a whole BatchVertex. A null texture leaves
    // just the vertex colours.
    if (SDL_RenderGeometryRaw(_renderer, texture, &v->x, stride,
                              reinterpret_cast<const SDL_Color*>(&v->color), stride, &v->u, stride,
                              static_cast<int>(batch.vertexCount), batch.indices,
                              static_cast<int>(batch.indexCount), sizeof(int)) != 0) {
        logError("SdlBackend::draw: SDL_RenderGeometry failed: %s", SDL_GetError());
    }
}

void SdlBackend::setClip(const PixelRect* clip) {
    if (!clip) {
        SDL_RenderSetClipRect(_renderer, nullptr);
        return;
    }
    SDL_Rect rect{clip->x, clip->y, clip->w, clip->h};
    SDL_RenderSetClipRect(_renderer, &rect);
}

bool SdlBackend::beginRenderTarget(Texture2D* target, const Color4B& clearColor) {
    bool ok = SDL_SetRenderTarget(_renderer, target->getSdlTexture()) == 0;
    if (!ok) {
        logError("SdlBackend::beginRenderTarget: cannot draw into '%s': %s",
                 target->getKey().c_str(), SDL_GetError());
    }
    SDL_RenderSetClipRect(_renderer, nullptr);
    // The draw blend mode belongs to the renderer, not the target, so it is put back after the
    // clear for later fills.
    SDL_BlendMode previous;
    SDL_GetRenderDrawBlendMode(_renderer, &previous);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    SDL_RenderClear(_renderer);
    SDL_SetRenderDrawBlendMode(_renderer, previous);
    return ok;
}

void SdlBackend::endRenderTarget() {
    SDL_SetRenderTarget(_renderer, nullptr);
}

}  // namespace engine
