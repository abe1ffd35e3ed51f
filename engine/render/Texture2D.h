// Texture2D: one image held by the SDL renderer, with its size in pixels, the key it is cached
// under and whether every pixel is opaque. Pixels keep straight (not premultiplied) alpha:
// SDL's blend mode multiplies by alpha itself, and vertex colours (tint, opacity) then
// multiply in without correction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/render/PngDecoder.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

class Texture2D : public Ref {
  public:
    // Uploads a copy of the surface (any pixel format; converted to RGBA). The renderer
    // defaults to the one of the bound backend (the director's view). nullptr with a log line
    // on failure.
    static Texture2D* createWithSurface(SDL_Surface* surface, const std::string& key,
                                        SDL_Renderer* renderer = nullptr);
    // Uploads decoded pixels with a single copy (none at all beyond it when they are in Bgra
    // order, the renderers' own). nullptr with a log line on failure.
    static Texture2D* createWithPixels(const DecodedPixels& pixels, const std::string& key,
                                       SDL_Renderer* renderer = nullptr);
    // An empty texture that a Renderer can draw into (Renderer::beginRenderTarget).
    static Texture2D* createRenderTarget(int pixelsWide, int pixelsHigh, const std::string& key,
                                         SDL_Renderer* renderer = nullptr);
    ~Texture2D() override;

    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    const std::string& getKey() const { return _key; }
    bool isRenderTarget() const { return _renderTarget; }
    // Every pixel has alpha 255 (found at upload), so drawing it needs no blending.
    bool isOpaque() const { return _opaque; }
    // The SDL texture; pixels that were let go are decoded and uploaded again first.
    SDL_Texture* getSdlTexture();
    // The SDL texture as it is: nullptr while the pixels are let go.
    SDL_Texture* getSdlTextureIfPresent() const { return _texture; }
    // Whether the pixel at (x, y) (texture pixels, y down) is drawn at all, to within the
    // coverage grid (one sample per kCoverageCell x kCoverageCell pixels): hit tests by shape.
    // False outside the texture; true everywhere for opaque textures and render targets.
    bool coversPixel(int x, int y) const;
    static constexpr int kCoverageCell = 4;
    // Alpha at or above which a sampled pixel counts as drawn.
    static constexpr uint8_t kCoverageAlpha = 32;
    // Uploads `pixels` anew into this same texture object (a lost GL context wiped the old
    // one): sprites that hold it draw the new upload. False, keeping the old, on failure.
    bool replacePixels(const DecodedPixels& pixels);

    // The software backend keeps a full-screen picture as a copy at the size it is shown, and
    // then needs the picture's own pixels only to draw it some other way: it lets them go, and
    // the texture cache, which knows where they came from, brings them back when asked
    // (getSdlTexture). Size, opacity and coverage stay. False, changing nothing, for render
    // targets and for a texture that once had to be brought back (it is drawn other ways).
    bool letPixelsGo();
    bool arePixelsLetGo() const { return _pixelsLetGo; }

  private:
    Texture2D() = default;
    // Samples alpha from pixels in memory (4 bytes a pixel, alpha last, `pitch` bytes a row).
    void buildCoverage(const uint8_t* pixels, int pitch);

    SDL_Texture* _texture = nullptr;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    bool _renderTarget = false;
    bool _opaque = false;
    bool _pixelsLetGo = false;
    bool _broughtBack = false;
    std::string _key;
    // One bit per coverage cell, row by row; empty when every pixel counts as drawn.
    std::vector<uint8_t> _coverage;
    int _coverageColumns = 0;
};

}  // namespace engine
