/*
 * Maps between frame pixels and design units for the views. The requested design size, the policy
 * and the frame size go into updateDesignResolution(), which derives the scale, origin and visible
 * area that the conversions read. A change to any input needs that call again before points are
 * converted.
 */
#include "engine/view/GLView.h"

#include <algorithm>
#include <chrono>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"

namespace engine {

GLView::~GLView() = default;

double GLView::monotonicSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    // Written as negated comparisons so that NaN is rejected too.
    if (!(width > 0) || !(height > 0)) {
        logError("GLView::setDesignResolutionSize: bad size %gx%g ignored",
                 static_cast<double>(width), static_cast<double>(height));
        return;
    }
    _requestedDesignSize = Size(width, height);
    _policy = policy;
    updateDesignResolution();
}

void GLView::updateDesignResolution() {
    const Size frame = _frameSize;
    // Starts from the size as requested, not the last fitted one, so repeated resizes do not build
    // on each other.
    Size design = _requestedDesignSize;
    if (design.width <= 0 || design.height <= 0)
        design = frame;
    // Without a usable frame or design the mapping becomes the identity, which keeps the divisions
    // below and in frameToDesign() away from zero.
    if (frame.width <= 0 || frame.height <= 0 || design.width <= 0 || design.height <= 0) {
        _designSize = design;
        _scaleX = _scaleY = 1;
        _viewOrigin = Vec2::ZERO;
        _visibleSize = design;
        _visibleOrigin = Vec2::ZERO;
        return;
    }
    ResolutionPolicy policy = _policy;
    if (policy == ResolutionPolicy::FIXED_HEIGHT_OR_SHOW_ALL) {
        // Compares aspect ratios without dividing. A 1024x768 frame with a 1920x1080 design gives
        // 1105920 < 1474560, so SHOW_ALL; equal shapes take FIXED_HEIGHT.
        const bool narrower = frame.width * design.height < design.width * frame.height;
        policy = narrower ? ResolutionPolicy::SHOW_ALL : ResolutionPolicy::FIXED_HEIGHT;
    }
    switch (policy) {
        case ResolutionPolicy::FIXED_HEIGHT_OR_SHOW_ALL:  // resolved above
        case ResolutionPolicy::FIXED_HEIGHT:
            // The height is what the layout is built for; the width shows more or less of it.
            _scaleX = _scaleY = frame.height / design.height;
            // A 2400x1080 frame with a 1280x720 design has scale 1.5, so the width becomes 1600.
            design.width = frame.width / _scaleX;
            _viewOrigin = Vec2::ZERO;
            break;
        case ResolutionPolicy::FIXED_WIDTH:
            _scaleX = _scaleY = frame.width / design.width;
            design.height = frame.height / _scaleY;
            _viewOrigin = Vec2::ZERO;
            break;
        case ResolutionPolicy::SHOW_ALL: {
            // The smaller ratio lets both sides fit. For 1024x768 and 1920x1080 it is about 0.533;
            // the picture is 576 pixels high, leaving 96 above and below.
            const float scale = std::min(frame.width / design.width, frame.height / design.height);
            _scaleX = _scaleY = scale;
            _viewOrigin = Vec2((frame.width - design.width * scale) / 2,
                               (frame.height - design.height * scale) / 2);
            break;
        }
    }
    _designSize = design;
    _visibleSize = design;
    _visibleOrigin = Vec2::ZERO;
}

Size GLView::getVisibleSize() const {
    return _visibleSize;
}

Vec2 GLView::getVisibleOrigin() const {
    return _visibleOrigin;
}

Rect GLView::getFrameRectInDesign() const {
    if (!(_scaleX > 0) || !(_scaleY > 0) || _frameSize.width <= 0 || _frameSize.height <= 0)
        return Rect(_visibleOrigin.x, _visibleOrigin.y, _visibleSize.width, _visibleSize.height);
    // With those 96-pixel bars the rectangle starts at y -180 and is 1440 units high.
    return Rect(-_viewOrigin.x / _scaleX, -_viewOrigin.y / _scaleY, _frameSize.width / _scaleX,
                _frameSize.height / _scaleY);
}

void GLView::notifyFrameResized() {
    // Checked first, so getInstance() is reached only while a director runs.
    if (!Director::ifRunning())
        return;
    Director* director = Director::getInstance();
    // A view that is not the director's has no scene to tell.
    if (director->getOpenGLView() != this || !director->getEventDispatcher())
        return;
    director->getEventDispatcher()->dispatchCustomEvent(EVENT_FRAME_RESIZED);
}

Vec2 GLView::frameToDesign(const Vec2& framePoint) const {
    // Flips y before removing the origin: in a 768-pixel frame with 96-pixel bars, frame y 672 is
    // 96 from the bottom, which is design y 0.
    const float fromBottom = _frameSize.height - framePoint.y;
    return Vec2((framePoint.x - _viewOrigin.x) / _scaleX, (fromBottom - _viewOrigin.y) / _scaleY);
}

// Undoes frameToDesign() in reverse order, so the two must change together.
Vec2 GLView::designToFrame(const Vec2& designPoint) const {
    const float fromBottom = designPoint.y * _scaleY + _viewOrigin.y;
    return Vec2(designPoint.x * _scaleX + _viewOrigin.x, _frameSize.height - fromBottom);
}

}  // namespace engine
