// Renderer: collects the geometry of one frame in draw order, maps it from design units (y up)
// to the target's pixels, batches consecutive geometry of one texture and keeps the clip
// rectangles; the batches go to a RenderBackend, which draws them. Recording (for tests) puts
// a RecordingBackend in front of the view's backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/render/RecordingBackend.h"
#include "engine/render/RenderBackend.h"

namespace engine {

class Texture2D;

// A rectangle of a node's space shown with a texture, as a sprite keeps it between frames:
// corners bottom-left, bottom-right, top-right, top-left of [left, right] x [bottom, top].
// `corners` holds each corner's colour and texture coordinates as the batch takes them; the
// renderer fills in the positions.
struct RectQuad {
    float left = 0, bottom = 0, right = 0, top = 0;
    BatchVertex corners[4];
    // Kept by the renderer: the corners' offsets from the translation under the linear part
    // (a, b, c, d) of the transform last drawn with, reused while it stays the same.
    bool offsetsKept = false;
    float linearSeen[4] = {};
    float offsetX[4] = {}, offsetY[4] = {};

    void setColor(const Color4B& color) {
        for (BatchVertex& corner : corners)
            corner.color = color;
    }
    // The corners mapped by `nodeToWorld`, as AffineTransform::apply maps each one.
    void cornersIn(const AffineTransform& nodeToWorld, Vec2 (&world)[4]) const {
        const AffineTransform& t = nodeToWorld;
        const Vec2 local[4] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
        for (int i = 0; i < 4; ++i)
            world[i] = t.apply(local[i]);
    }
};

class Renderer {
  public:
    Renderer();
    ~Renderer();

    // Start and end of one frame's drawing; endFrame() flushes and counts draw calls. A null
    // backend (no view) still records but draws nothing.
    void beginFrame(RenderBackend* backend, const PixelMapping& mapping);
    void endFrame();
    bool isInFrame() const { return _inFrame; }
    // The backend textures are made for between frames (the view's); bound at once.
    void setBackend(RenderBackend* backend);
    // The colour the frame is cleared to.
    void setClearColor(const Color4B& color) { _clearColor = color; }
    const Color4B& getClearColor() const { return _clearColor; }
    // Pixels per design unit inside render targets.
    void setContentScaleFactor(float factor) { _contentScale = factor > 0 ? factor : 1; }

    // A quad covering `localRect` in a node's space, mapped by `nodeToWorld`, one colour at all
    // corners, texture coordinates `uv` (0..1; y down as in the image).
    static Quad makeQuad(const AffineTransform& nodeToWorld, const Rect& localRect,
                         const Color4B& color, const Rect& uv = Rect(0, 0, 1, 1));

    // Adds a quad; texture nullptr draws a solid colour. `owner` is whoever draws it.
    void addQuad(const DrawOwner* owner, Texture2D* texture, const Quad& quad);
    // The same as addQuad() with the quad `local` makes under `nodeToWorld`, written straight
    // into the batch: the path every sprite takes, inline below so that a sprite's draw makes
    // no call for it.
    void addRectQuad(const DrawOwner* owner, Texture2D* texture, const AffineTransform& nodeToWorld,
                     RectQuad& local);
    // Arbitrary triangles of one texture (particles, clipped shapes).
    void addTriangles(const DrawOwner* owner, Texture2D* texture,
                      const std::vector<QuadVertex>& vertices, const std::vector<int>& indices);

    // Clipping: geometry drawn between push and pop is limited to the rectangle (design
    // units, world space); nested clips intersect.
    void pushClipRect(const Rect& worldRect);
    void popClipRect();

    // Draws into a texture instead of the frame until endRenderTarget(). Inside, world design
    // coordinates map to the target's pixels from its bottom-left corner (y up), scaled by the
    // content scale factor. Targets do not nest.
    void beginRenderTarget(Texture2D* target, const Color4B& clearColor);
    void endRenderTarget();

    // Counter used for scene-graph touch priority: increases with every node visited.
    uint64_t nextDrawOrder() { return ++_drawOrder; }

    // Counts of the last finished frame (quads counts triangle pairs of addTriangles too).
    int getDrawCallCount() const { return _lastDrawCalls; }
    int getQuadCount() const { return _lastQuads; }

    // Records of the last frame (cleared by beginFrame); triangle lists record one entry per
    // call with the bounding quad of their vertices.
    void setRecording(bool enabled);
    bool isRecording() const { return _recorder != nullptr; }
    const std::vector<DrawRecord>& getRecords() const;

    // Called at the end of every frame, once its drawing is on the view's surface (frame
    // captures read it there). One listener; an empty function removes it.
    void setFrameEndedListener(std::function<void()> listener) {
        _frameEndedListener = std::move(listener);
    }

  private:
    bool accepts(std::size_t vertexCount, Texture2D* texture, bool opaqueColor);
    BatchVertex* quadSlot(Texture2D* texture, bool opaqueColor);
    void observeRectQuad(const DrawOwner* owner, Texture2D* texture,
                         const AffineTransform& nodeToWorld, const RectQuad& local);
    bool startQuad(Texture2D* texture, bool opaqueColor);
    void appendIndices(const int* indices, std::size_t indexCount, int base);
    void setMapping(const PixelMapping& mapping);
    void writeQuadPattern(std::size_t from, std::size_t to);
    void growIndices(std::size_t size);
    void restoreQuadPattern();
    void writeQuadIndicesAfterOthers();
    void flush();
    void applyClip();
    BatchVertex toPixels(const QuadVertex& vertex) const;

