#include "engine/render/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"
#include "engine/render/SoftwareGeometry.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Node.h"

namespace engine {

namespace {
int renderGeometryIndexed(SDL_Renderer* sdl, SDL_Texture* texture, const SDL_Vertex* vertices,
                          int vertexCount, const int* indices, int indexCount) {
    return SDL_RenderGeometry(sdl, texture, vertices, vertexCount, indices, indexCount);
}
}  // namespace

struct Renderer::Impl {
    SDL_Renderer* sdl = nullptr;
    bool software = false;
    // The batch being collected: consecutive geometry of one texture.
    RefPtr<Texture2D> batchTexture;
    bool batchSolid = false;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    // Clip rectangles in pixels of the current target; each is already intersected with the
    // one below it.
    std::vector<SDL_Rect> clips;
    std::vector<SDL_Rect> savedClips;  // the frame's clips while a render target is active
    RefPtr<Texture2D> target;
    float targetScale = 1;
    int drawCalls = 0;
    int quads = 0;

    bool clippedAway() const {
        return !clips.empty() && (clips.back().w <= 0 || clips.back().h <= 0);
    }

    void flush() {
        if (vertices.empty())
            return;
        if (sdl) {
            SDL_Texture* texture = batchTexture ? batchTexture->getSdlTexture() : nullptr;
            // SDL's software rasteriser needs help to draw like the accelerated renderers.
            auto draw = software ? renderGeometryInSoftware : renderGeometryIndexed;
            if (draw(sdl, texture, vertices.data(), static_cast<int>(vertices.size()),
                     indices.data(), static_cast<int>(indices.size())) != 0) {
                logError("Renderer::flush: SDL_RenderGeometry failed: %s", SDL_GetError());
            }
            ++drawCalls;
        }
        vertices.clear();
        indices.clear();
    }

