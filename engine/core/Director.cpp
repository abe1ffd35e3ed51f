#include "engine/core/Director.h"

#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/core/Actions.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scheduler.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/BMFontConfiguration.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/view/GLView.h"

namespace engine {

void Director::create() {
    if (!s_instance)
        s_instance = new Director();
}

Director* Director::notRunning() {
    logError("Director::getInstance: no engine is running (Engine::start)");
    return nullptr;
}

void Director::destroyInstance() {
    if (!s_instance)
        return;
    delete s_instance;
    s_instance = nullptr;
}

Director::Director()
    : _scheduler(std::make_unique<Scheduler>()),
      _actionManager(std::make_unique<ActionManager>()),
      _eventDispatcher(std::make_unique<EventDispatcher>()),
      _renderer(std::make_unique<Renderer>()) {
    TextureCache::create();
    SpriteFrameCache::create();
}

Director::~Director() {
    // Objects made but never attached go first, while everything they may call still exists.
    AutoreleasePool::getInstance().clear();
    if (_nextScene) {
        _nextScene->release();
        _nextScene = nullptr;
    }
    if (_runningScene) {
        Scene* scene = _runningScene;
        scene->onExit();
        scene->cleanup();
        _runningScene = nullptr;
        scene->release();
    }
    if (_leftScene) {
        _leftScene->release();
        _leftScene = nullptr;
    }
    AutoreleasePool::getInstance().clear();
    if (_eventDispatcher)
        _eventDispatcher->removeAllEventListeners();
    if (_scheduler)
        _scheduler->unscheduleAll();
    // Frames and fonts hold textures, and textures belong to the view's SDL renderer: frames,
    // fonts, textures, then the view.
    SpriteFrameCache::destroyInstance();
    BMFontConfiguration::purgeCache();
    TextureCache::destroyInstance();
    _renderer.reset();
    _eventDispatcher.reset();
    _actionManager.reset();
    _scheduler.reset();
    if (_view) {
        GLView* view = _view;
        _view = nullptr;
        view->release();
    }
    AutoreleasePool::getInstance().clear();
}

TextureCache* Director::getTextureCache() const {
    return TextureCache::getInstance();
}

void Director::setOpenGLView(GLView* view) {
    if (view == _view)
        return;
    if (view)
        view->retain();
    if (_view)
        _view->release();
    _view = view;
    // Textures made from now on belong to this view's renderer.
    _renderer->setBackend(view ? view->getRenderBackend() : nullptr);
}

void Director::runWithScene(Scene* scene) {
    if (!scene) {
        logError("Director::runWithScene: no scene given");
        return;
    }
    if (_runningScene) {
        logWarning(
            "Director::runWithScene: a scene is already running; replacing it at the frame end");
        replaceScene(scene);
        return;
    }
    // Outside any frame there is no callback to protect, so the scene starts at once.
    scene->retain();
    _runningScene = scene;
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
}

void Director::replaceScene(Scene* scene) {
    if (!scene) {
        logError("Director::replaceScene: no scene given");
        return;
    }
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    scene->retain();
    if (_nextScene)
        _nextScene->release();  // the last request wins
    _nextScene = scene;
}

void Director::setNextScene() {
    Scene* next = _nextScene;
    _nextScene = nullptr;
    Scene* old = _runningScene;
    if (next == old) {
        next->release();
        return;
    }
    if (old) {
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
    }
    _runningScene = next;
    next->onEnter();
    next->onEnterTransitionDidFinish();
    if (_leftScene)
        _leftScene->release();
    _leftScene = old;
}

void Director::end() {
    _ended = true;
}

Size Director::getWinSize() const {
    return _view ? _view->getDesignResolutionSize() : Size::ZERO;
}

Size Director::getVisibleSize() const {
    return _view ? _view->getVisibleSize() : Size::ZERO;
}

Vec2 Director::getVisibleOrigin() const {
    return _view ? _view->getVisibleOrigin() : Vec2::ZERO;
}

Size Director::getWinSizeInPixels() const {
    return getWinSize() * _contentScaleFactor;
}

void Director::setContentScaleFactor(float factor) {
    if (!(factor > 0)) {
        logError("Director::setContentScaleFactor: %g is not positive; kept %g",
                 static_cast<double>(factor), static_cast<double>(_contentScaleFactor));
        return;
    }
    _contentScaleFactor = factor;
    _renderer->setContentScaleFactor(factor);
}

void Director::setAnimationInterval(double seconds) {
    if (!(seconds > 0) || seconds > 1) {
        logError("Director::setAnimationInterval: %g s is outside (0, 1]; kept %g s", seconds,
                 _animationInterval);
        return;
    }
    _animationInterval = seconds;
}

void Director::stopAnimation() {
    _animating = false;
}

void Director::startAnimation() {
    _animating = true;
}

void Director::mainLoop() {
    const double dt = _view ? _view->nextFrameDelta() : _animationInterval;
    mainLoop(static_cast<float>(dt));
}

void Director::mainLoop(float dt) {
    // With debug logging on, a frame whose work overruns a 60 Hz frame says so, so a stall can
    // be told from its scene.
    const bool timed = isDebugLogging();
    const auto started =
        timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    if (dt < 0)
        dt = 0;
    _deltaTime = dt;
    if (_view)
        _view->pollEvents();
    // Pictures decoded off the main thread are in place before anything of this frame runs.
    TextureCache::getInstance()->uploadForFrame(_view && _view->isOnVirtualClock());
    _scheduler->update(dt);
    _actionManager->update(dt);
    const bool sceneChanged = _nextScene != nullptr;
    if (sceneChanged)
        setNextScene();
    if (_animating)
        drawScene();
    ++_totalFrames;
    AutoreleasePool::getInstance().clear();
    // The scene left in the last frame goes a frame after it stopped drawing, so that the
    // teardown of its tree and of its art stays out of the frame that enters the next scene.
    // With it and the pool's last objects gone, its textures have lost their last holders.
    if (!sceneChanged && _leftScene) {
        Scene* left = _leftScene;
        _leftScene = nullptr;
        left->release();
        AutoreleasePool::getInstance().clear();
        purgeCachedData();
    }
    if (timed) {
        const double millis =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        if (millis > 16.7)
            log(LogLevel::Debug, "slow frame %llu: %.1f ms%s",
                static_cast<unsigned long long>(_totalFrames), millis,
                sceneChanged ? " (scene changed)" : "");
    }
}

void Director::purgeCachedData() {
    TextureCache::getInstance()->removeUnusedTextures();
#if defined(__GLIBC__)
    // Freed pixel buffers sit in the allocator's arenas otherwise; give them back to the system.
    malloc_trim(0);
#endif
}

void Director::drawScene() {
    _renderer->beginFrame(_view ? _view->getRenderBackend() : nullptr,
                          _view ? _view->getPixelMapping() : PixelMapping{});
    if (_runningScene) {
        // Held for the walk: a node's draw may remove the scene's last other owner.
        RefPtr<Scene> scene(_runningScene);
        scene->visit(_renderer.get(), AffineTransform::IDENTITY);
    }
    _renderer->endFrame();
}

}  // namespace engine