    RenderBackend* _viewBackend = nullptr;  // the view's, or nullptr
    RenderBackend* _backend = nullptr;      // where batches go this frame (may be the recorder)
    std::unique_ptr<RecordingBackend> _recorder;
    bool _observe = false;
    PixelMapping _mapping;
    // _mapping's values, each in all four lanes: every sprite's corners are mapped with them.
    using Lanes = float __attribute__((vector_size(16)));
    struct MappingLanes {
        Lanes scaleX, scaleY, originX, originY, height;
    } _mappingLanes{};
    PixelMapping _frameMapping;  // kept while a render target is active
    float _contentScale = 1;

    // The batch being collected: consecutive geometry of one texture.
    RefPtr<Texture2D> _batchTexture;
    bool _batchSolid = false;
    bool _batchOpaque = true;
    std::vector<BatchVertex> _vertices;
    std::size_t _vertexCount = 0;
    // Outside [0, _patternBrokenTo) _indices holds the quads' pattern (quad q: vertices 4q +
    // 0, 1, 2, 0, 2, 3), so a batch of quads alone writes no index. Other geometry writes its
    // own, and so does every quad after it in the batch; the pattern is written back when the
    // batch ends, so _patternBrokenTo is non-zero only inside a batch that broke it.
    std::vector<int> _indices;
    std::size_t _indexCount = 0;
    std::size_t _patternBrokenTo = 0;
    // Quads that may still continue the batch without its checks (texture aside).
    std::size_t _quadRoom = 0;

    // Clip rectangles in pixels of the current target, each already intersected with the one
    // below it; the frame's are kept aside while a render target is active.
    std::vector<PixelRect> _clips;
    std::vector<PixelRect> _savedClips;
    RefPtr<Texture2D> _target;

    bool _inFrame = false;
    Color4B _clearColor = Color4B(0, 0, 0, 255);
    uint64_t _drawOrder = 0;
    int _drawCalls = 0;
    int _quads = 0;
    int _lastDrawCalls = 0;
    int _lastQuads = 0;
    std::function<void()> _frameEndedListener;
};

// Two triangles of a quad's corners BL, BR, TR, TL.
inline constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Room for one quad of `texture` at the end of the batch, its indices in place; nullptr when
// it is not drawn. Every sprite comes here.
[[gnu::always_inline]] inline BatchVertex* Renderer::quadSlot(Texture2D* texture,
                                                              bool opaqueColor) {
    ++_quads;
    // Most quads continue the batch of the one before: that path stays short.
    if (_quadRoom != 0 && texture == _batchTexture.get()) {
        --_quadRoom;
        _batchOpaque = _batchOpaque && opaqueColor;
    } else if (!startQuad(texture, opaqueColor)) {
        return nullptr;
    }
    if (_patternBrokenTo != 0) [[unlikely]]
        writeQuadIndicesAfterOthers();
    _indexCount += 6;
    BatchVertex* out = _vertices.data() + _vertexCount;
    _vertexCount += 4;
    return out;
}

[[gnu::always_inline]] inline void Renderer::addRectQuad(const DrawOwner* owner, Texture2D* texture,
                                                         const AffineTransform& nodeToWorld,
                                                         RectQuad& local) {
    if (_observe) [[unlikely]]
        observeRectQuad(owner, texture, nodeToWorld, local);
    BatchVertex* out = quadSlot(texture, local.corners[0].color.a == 255);
    if (!out)
        return;
    std::memcpy(out, local.corners, sizeof(local.corners));
    // The four corners side by side, each lane the same operations in the same order as
    // AffineTransform::apply and addQuad()'s mapping, so the pixels are the same to the bit.
    const AffineTransform& t = nodeToWorld;
    Lanes offsetX, offsetY;
    // a, b, c, d lead the transform: one comparison says whether the offsets still hold.
    static_assert(offsetof(AffineTransform, a) == 0 && offsetof(AffineTransform, d) == 12);
    if (local.offsetsKept && std::memcmp(local.linearSeen, &t.a, sizeof local.linearSeen) == 0) {
        std::memcpy(&offsetX, local.offsetX, sizeof offsetX);
        std::memcpy(&offsetY, local.offsetY, sizeof offsetY);
    } else {
        const Lanes x = {local.left, local.right, local.right, local.left};
        const Lanes y = {local.bottom, local.bottom, local.top, local.top};
        offsetX = t.a * x + t.c * y;
        offsetY = t.b * x + t.d * y;
        std::memcpy(local.offsetX, &offsetX, sizeof offsetX);
        std::memcpy(local.offsetY, &offsetY, sizeof offsetY);
        std::memcpy(local.linearSeen, &t.a, sizeof local.linearSeen);
        local.offsetsKept = true;
    }
    const MappingLanes& m = _mappingLanes;
    const Lanes pixelX = (offsetX + t.tx) * m.scaleX + m.originX;
    const Lanes pixelY = m.height - ((offsetY + t.ty) * m.scaleY + m.originY);
    // Each corner's x and y side by side, written as one 8-byte pair.
    static_assert(offsetof(BatchVertex, y) == offsetof(BatchVertex, x) + sizeof(float));
    const Lanes firstTwo = __builtin_shufflevector(pixelX, pixelY, 0, 4, 1, 5);
    const Lanes lastTwo = __builtin_shufflevector(pixelX, pixelY, 2, 6, 3, 7);
    const char* pairs[2] = {reinterpret_cast<const char*>(&firstTwo),
                            reinterpret_cast<const char*>(&lastTwo)};
    for (int i = 0; i < 4; ++i)
        std::memcpy(&out[i].x, pairs[i / 2] + (i % 2) * 2 * sizeof(float), 2 * sizeof(float));
}

}  // namespace engine