    void applyClip() {
        if (!sdl)
            return;
        if (clips.empty()) {
            SDL_RenderSetClipRect(sdl, nullptr);
        } else {
            SDL_Rect rect = clips.back();
            rect.w = std::max(rect.w, 0);
            rect.h = std::max(rect.h, 0);
            SDL_RenderSetClipRect(sdl, &rect);
        }
    }
};

Renderer::Renderer() : _impl(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

SDL_Renderer* Renderer::getSdlRenderer() const {
    if (_impl->sdl)
        return _impl->sdl;
    return _view ? _view->getSdlRenderer() : nullptr;
}

Quad Renderer::makeQuad(const AffineTransform& nodeToWorld, const Rect& localRect,
                        const Color4B& color, const Rect& uv) {
    Quad quad;
    const Vec2 local[4] = {
        {localRect.getMinX(), localRect.getMinY()},
        {localRect.getMaxX(), localRect.getMinY()},
        {localRect.getMaxX(), localRect.getMaxY()},
        {localRect.getMinX(), localRect.getMaxY()},
    };
    // Image rows run top to bottom, so the bottom corners take the larger v.
    const float us[4] = {uv.getMinX(), uv.getMaxX(), uv.getMaxX(), uv.getMinX()};
    const float vs[4] = {uv.getMaxY(), uv.getMaxY(), uv.getMinY(), uv.getMinY()};
    for (int i = 0; i < 4; ++i) {
        quad.corners[i].position = nodeToWorld.apply(local[i]);
        quad.corners[i].color = color;
        quad.corners[i].u = us[i];
        quad.corners[i].v = vs[i];
    }
    return quad;
}

void Renderer::beginFrame(GLView* view) {
    _view = view;
    _inFrame = true;
    _records.clear();
    _drawOrder = 0;
    _impl->sdl = view ? view->getSdlRenderer() : nullptr;
    _impl->software = isSoftwareRenderer(_impl->sdl);
    _impl->drawCalls = 0;
    _impl->quads = 0;
    _impl->clips.clear();
    _impl->vertices.clear();
    _impl->indices.clear();
    _impl->batchTexture.reset();
    if (_impl->sdl) {
        SDL_SetRenderTarget(_impl->sdl, nullptr);
        SDL_RenderSetClipRect(_impl->sdl, nullptr);
        SDL_SetRenderDrawBlendMode(_impl->sdl, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(_impl->sdl, _clearColor.r, _clearColor.g, _clearColor.b,
                               _clearColor.a);
        SDL_RenderClear(_impl->sdl);
    }
}

void Renderer::endFrame() {
    if (_impl->target)
        endRenderTarget();
    _impl->flush();
    while (!_impl->clips.empty())
        popClipRect();
    // SDL may queue commands; the frame must be on the surface before anyone reads it.
    if (_impl->sdl)
        SDL_RenderFlush(_impl->sdl);
    _lastDrawCalls = _impl->drawCalls;
    _lastQuads = _impl->quads;
    _impl->batchTexture.reset();
    _inFrame = false;
    if (_frameEndedListener) {
        // A copy: the listener may remove itself.
        std::function<void()> listener = _frameEndedListener;
        listener();
    }
}

void Renderer::addQuad(const Node* owner, Texture2D* texture, const Quad& quad) {
    static constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
    addGeometry(owner, texture, quad.corners, 4, kQuadIndices, 6);
}

void Renderer::addTriangles(const Node* owner, Texture2D* texture,
                            const std::vector<QuadVertex>& vertices,
                            const std::vector<int>& indices) {
    if (vertices.empty() || indices.empty())
        return;
    if (indices.size() % 3 != 0) {
        logError("Renderer::addTriangles: %zu indices for node '%s' are not whole triangles",
                 indices.size(), owner ? owner->getName().c_str() : "");
        return;
    }
    for (int index : indices) {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) {
            logError("Renderer::addTriangles: index %d out of %zu vertices for node '%s'", index,
                     vertices.size(), owner ? owner->getName().c_str() : "");
            return;
        }
    }
    addGeometry(owner, texture, vertices.data(), vertices.size(), indices.data(), indices.size());
}

void Renderer::addGeometry(const Node* owner, Texture2D* texture, const QuadVertex* vertices,
                           std::size_t vertexCount, const int* indices, std::size_t indexCount) {
    if (_recording) {
        DrawRecord record;
        record.node = owner;
        record.nodeName = owner ? owner->getName() : std::string();
        record.texture = texture;
        record.textureKey = texture ? texture->getKey() : std::string();
        if (vertexCount == 4) {
            std::copy(vertices, vertices + 4, record.quad.corners);
        } else {
            float minX = vertices[0].position.x, maxX = minX;
            float minY = vertices[0].position.y, maxY = minY;
            for (std::size_t i = 0; i < vertexCount; ++i) {
                const QuadVertex& vertex = vertices[i];
                minX = std::min(minX, vertex.position.x);
                maxX = std::max(maxX, vertex.position.x);
                minY = std::min(minY, vertex.position.y);
                maxY = std::max(maxY, vertex.position.y);
            }
            record.quad = makeQuad(AffineTransform::IDENTITY,
                                   Rect(minX, minY, maxX - minX, maxY - minY), vertices[0].color);
        }
        record.order = owner ? owner->getDrawOrder() : 0;
        _records.push_back(std::move(record));
    }
    _impl->quads += static_cast<int>(std::max<std::size_t>(1, indexCount / 6));
    if (!_impl->sdl || _impl->clippedAway())
        return;

    const bool solid = texture == nullptr;
    if (!_impl->vertices.empty() &&
        (solid != _impl->batchSolid || texture != _impl->batchTexture.get())) {
        _impl->flush();
    }
    _impl->batchSolid = solid;
    if (_impl->batchTexture.get() != texture)
        _impl->batchTexture = RefPtr<Texture2D>(texture);

    const int base = static_cast<int>(_impl->vertices.size());
    for (std::size_t i = 0; i < vertexCount; ++i) {
        const QuadVertex& vertex = vertices[i];
        Vec2 pixel;
        if (_impl->target) {
            pixel = Vec2(vertex.position.x * _impl->targetScale,
                         static_cast<float>(_impl->target->getPixelsHigh()) -
                             vertex.position.y * _impl->targetScale);
        } else if (_view) {
            pixel = _view->designToFrame(vertex.position);
        } else {
            pixel = vertex.position;
        }
        SDL_Vertex out;
        out.position = SDL_FPoint{pixel.x, pixel.y};
        out.color = SDL_Color{vertex.color.r, vertex.color.g, vertex.color.b, vertex.color.a};
        out.tex_coord = SDL_FPoint{vertex.u, vertex.v};
        _impl->vertices.push_back(out);
    }
    for (std::size_t i = 0; i < indexCount; ++i)
        _impl->indices.push_back(base + indices[i]);
}

void Renderer::pushClipRect(const Rect& worldRect) {
    _impl->flush();
    Vec2 a, b;
    if (_impl->target) {
        const float scale = _impl->targetScale;
        const float height = static_cast<float>(_impl->target->getPixelsHigh());
        a = Vec2(worldRect.getMinX() * scale, height - worldRect.getMinY() * scale);
        b = Vec2(worldRect.getMaxX() * scale, height - worldRect.getMaxY() * scale);
    } else if (_view) {
        a = _view->designToFrame(worldRect.origin);
        b = _view->designToFrame(Vec2(worldRect.getMaxX(), worldRect.getMaxY()));
    } else {
        a = worldRect.origin;
        b = Vec2(worldRect.getMaxX(), worldRect.getMaxY());
    }
    const int x0 = static_cast<int>(std::lround(std::min(a.x, b.x)));
    const int y0 = static_cast<int>(std::lround(std::min(a.y, b.y)));
    const int x1 = static_cast<int>(std::lround(std::max(a.x, b.x)));
    const int y1 = static_cast<int>(std::lround(std::max(a.y, b.y)));
    SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
    if (!_impl->clips.empty()) {
        const SDL_Rect& outer = _impl->clips.back();
        const int ix0 = std::max(rect.x, outer.x);
        const int iy0 = std::max(rect.y, outer.y);
        const int ix1 = std::min(rect.x + rect.w, outer.x + outer.w);
        const int iy1 = std::min(rect.y + rect.h, outer.y + outer.h);
        rect = SDL_Rect{ix0, iy0, std::max(0, ix1 - ix0), std::max(0, iy1 - iy0)};
    }
    _impl->clips.push_back(rect);
    _impl->applyClip();
}

void Renderer::popClipRect() {
    if (_impl->clips.empty()) {
        logError("Renderer::popClipRect: no clip rectangle to pop");
        return;
    }
    _impl->flush();
    _impl->clips.pop_back();
    _impl->applyClip();
}

void Renderer::beginRenderTarget(Texture2D* target, const Color4B& clearColor) {
    if (!target || !target->isRenderTarget()) {
        logError("Renderer::beginRenderTarget: '%s' is not a render target",
                 target ? target->getKey().c_str() : "(null)");
        return;
    }
    if (_impl->target) {
        logError("Renderer::beginRenderTarget: '%s' while '%s' is active; targets do not nest",
                 target->getKey().c_str(), _impl->target->getKey().c_str());
        return;
    }
    _impl->flush();
    _impl->target = RefPtr<Texture2D>(target);
    _impl->targetScale = Director::getInstance()->getContentScaleFactor();
    _impl->savedClips.swap(_impl->clips);
    _impl->clips.clear();
    SDL_Renderer* sdl = _impl->sdl ? _impl->sdl : getSdlRenderer();
    _impl->sdl = sdl;
    _impl->software = isSoftwareRenderer(sdl);
    if (sdl) {
        if (SDL_SetRenderTarget(sdl, target->getSdlTexture()) != 0) {
            logError("Renderer::beginRenderTarget: cannot draw into '%s': %s",
                     target->getKey().c_str(), SDL_GetError());
        }
        SDL_RenderSetClipRect(sdl, nullptr);
        SDL_BlendMode previous;
        SDL_GetRenderDrawBlendMode(sdl, &previous);
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, clearColor.r, clearColor.g, clearColor.b, clearColor.a);
        SDL_RenderClear(sdl);
        SDL_SetRenderDrawBlendMode(sdl, previous);
    }
}

void Renderer::endRenderTarget() {
    if (!_impl->target) {
        logError("Renderer::endRenderTarget: no render target is active");
        return;
    }
    _impl->flush();
    _impl->target.reset();
    _impl->clips.swap(_impl->savedClips);
    _impl->savedClips.clear();
    if (SDL_Renderer* sdl = _impl->sdl ? _impl->sdl : getSdlRenderer()) {
        SDL_SetRenderTarget(sdl, nullptr);
    }
    _impl->applyClip();
}

}  // namespace engine
