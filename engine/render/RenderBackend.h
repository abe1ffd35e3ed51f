// RenderBackend: where the Renderer's finished batches go. The Renderer maps geometry to the
// target's pixels, batches it by texture and tracks clips; a backend only draws what it is
// handed (SdlBackend on an accelerated SDL renderer, SoftwareBackend on SDL's software one,
// RecordingBackend for tests), so another kind of backend needs no change above it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/Types.h"

namespace engine {

class DrawOwner;
class Texture2D;

// Geometry as nodes add it: design units, world space (y up).
struct QuadVertex {
    Vec2 position;
    Color4B color;
    float u = 0, v = 0;
};

// One quad: corners in the order bottom-left, bottom-right, top-right, top-left.
struct Quad {
    QuadVertex corners[4];
};

// One vertex in target pixels (y down). Laid out like SDL_Vertex so SDL backends hand the
// batch over without copying it.
struct BatchVertex {
    float x = 0, y = 0;
    Color4B color;
    float u = 0, v = 0;
};

// Design units (y up) to the pixels of a view or render target (y down):
// x * scaleX + originX, height - (y * scaleY + originY).
struct PixelMapping {
    float scaleX = 1, scaleY = 1;
    float originX = 0, originY = 0;
    float height = 0;
};

// A clip rectangle in target pixels; empty (w or h <= 0) clips everything away.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Consecutive geometry of one texture (nullptr: solid colour), indexed triangles.
struct DrawBatch {
    Texture2D* texture = nullptr;
    const BatchVertex* vertices = nullptr;
    std::size_t vertexCount = 0;
    const int* indices = nullptr;
    std::size_t indexCount = 0;
    // Every pixel drawn is fully opaque (opaque texture, every vertex alpha 255), so blending
    // would change nothing and may be skipped.
    bool opaque = false;
};

class RenderBackend {
  public:
    virtual ~RenderBackend() = default;

    // Starts a frame on the view, cleared to `clearColor`; endFrame() makes sure everything
    // handed over is on the view's surface.
    virtual void beginFrame(const Color4B& clearColor) = 0;
    virtual void endFrame() = 0;
    virtual void draw(const DrawBatch& batch) = 0;
    // nullptr removes the clip.
    virtual void setClip(const PixelRect* clip) = 0;
    // Draws into `target` (made by Texture2D::createRenderTarget) until endRenderTarget();
    // false when it cannot.
    virtual bool beginRenderTarget(Texture2D* target, const Color4B& clearColor) = 0;
    virtual void endRenderTarget() = 0;

    // Made the renderer's backend: textures created without a renderer named go here.
    virtual void bind() {}
    // True when the backend wants observe() calls (the design-space geometry, per owner).
    virtual bool observesGeometry() const { return false; }
    // Every piece of geometry as it was added, in design units, before clipping and batching.
    virtual void observe(const DrawOwner* owner, Texture2D* texture, const QuadVertex* vertices,
                         std::size_t vertexCount) {
        (void)owner, (void)texture, (void)vertices, (void)vertexCount;
    }
};

}  // namespace engine
