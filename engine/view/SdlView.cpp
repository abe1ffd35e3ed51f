#include "engine/view/SdlView.h"

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/view/Application.h"

namespace engine {

namespace {

constexpr int kMouseTouchId = 0;
// A frame that took longer than this (a stall, a debugger) counts as this long, so timed
// actions do not jump.
constexpr double kLongestFrame = 0.25;

using KeyCode = EventKeyboard::KeyCode;

}  // namespace

KeyCode SdlView::keyCodeForSdlKey(int32_t key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_A) + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_0) + (key - SDLK_0));
    }
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return KeyCode::KEY_BACK;
        case SDLK_SPACE:
            return KeyCode::KEY_SPACE;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyCode::KEY_ENTER;
        case SDLK_BACKSPACE:
            return KeyCode::KEY_BACKSPACE;
        case SDLK_LEFT:
            return KeyCode::KEY_LEFT_ARROW;
        case SDLK_RIGHT:
            return KeyCode::KEY_RIGHT_ARROW;
        case SDLK_UP:
            return KeyCode::KEY_UP_ARROW;
        case SDLK_DOWN:
            return KeyCode::KEY_DOWN_ARROW;
        default:
            return KeyCode::KEY_NONE;
    }
}

SdlView* SdlView::create(const std::string& title, int width, int height, bool fullscreen) {
    auto* view = new SdlView();
    if (!view->open(title, width, height, fullscreen)) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool SdlView::open(const std::string& title, int width, int height, bool fullscreen) {
    if (width <= 0 || height <= 0) {
        logError("SdlView: bad window size %dx%d", width, height);
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        logError("SdlView: cannot start SDL video: %s", SDL_GetError());
        return false;
    }
    // Asked for where the backend draws through a GL context.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    // Fingers arrive as finger events; mouse events synthesised from them would double them.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // On a phone: the loop goes on while the activity is paused (drawing nothing, the game in
    // the background), so the game hears of the pause when it happens rather than at the
    // resume; and the back key reaches the game as SDLK_AC_BACK instead of ending the activity.
    SDL_SetHint(SDL_HINT_ANDROID_BLOCK_ON_PAUSE, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_DisplayMode desktop{};
    if (fullscreen && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 &&
        desktop.h > 0) {
        // Made at the screen's size, so nothing is first laid out for the windowed size.
        width = desktop.w;
        height = desktop.h;
    }
    _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                   (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!_window) {
        logError("SdlView: cannot open a %dx%d window: %s", width, height, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    _renderer =
        SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!_renderer) {
        logWarning("SdlView: no accelerated renderer (%s); using the software one", SDL_GetError());
        _renderer =
            SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!_renderer) {
        logError("SdlView: cannot create a renderer: %s", SDL_GetError());
        SDL_DestroyWindow(_window);
        _window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(_renderer, &info) == 0 && info.name)
        _renderDriverName = info.name;
    log(LogLevel::Debug, "SdlView: %dx%d window drawn by SDL's %s renderer", width, height,
        _renderDriverName.c_str());
    _backend = SdlBackend::create(_renderer);
    // Making a GL renderer re-creates the window (shown, hidden, shown again): those events
    // tell of the making, not of the player leaving, so they never reach the game.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    refreshFrameSize();
    _lastFrameSeconds = monotonicSeconds();
    return true;
}

SdlView::~SdlView() {
    _backend.reset();
    if (_renderer)
        SDL_DestroyRenderer(_renderer);
    if (_window) {
        SDL_DestroyWindow(_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

void SdlView::refreshFrameSize() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(_renderer, &width, &height) != 0) {
        SDL_GetWindowSize(_window, &width, &height);
    }
    _frameSize = Size(static_cast<float>(width), static_cast<float>(height));
    updateDesignResolution();
}

void SdlView::setFrameSize(float width, float height) {
    if (!(width > 0) || !(height > 0))
        return;
    SDL_SetWindowSize(_window, static_cast<int>(width), static_cast<int>(height));
    refreshFrameSize();
}

void SdlView::hideWindow() {
    if (_window)
        SDL_HideWindow(_window);
}

bool SdlView::isWindowShown() const {
    return _window && (SDL_GetWindowFlags(_window) & SDL_WINDOW_SHOWN) != 0 &&
           (SDL_GetWindowFlags(_window) & SDL_WINDOW_HIDDEN) == 0;
}

void SdlView::setTitle(const std::string& title) {
    if (_window)
        SDL_SetWindowTitle(_window, title.c_str());
}

Vec2 SdlView::windowToFrame(float x, float y) const {
    // Window points and renderer pixels differ on high-density screens.
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(_window, &windowWidth, &windowHeight);
    const float sx = windowWidth > 0 ? _frameSize.width / static_cast<float>(windowWidth) : 1;
    const float sy = windowHeight > 0 ? _frameSize.height / static_cast<float>(windowHeight) : 1;
    return Vec2(x * sx, y * sy);
}

int SdlView::touchIdForFinger(int64_t fingerId) {
    auto it = _fingerTouchIds.find(fingerId);
    if (it != _fingerTouchIds.end())
        return it->second;
    const int id = _nextFingerTouchId++;
    if (_nextFingerTouchId > 1000000)
        _nextFingerTouchId = 1;
    _fingerTouchIds[fingerId] = id;
    return id;
}

void SdlView::setInBackground(bool background) {
    if (background == _inBackground)
        return;
    _inBackground = background;
    Application* application = Application::getInstance();
    if (!application)
        return;
    if (background) {
        application->applicationDidEnterBackground();
    } else {
        application->applicationWillEnterForeground();
    }
}

bool SdlView::queueFinger(FingerPhase phase, int64_t finger, float x, float y) {
    SDL_Event event{};
    event.type = phase == FingerPhase::Down     ? SDL_FINGERDOWN
                 : phase == FingerPhase::Motion ? SDL_FINGERMOTION
                                                : SDL_FINGERUP;
    event.tfinger.touchId = 1;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.pressure = phase == FingerPhase::Up ? 0.0f : 1.0f;
    return SDL_PushEvent(&event) == 1;
}

bool SdlView::queueBackKey(bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = SDLK_AC_BACK;
    event.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    return SDL_PushEvent(&event) == 1;
}

bool SdlView::queueSystemEvent(const std::string& sdlName) {
    static const std::pair<const char*, Uint32> kTypes[] = {
        {"SDL_APP_WILLENTERBACKGROUND", SDL_APP_WILLENTERBACKGROUND},
        {"SDL_APP_DIDENTERBACKGROUND", SDL_APP_DIDENTERBACKGROUND},
        {"SDL_APP_WILLENTERFOREGROUND", SDL_APP_WILLENTERFOREGROUND},
        {"SDL_APP_DIDENTERFOREGROUND", SDL_APP_DIDENTERFOREGROUND},
        {"SDL_APP_LOWMEMORY", SDL_APP_LOWMEMORY},
        {"SDL_APP_TERMINATING", SDL_APP_TERMINATING},
        {"SDL_RENDER_DEVICE_RESET", SDL_RENDER_DEVICE_RESET},
        {"SDL_RENDER_TARGETS_RESET", SDL_RENDER_TARGETS_RESET},
        {"SDL_QUIT", SDL_QUIT},
    };
    for (const auto& [name, type] : kTypes) {
        if (sdlName == name) {
            SDL_Event event{};
            event.type = type;
            return SDL_PushEvent(&event) == 1;
        }
    }
    return false;
}

void SdlView::pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handleEvent(event);
}

void SdlView::handleEvent(const SDL_Event& event) {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    switch (event.type) {
        // The window closed, or on a phone the system ends the app: the loop ends and the one
        // teardown runs.
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            _closeRequested = true;
            break;
        // The system is short of memory (Android's onLowMemory / onTrimMemory arrive as this
        // event): frames, then the textures nothing on screen uses.
        case SDL_APP_LOWMEMORY:
            if (SpriteFrameCache* frames = SpriteFrameCache::getInstance())
                frames->removeUnusedSpriteFrames();
            Director::getInstance()->purgeCachedData();
            break;
        // A phone's app lifecycle as SDL's Android port reports it. The game hears one
        // background event when the app has left the screen and one foreground event when it
        // comes back; the "will" / "did" pair around each adds nothing the game acts on.
        case SDL_APP_DIDENTERBACKGROUND:
            setInBackground(true);
            break;
        case SDL_APP_WILLENTERFOREGROUND:
            setInBackground(false);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERFOREGROUND:
            break;
        // The GL context was lost (a phone paused long enough) or render targets were wiped:
        // every texture is uploaded again from its source, under the same texture objects.
        case SDL_RENDER_DEVICE_RESET:
        case SDL_RENDER_TARGETS_RESET:
            if (TextureCache* textures = TextureCache::getInstance())
                textures->reloadAll(event.type == SDL_RENDER_DEVICE_RESET);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    refreshFrameSize();
                    notifyFrameResized();
                    break;
                // Only a window out of sight counts as background, as an app behind another
                // is on a phone; losing focus to another window on a desktop does not.
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    setInBackground(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    setInBackground(false);
                    break;
                // A drag that leaves the window with the button still down ends there.
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (_mouseDown && dispatcher) {
                        _mouseDown = false;
                        dispatcher->handleTouchCancelled(kMouseTouchId, _lastMousePoint);
                    }
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID &&
                dispatcher) {
                _mouseDown = true;
                _lastMousePoint = frameToDesign(windowToFrame(static_cast<float>(event.button.x),
                                                              static_cast<float>(event.button.y)));
                dispatcher->handleTouchBegan(kMouseTouchId, _lastMousePoint);
            }
            break;
        case SDL_MOUSEMOTION:
            if (_mouseDown && event.motion.which != SDL_TOUCH_MOUSEID && dispatcher) {
                _lastMousePoint = frameToDesign(windowToFrame(static_cast<float>(event.motion.x),
                                                              static_cast<float>(event.motion.y)));
                dispatcher->handleTouchMoved(kMouseTouchId, _lastMousePoint);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && _mouseDown && dispatcher) {
                _mouseDown = false;
                dispatcher->handleTouchEnded(
                    kMouseTouchId,
                    frameToDesign(windowToFrame(static_cast<float>(event.button.x),
                                                static_cast<float>(event.button.y))));
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (!dispatcher)
                break;
            // Finger coordinates are normalised to the window.
            const Vec2 point = frameToDesign(
                Vec2(event.tfinger.x * _frameSize.width, event.tfinger.y * _frameSize.height));
            const int id = touchIdForFinger(event.tfinger.fingerId);
            if (event.type == SDL_FINGERDOWN) {
                dispatcher->handleTouchBegan(id, point);
            } else if (event.type == SDL_FINGERMOTION) {
                dispatcher->handleTouchMoved(id, point);
            } else {
                dispatcher->handleTouchEnded(id, point);
                _fingerTouchIds.erase(event.tfinger.fingerId);
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (!dispatcher || event.key.repeat)
                break;
            const KeyCode code = keyCodeForSdlKey(event.key.keysym.sym);
            if (code != KeyCode::KEY_NONE)
                dispatcher->handleKey(code, event.type == SDL_KEYDOWN);
            break;
        }
        default:
            break;
    }
}

void SdlView::setClock(std::function<double()> clock) {
    _clock = std::move(clock);
    _lastFrameSeconds = _clock ? _clock() : monotonicSeconds();
}

double SdlView::nextFrameDelta() {
    if (_fixedClock)
        return Director::getInstance()->getAnimationInterval();
    // Time as the clock says, whatever the display's refresh rate: a 120 Hz screen runs the
    // game at the speed of a 60 Hz one.
    const double now = _clock ? _clock() : monotonicSeconds();
    double delta = now - _lastFrameSeconds;
    _lastFrameSeconds = now;
    if (delta < 0)
        delta = 0;
    if (delta > kLongestFrame)
        delta = kLongestFrame;
    return delta;
}

void SdlView::swapBuffers() {
    if (_renderer)
        SDL_RenderPresent(_renderer);
}

void SdlView::pace(double frameStartSeconds, double interval) {
    if (_fixedClock || _clock)
        return;
    const double left = frameStartSeconds + interval - monotonicSeconds();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

bool SdlView::saveScreenshot(const std::string& path) {
    if (!_renderer)
        return false;
    const int width = static_cast<int>(_frameSize.width);
    const int height = static_cast<int>(_frameSize.height);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        logError("SdlView::saveScreenshot: cannot make a surface for '%s': %s", path.c_str(),
                 SDL_GetError());
        return false;
    }
    bool ok = SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, surface->pixels,
                                   surface->pitch) == 0;
    if (!ok) {
        logError("SdlView::saveScreenshot: cannot read pixels for '%s': %s", path.c_str(),
                 SDL_GetError());
    } else if (IMG_SavePNG(surface, path.c_str()) != 0) {
        logError("SdlView::saveScreenshot: cannot write '%s': %s", path.c_str(), IMG_GetError());
        ok = false;
    }
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace engine
