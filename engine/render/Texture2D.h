// Texture2D: one image held by the SDL renderer, with its size in pixels and the key it is
// cached under. Pixels keep straight (not premultiplied) alpha: SDL's blend mode multiplies by
// alpha itself, and vertex colours (tint, opacity) then multiply in without correction.
#pragma once

#include <cstdint>
#include <string>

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
    // defaults to the director's. nullptr with a log line on failure.
    static Texture2D* createWithSurface(SDL_Surface* surface, const std::string& key,
                                        SDL_Renderer* renderer = nullptr);
    // Uploads decoded pixels with a single copy (none at all beyond it when they are in Bgra
    // order). Opaque pixels let software drawing skip blending. nullptr with a log line.
    static Texture2D* createWithPixels(const DecodedPixels& pixels, const std::string& key,
                                       SDL_Renderer* renderer = nullptr);
    // Whether an SDL texture was made from pixels without any transparency.
    static bool isOpaqueSdlTexture(SDL_Texture* texture);
    // An empty texture that a Renderer can draw into (Renderer::beginRenderTarget).
    static Texture2D* createRenderTarget(int pixelsWide, int pixelsHigh, const std::string& key,
                                         SDL_Renderer* renderer = nullptr);
    ~Texture2D() override;

    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    // Size in design units: pixels divided by the director's content scale factor.
    Size getContentSize() const;
    const std::string& getKey() const { return _key; }
    bool isRenderTarget() const { return _renderTarget; }
    SDL_Texture* getSdlTexture() const { return _texture; }

  private:
    Texture2D() = default;

    SDL_Texture* _texture = nullptr;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    bool _renderTarget = false;
    std::string _key;
};

}  // namespace engine
