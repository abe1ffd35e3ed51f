// SoftwareGeometry: turns one batch into the calls SDL's software renderer draws faithfully.
// SDL 2.26's software triangle rasteriser samples a texture one texel short of the edge it is
// given and overflows (reading outside the texture) on large triangles, so quads that show an
// upright rectangle of a texture become texture copies (exact, and fast when they are not
// turned) and upright solid quads rectangle fills; other triangles get texel coordinates that
// undo the shortening and are cut small before drawing. The calls go to a SoftwareCanvas, so
// the work up to SDL can be measured on its own.
#pragma once

#include <vector>

#include "engine/render/RenderBackend.h"

namespace engine {

// A rectangle of texels (y down from the top).
struct TexelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// A rectangle of target pixels (y down).
struct PixelBox {
    float x = 0, y = 0, w = 0, h = 0;
};

// What the software path draws with; SoftwareBackend's canvas calls SDL.
class SoftwareCanvas {
  public:
    virtual ~SoftwareCanvas() = default;
    // Around every batch's calls; the texture may be nullptr (solid colours).
    virtual void beginBatch(Texture2D* texture, bool opaque) = 0;
    virtual void endBatch() = 0;
    // Texels `source` of the batch's texture onto `box`, turned `degrees` clockwise about its
    // centre and mirrored left to right first when asked, tinted by `color`.
    virtual void copy(const TexelRect& source, const PixelBox& box, double degrees, bool mirrored,
                      const Color4B& color) = 0;
    virtual void fill(const PixelBox& box, const Color4B& color) = 0;
    // Textured or solid triangles, three vertices each, texel coordinates already corrected.
    virtual void triangles(const BatchVertex* vertices, std::size_t count) = 0;
    // False once a call failed since the last check; SDL_GetError() says why.
    virtual bool takeStatus() = 0;
};

class SoftwareGeometry {
  public:
    explicit SoftwareGeometry(SoftwareCanvas& canvas) : _canvas(canvas) {}
    // The target's size in pixels: geometry wholly outside it is dropped.
    void setTargetSize(float width, float height) {
        _targetWidth = width;
        _targetHeight = height;
    }
    // Draws the batch; false after a failed call.
    bool draw(const DrawBatch& batch);

  private:
    bool tryUprightCopy(const BatchVertex* v, const int* first, const int* second);
    bool tryRectangle(const BatchVertex* v, const int* first, const int* second);
    bool fillRectangle(const BatchVertex* v, const int* corners);
    bool copyRectangle(const BatchVertex* v, const int* corners);
    void addTriangle(const BatchVertex& a, const BatchVertex& b, const BatchVertex& c, int depth);
    void splitLongestEdge(const BatchVertex& a, const BatchVertex& b, const BatchVertex& c,
                          int depth);
    void correctTexelCoordinates(BatchVertex* triangle) const;
    void flushTriangles();
    bool offTarget(float minX, float minY, float maxX, float maxY) const {
        return maxX < 0 || maxY < 0 || minX > _targetWidth || minY > _targetHeight;
    }

    SoftwareCanvas& _canvas;
    float _targetWidth = 0;
    float _targetHeight = 0;
    Texture2D* _texture = nullptr;
    int _texW = 0;
    int _texH = 0;
    std::vector<BatchVertex> _triangles;
};

}  // namespace engine
