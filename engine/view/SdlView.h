// SdlView: the window, on the desktop and on a phone (SDL's Android surface). An SDL2 window and
// renderer (accelerated, software as a fallback); the mouse's left button and touch-screen
// fingers become touches, keys become key codes, and a phone's app events or minimising or
// hiding the window send the application to the background.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/core/Event.h"
#include "engine/render/SdlBackend.h"
#include "engine/view/GLView.h"

struct SDL_Renderer;
struct SDL_Window;
union SDL_Event;

namespace engine {

class SdlView : public GLView {
  public:
    // nullptr with a log line when no window can be opened (no display, for instance).
    // `fullscreen`: the window fills the screen at the screen's resolution from the start.
    static SdlView* create(const std::string& title, int width, int height,
                           bool fullscreen = false);
    ~SdlView() override;

    Size getFrameSize() const override { return _frameSize; }
    void setFrameSize(float width, float height) override;

    void pollEvents() override;
    double nextFrameDelta() override;
    void swapBuffers() override;
    bool windowShouldClose() const override { return _closeRequested; }
    bool isHeadless() const override { return false; }
    void pace(double frameStartSeconds, double interval) override;
    void setTitle(const std::string& title) override;
    void hideWindow() override;
    bool isWindowShown() const;

    RenderBackend* getRenderBackend() const override { return _backend.get(); }
    // With the fixed clock every frame advances exactly one frame interval and nothing sleeps,
    // so a window's run is as repeatable as a headless one (renderer comparisons, recordings).
    void setFixedClock(bool fixed) { _fixedClock = fixed; }
    // The clock frames are timed by (GLView::monotonicSeconds unless set; tests play a display
    // of another refresh rate with it). nullptr puts the real one back.
    void setClock(std::function<double()> clock);
    bool isFixedClock() const { return _fixedClock; }
    bool isOnVirtualClock() const override { return _fixedClock; }
    // The SDL render driver in use ("opengles2", "opengl", "software", ...).
    const std::string& getRenderDriverName() const { return _renderDriverName; }
    // The engine's key code for an SDL key code; KEY_NONE for keys the game has no use for.
    // Escape and the Android back key are both KEY_BACK.
    static EventKeyboard::KeyCode keyCodeForSdlKey(int32_t sdlKey);
    // Reads back the frame drawn since the last swapBuffers(); call it before presenting.
    bool saveScreenshot(const std::string& path) override;

    // Events as SDL's Android port queues them, from any thread, into SDL's own queue (a JVM
    // test plays the phone's part with them). Finger coordinates are 0..1 of the window, y down.
    enum class FingerPhase { Down, Motion, Up };
    static bool queueFinger(FingerPhase phase, int64_t finger, float x, float y);
    static bool queueBackKey(bool down);
    // An SDL event without data by its SDL name: "SDL_APP_WILLENTERBACKGROUND",
    // "SDL_APP_DIDENTERBACKGROUND", "SDL_APP_WILLENTERFOREGROUND", "SDL_APP_DIDENTERFOREGROUND",
    // "SDL_APP_LOWMEMORY", "SDL_APP_TERMINATING", "SDL_RENDER_DEVICE_RESET",
    // "SDL_RENDER_TARGETS_RESET", "SDL_QUIT". False for another name or a full queue.
    static bool queueSystemEvent(const std::string& sdlName);

  private:
    SdlView() = default;
    bool open(const std::string& title, int width, int height, bool fullscreen);
    void handleEvent(const SDL_Event& event);
    void refreshFrameSize();
    Vec2 windowToFrame(float x, float y) const;
    int touchIdForFinger(int64_t fingerId);
    void setInBackground(bool background);

    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    std::unique_ptr<SdlBackend> _backend;
    bool _closeRequested = false;
    bool _mouseDown = false;
    Vec2 _lastMousePoint;  // design units
    bool _inBackground = false;
    double _lastFrameSeconds = 0;
    std::function<double()> _clock;  // empty: monotonicSeconds
    bool _fixedClock = false;
    std::string _renderDriverName;
    std::map<int64_t, int> _fingerTouchIds;
    int _nextFingerTouchId = 1;  // touch 0 is the mouse
};

}  // namespace engine
