// SoftwareBackend: the SDL backend for SDL's software renderer (headless runs, windows without
// acceleration). Batches go through SoftwareGeometry, which turns upright quads into texture
// copies and fills; opaque full-screen art is scaled to the screen once and then copied as it
// is, instead of being scaled again every frame, and blended scaled copies are scaled into a
// kept scratch and then blended unscaled, SDL's fast path.
#pragma once

#include <memory>

#include "engine/render/SdlBackend.h"

namespace engine {

class SoftwareCanvas;
class SoftwareGeometry;

class SoftwareBackend : public SdlBackend {
  public:
    explicit SoftwareBackend(SDL_Renderer* renderer);
    ~SoftwareBackend() override;

    void beginFrame(const Color4B& clearColor) override;
    void endFrame() override;
    void draw(const DrawBatch& batch) override;
    void setClip(const PixelRect* clip) override;
    bool beginRenderTarget(Texture2D* target, const Color4B& clearColor) override;
    void endRenderTarget() override;
    void setSdlRenderer(SDL_Renderer* renderer) override;

  private:
    class SdlCanvas;
    void updateTargetSize();

    std::unique_ptr<SdlCanvas> _canvas;
    std::unique_ptr<SoftwareGeometry> _geometry;
};

}  // namespace engine
