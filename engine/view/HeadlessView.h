// HeadlessView: a view without a window. It draws with SDL's software renderer into an
// offscreen surface, runs on a virtual clock (every frame lasts exactly the animation
// interval) and takes its input from calls, so tests and headless runs are deterministic.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/render/SdlBackend.h"
#include "engine/view/GLView.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace engine {

class HeadlessView : public GLView {
  public:
    // Frame size in pixels; nullptr with a log line when the surface cannot be made.
    static HeadlessView* create(int frameWidth, int frameHeight);
    ~HeadlessView() override;

    Size getFrameSize() const override { return _frameSize; }
    // Makes a new surface of that size (what was drawn is lost) and tells the scene. Textures
    // made before stay valid but draw nothing afterwards: resize before loading art, or use it
    // for layout checks.
    void setFrameSize(float width, float height) override;

    // Injected input waits in a queue until the next pollEvents(), that is the next frame.
    // Touch points are in design units; mouse points in frame pixels (y down) like a window's.
    void touchBegan(int id, const Vec2& designPoint);
    void touchMoved(int id, const Vec2& designPoint);
    void touchEnded(int id, const Vec2& designPoint);
    void touchCancelled(int id, const Vec2& designPoint);
    void mouseDown(const Vec2& framePoint);
    void mouseMove(const Vec2& framePoint);
    void mouseUp(const Vec2& framePoint);
    void keyDown(EventKeyboard::KeyCode code);
    void keyUp(EventKeyboard::KeyCode code);
    std::size_t pendingInputCount() const { return _pending.size(); }

    void pollEvents() override;
    double nextFrameDelta() override;
    void swapBuffers() override {}
    bool windowShouldClose() const override { return _closeRequested; }
    void requestClose() { _closeRequested = true; }
    bool isHeadless() const override { return true; }
    // Sleeps out the frame only when real-time pacing is on (off by default).
    void pace(double frameStartSeconds, double interval) override;
    void setRealTimePacing(bool enabled) { _realTimePacing = enabled; }
    bool isRealTimePacing() const { return _realTimePacing; }
    bool isOnVirtualClock() const override { return !_realTimePacing; }
    void setTitle(const std::string&) override {}

    RenderBackend* getRenderBackend() const override { return _backend.get(); }
    void releaseDrawingCaches() override;
    SDL_Surface* getSurface() const { return _surface; }
    bool saveScreenshot(const std::string& path) override;
    // RGBA of one frame pixel (y down); transparent black outside the frame.
    Color4B readPixel(int x, int y) const;

  private:
    HeadlessView() = default;
    bool makeSurface(int width, int height);
    void destroySurface();

    struct InputEvent {
        enum class Kind { TouchBegan, TouchMoved, TouchEnded, TouchCancelled, Key } kind;
        int id = 0;
        Vec2 point;
        EventKeyboard::KeyCode key = EventKeyboard::KeyCode::KEY_NONE;
        bool pressed = false;
    };
    std::deque<InputEvent> _pending;
    bool _mouseDown = false;
    bool _closeRequested = false;
    bool _realTimePacing = false;
    SDL_Surface* _surface = nullptr;
    SDL_Renderer* _renderer = nullptr;
    // Renderers replaced by resizes, kept for the textures they own.
    struct Retired {
        SDL_Surface* surface;
        SDL_Renderer* renderer;
    };
    std::vector<Retired> _retired;
    std::unique_ptr<SdlBackend> _backend;  // kept across new surfaces: the renderer holds it
};

}  // namespace engine
