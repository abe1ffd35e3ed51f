// The view: the window or headless surface the director draws into, its design resolution
// and its clock. Input arrives here and is handed to the event dispatcher as touches and keys.
// The name says GL for the game's sake (the game's code names it so); it draws through any of
// the engine's backends, GL or none.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/render/RenderBackend.h"

namespace engine {

enum class ResolutionPolicy {
    // The design height fills the frame; the visible width follows the frame's aspect ratio.
    FIXED_HEIGHT,
    // The design width fills the frame; the visible height follows.
    FIXED_WIDTH,
    // The whole design fits; bars where the aspect ratio differs.
    SHOW_ALL,
    // FIXED_HEIGHT on frames at least as wide as the design's shape, SHOW_ALL on narrower
    // ones: a wide phone uses its whole width, a 4:3 tablet sees the whole design with borders.
    FIXED_HEIGHT_OR_SHOW_ALL,
};

class GLView : public Ref {
  public:
    // The custom event a view dispatches after its frame changed size (a resized window), once
    // the design mapping follows the new frame; scenes lay out again on it.
    static constexpr const char* EVENT_FRAME_RESIZED = "engine.view.frameResized";

    ~GLView() override;

    virtual Size getFrameSize() const = 0;
    virtual void setFrameSize(float width, float height) = 0;
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return _designSize; }
    // The size asked for in setDesignResolutionSize, before the policy fitted it to the frame:
    // the size scene files are laid out for.
    Size getRequestedDesignResolutionSize() const { return _requestedDesignSize; }
    ResolutionPolicy getResolutionPolicy() const { return _policy; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // The whole frame in design units. Where SHOW_ALL leaves borders it reaches past the design
    // area (a negative origin), so art can cover the borders too.
    Rect getFrameRectInDesign() const;
    // Pixels per design unit.
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    // Frame pixels (y down) to design units (y up), and back.
    Vec2 frameToDesign(const Vec2& framePoint) const;
    Vec2 designToFrame(const Vec2& designPoint) const;

    // Handles pending input (touches, mouse, keys, window events) through the director's
    // event dispatcher.
    virtual void pollEvents() = 0;
    // Seconds since the previous frame: real time in a window, exactly the animation interval
    // headless.
    virtual double nextFrameDelta() = 0;
    // Presents what was drawn this frame.
    virtual void swapBuffers() = 0;
    virtual bool windowShouldClose() const = 0;
    virtual bool isHeadless() const = 0;
    // True when each frame advances exactly one frame interval whatever the wall clock says
    // (headless without pacing, or a window with the fixed clock): such runs must be repeatable,
    // so work handed to other threads is waited for at the frame it was asked for.
    virtual bool isOnVirtualClock() const { return false; }
    // Sleeps what is left of the frame interval; headless views pace only when asked to.
    virtual void pace(double frameStartSeconds, double interval) = 0;
    virtual void setTitle(const std::string& title) = 0;
    // Takes the window off the screen at once, for a quit that the player sees happen when
    // asked while the teardown goes on; a view without a window does nothing.
    virtual void hideWindow() {}
    // Drops what the drawing keeps derived from textures (pre-scaled copies of full-screen
    // art), so textures nothing else holds can go at once; the next frames rebuild what they
    // draw. For a scene change that must not hold two scenes' art at the same time.
    virtual void releaseDrawingCaches() {}

    // Seconds on a monotonic clock, for frame pacing.
    static double monotonicSeconds();

    // Where the frame's drawing goes (SDL's software renderer on an offscreen surface
    // headless); owned by the view.
    virtual RenderBackend* getRenderBackend() const = 0;
    // Design units to frame pixels, as designToFrame() maps them.
    PixelMapping getPixelMapping() const {
        return PixelMapping{_scaleX, _scaleY, _viewOrigin.x, _viewOrigin.y, _frameSize.height};
    }
    // Writes the last drawn frame as a PNG; false with a log line on failure.
    virtual bool saveScreenshot(const std::string& path) = 0;

  protected:
    GLView() = default;
    // Recomputes scale, visible area and origin from the frame size, the requested design size
    // and the policy; views call it when their frame size changes.
    void updateDesignResolution();
    // Tells the director's scene, through EVENT_FRAME_RESIZED, that the frame changed size.
    void notifyFrameResized();
    // The frame size the mapping is computed against (set by the views).
    Size _frameSize;

    Size _requestedDesignSize;  // as asked; FIXED_HEIGHT and FIXED_WIDTH widen one side of it
    Size _designSize;
    ResolutionPolicy _policy = ResolutionPolicy::FIXED_HEIGHT;
    float _scaleX = 1;
    float _scaleY = 1;
    Vec2 _viewOrigin;  // frame pixels of the design origin, from the frame's bottom-left corner
    Size _visibleSize;
    Vec2 _visibleOrigin;
};

}  // namespace engine
