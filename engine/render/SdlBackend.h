// SdlBackend: draws the Renderer's batches with an SDL renderer (the window's accelerated one)
// through SDL_RenderGeometry, with SDL's clip rectangle and render targets. The view owns the
// SDL renderer and this backend; textures made without naming a renderer go to the backend
// bound last (Renderer::setBackend).
#pragma once

#include <memory>

#include "engine/render/RenderBackend.h"

struct SDL_Renderer;

namespace engine {

class SdlBackend : public RenderBackend {
  public:
    // The backend for `renderer` (not owned): a SoftwareBackend when it draws in software.
    static std::unique_ptr<SdlBackend> create(SDL_Renderer* renderer);
    // True when `renderer` draws in software (headless, or a window without acceleration).
    static bool isSoftwareRenderer(SDL_Renderer* renderer);
    // The SDL renderer of the backend bound last, or nullptr.
    static SDL_Renderer* boundRenderer();

    explicit SdlBackend(SDL_Renderer* renderer);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    void beginFrame(const Color4B& clearColor) override;
    void endFrame() override;
    void draw(const DrawBatch& batch) override;
    void setClip(const PixelRect* clip) override;
    bool beginRenderTarget(Texture2D* target, const Color4B& clearColor) override;
    void endRenderTarget() override;
    void bind() override;
    // The view made a new SDL renderer (a new frame size); call before the old one goes.
    virtual void setSdlRenderer(SDL_Renderer* renderer) { _renderer = renderer; }

  protected:
    SDL_Renderer* sdlRenderer() const { return _renderer; }
    // Opaque batches of a texture drawn with blending are drawn without it; restores after.
    class OpaqueScope;

  private:
    SDL_Renderer* _renderer;
};

}  // namespace engine
