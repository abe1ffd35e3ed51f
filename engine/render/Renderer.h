// Renderer: collects the quads of one frame in draw order and submits them to the SDL
// renderer, batching consecutive quads of one texture into one SDL_RenderGeometry call.
// Coordinates handed in are design units (y up); the renderer maps them through the view.
// In recording mode it also lists what was drawn, for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"

struct SDL_Renderer;

namespace engine {

class Node;
class Texture2D;
class GLView;

struct QuadVertex {
    Vec2 position;  // design units, world space
    Color4B color;
    float u = 0, v = 0;
};

// One quad: corners in the order bottom-left, bottom-right, top-right, top-left.
struct Quad {
    QuadVertex corners[4];
};

struct DrawRecord {
    const Node* node = nullptr;
    std::string nodeName;
    const Texture2D* texture = nullptr;  // nullptr for a solid colour
    std::string textureKey;
    Quad quad;
    uint64_t order = 0;
};

class Renderer {
  public:
    Renderer();
    ~Renderer();

    // Start and end of one frame's drawing; endFrame() flushes and counts draw calls. A null
    // view (or one without an SDL renderer) still records but draws nothing.
    void beginFrame(GLView* view);
    void endFrame();
    bool isInFrame() const { return _inFrame; }
    GLView* getView() const { return _view; }
    // The colour the frame is cleared to.
    void setClearColor(const Color4B& color) { _clearColor = color; }
    const Color4B& getClearColor() const { return _clearColor; }

    // A quad covering `localRect` in a node's space, mapped by `nodeToWorld`, one colour at all
    // corners, texture coordinates `uv` (0..1; y down as in the image).
    static Quad makeQuad(const AffineTransform& nodeToWorld, const Rect& localRect,
                         const Color4B& color, const Rect& uv = Rect(0, 0, 1, 1));

    // Adds a quad; texture nullptr draws a solid colour. `owner` is the node drawing it.
    void addQuad(const Node* owner, Texture2D* texture, const Quad& quad);
    // Arbitrary triangles of one texture (particles, clipped shapes).
    void addTriangles(const Node* owner, Texture2D* texture,
                      const std::vector<QuadVertex>& vertices, const std::vector<int>& indices);

    // Clipping: quads drawn between push and pop are limited to the rectangle (design units,
    // world space); nested clips intersect.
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
    void setRecording(bool enabled) { _recording = enabled; }
    bool isRecording() const { return _recording; }
    const std::vector<DrawRecord>& getRecords() const { return _records; }

    SDL_Renderer* getSdlRenderer() const;

    // Called at the end of every frame, once its drawing is on the view's surface (frame
    // captures read it there). One listener; an empty function removes it.
    void setFrameEndedListener(std::function<void()> listener) {
        _frameEndedListener = std::move(listener);
    }

  private:
    void addGeometry(const Node* owner, Texture2D* texture, const QuadVertex* vertices,
                     std::size_t vertexCount, const int* indices, std::size_t indexCount);

    struct Impl;
    std::unique_ptr<Impl> _impl;
    GLView* _view = nullptr;
    bool _inFrame = false;
    Color4B _clearColor = Color4B(0, 0, 0, 255);
    uint64_t _drawOrder = 0;
    int _lastDrawCalls = 0;
    int _lastQuads = 0;
    bool _recording = false;
    std::vector<DrawRecord> _records;
    std::function<void()> _frameEndedListener;
};

}  // namespace engine
