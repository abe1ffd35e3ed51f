// Renderer: collects the quads of one frame in draw order and submits them to the SDL
// renderer, batching consecutive quads of one texture into one SDL_RenderGeometry call.
// Coordinates handed in are design units (y up); the renderer maps them through the view.
// In recording mode it also lists what was drawn, for tests.
#pragma once

#include <cstdint>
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

    // Start and end of one frame's drawing; endFrame() flushes and counts draw calls.
    void beginFrame(GLView* view);
    void endFrame();

    // Adds a quad; texture nullptr draws a solid colour. `owner` is the node drawing it.
    void addQuad(const Node* owner, Texture2D* texture, const Quad& quad);
    // Arbitrary triangles of one texture (particles, clipped shapes).
    void addTriangles(const Node* owner, Texture2D* texture, const std::vector<QuadVertex>& vertices,
                      const std::vector<int>& indices);

    // Clipping: quads drawn between push and pop are limited to the rectangle (design units,
    // world space); nested clips intersect.
    void pushClipRect(const Rect& worldRect);
    void popClipRect();

    // Draws into a texture instead of the frame until endRenderTarget().
    void beginRenderTarget(Texture2D* target, const Color4B& clearColor);
    void endRenderTarget();

    // Counter used for scene-graph touch priority: increases with every node visited.
    uint64_t nextDrawOrder() { return ++_drawOrder; }

    int getDrawCallCount() const { return _lastDrawCalls; }
    int getQuadCount() const { return _lastQuads; }

    void setRecording(bool enabled) { _recording = enabled; }
    bool isRecording() const { return _recording; }
    const std::vector<DrawRecord>& getRecords() const { return _records; }

    SDL_Renderer* getSdlRenderer() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    uint64_t _drawOrder = 0;
    int _lastDrawCalls = 0;
    int _lastQuads = 0;
    bool _recording = false;
    std::vector<DrawRecord> _records;
};

}  // namespace engine
