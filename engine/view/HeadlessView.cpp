#include "engine/view/HeadlessView.h"

#include <SDL.h>
#include <SDL_image.h>
#include <functional>  // before core headers that use it without including it
#include <memory>

#include <chrono>
#include <thread>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/render/SdlBackend.h"

namespace engine {

namespace {
// The mouse's left button is touch 0, as in the window.
constexpr int kMouseTouchId = 0;
constexpr int kMaxFrameSide = 16384;
}  // namespace

HeadlessView* HeadlessView::create(int frameWidth, int frameHeight) {
    auto* view = new HeadlessView();
    if (!view->makeSurface(frameWidth, frameHeight)) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

HeadlessView::~HeadlessView() {
    _backend.reset();
    destroySurface();
}

bool HeadlessView::makeSurface(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) {
        logError("HeadlessView: bad frame size %dx%d", width, height);
        return false;
    }
    // The format SDL gives textures made from images: copies into a frame of the same format
    // take SDL's fast paths instead of converting every pixel.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        logError("HeadlessView: cannot make a %dx%d surface: %s", width, height, SDL_GetError());
        return false;
    }
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        logError("HeadlessView: cannot make a software renderer: %s", SDL_GetError());
        SDL_FreeSurface(surface);
        return false;
    }
    // The backend moves to the new renderer while the old one (and its textures) still exist.
    if (_backend)
        _backend->setSdlRenderer(renderer);
    else
        _backend = SdlBackend::create(renderer);
    // The renderer being replaced owns every texture made so far: SDL frees them with it. It
    // stays until the view goes, so those textures stay valid objects (they draw nothing on
    // the new surface); a window keeps its one renderer across resizes and has no such limit.
    if (_renderer)
        _retired.push_back({_surface, _renderer});
    _surface = surface;
    _renderer = renderer;
    _frameSize = Size(static_cast<float>(width), static_cast<float>(height));
    updateDesignResolution();
    return true;
}

void HeadlessView::destroySurface() {
    if (_renderer)
        SDL_DestroyRenderer(_renderer);
    if (_surface)
        SDL_FreeSurface(_surface);
    _renderer = nullptr;
    _surface = nullptr;
    for (const Retired& old : _retired) {
        SDL_DestroyRenderer(old.renderer);
        SDL_FreeSurface(old.surface);
    }
    _retired.clear();
}

void HeadlessView::setFrameSize(float width, float height) {
    if (makeSurface(static_cast<int>(width), static_cast<int>(height)))
        notifyFrameResized();
}

void HeadlessView::touchBegan(int id, const Vec2& designPoint) {
    _pending.push_back({InputEvent::Kind::TouchBegan, id, designPoint});
}
void HeadlessView::touchMoved(int id, const Vec2& designPoint) {
    _pending.push_back({InputEvent::Kind::TouchMoved, id, designPoint});
}
void HeadlessView::touchEnded(int id, const Vec2& designPoint) {
    _pending.push_back({InputEvent::Kind::TouchEnded, id, designPoint});
}
void HeadlessView::touchCancelled(int id, const Vec2& designPoint) {
    _pending.push_back({InputEvent::Kind::TouchCancelled, id, designPoint});
}

void HeadlessView::mouseDown(const Vec2& framePoint) {
    _mouseDown = true;
    touchBegan(kMouseTouchId, frameToDesign(framePoint));
}
void HeadlessView::mouseMove(const Vec2& framePoint) {
    if (_mouseDown)
        touchMoved(kMouseTouchId, frameToDesign(framePoint));
}
void HeadlessView::mouseUp(const Vec2& framePoint) {
    if (!_mouseDown)
        return;
    _mouseDown = false;
    touchEnded(kMouseTouchId, frameToDesign(framePoint));
}

void HeadlessView::keyDown(EventKeyboard::KeyCode code) {
    InputEvent event{InputEvent::Kind::Key};
    event.key = code;
    event.pressed = true;
    _pending.push_back(event);
}
void HeadlessView::keyUp(EventKeyboard::KeyCode code) {
    InputEvent event{InputEvent::Kind::Key};
    event.key = code;
    event.pressed = false;
    _pending.push_back(event);
}

void HeadlessView::pollEvents() {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // Handlers may inject more input; that waits for the next frame, as it would in a window.
    std::deque<InputEvent> events;
    events.swap(_pending);
    if (!dispatcher)
        return;
    for (const InputEvent& event : events) {
        switch (event.kind) {
            case InputEvent::Kind::TouchBegan:
                dispatcher->handleTouchBegan(event.id, event.point);
                break;
            case InputEvent::Kind::TouchMoved:
                dispatcher->handleTouchMoved(event.id, event.point);
                break;
            case InputEvent::Kind::TouchEnded:
                dispatcher->handleTouchEnded(event.id, event.point);
                break;
            case InputEvent::Kind::TouchCancelled:
                dispatcher->handleTouchCancelled(event.id, event.point);
                break;
            case InputEvent::Kind::Key:
                dispatcher->handleKey(event.key, event.pressed);
                break;
        }
    }
}

double HeadlessView::nextFrameDelta() {
    return Director::getInstance()->getAnimationInterval();
}

void HeadlessView::pace(double frameStartSeconds, double interval) {
    if (!_realTimePacing)
        return;
    const double left = frameStartSeconds + interval - monotonicSeconds();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

void HeadlessView::releaseDrawingCaches() {
    // A backend told of its renderer anew starts over on what it derived from textures.
    if (_backend && _renderer)
        _backend->setSdlRenderer(_renderer);
}

bool HeadlessView::saveScreenshot(const std::string& path) {
    if (!_surface) {
        logError("HeadlessView::saveScreenshot: no surface to save to '%s'", path.c_str());
        return false;
    }
    if (IMG_SavePNG(_surface, path.c_str()) != 0) {
        logError("HeadlessView::saveScreenshot: cannot write '%s': %s", path.c_str(),
                 IMG_GetError());
        return false;
    }
    return true;
}

Color4B HeadlessView::readPixel(int x, int y) const {
    if (!_surface || x < 0 || y < 0 || x >= _surface->w || y >= _surface->h)
        return Color4B(0, 0, 0, 0);
    const auto* row = static_cast<const uint8_t*>(_surface->pixels) + y * _surface->pitch;
    uint32_t pixel = 0;
    SDL_memcpy(&pixel, row + x * 4, 4);
    Color4B color;
    SDL_GetRGBA(pixel, _surface->format, &color.r, &color.g, &color.b, &color.a);
    return color;
}

}  // namespace engine
