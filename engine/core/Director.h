// Director: owns the running scene, the frame loop's order, the view and the shared
// scheduler, action manager, event dispatcher and renderer. Engine::start makes it and
// Engine::stop destroys it: its destructor tears down the scene, then the caches, then the view.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/Types.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class GLView;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

class Director {
  public:
    // The running engine's director; nullptr with one log line when no engine runs.
    static Director* getInstance() { return s_instance ? s_instance : notRunning(); }
    // The same without the log line, for what may legitimately run when no engine does
    // (an object released after Engine::stop, a check made before Engine::start).
    static Director* ifRunning() { return s_instance; }

    void setOpenGLView(GLView* view);  // the director retains the view
    GLView* getOpenGLView() const { return _view; }

    void runWithScene(Scene* scene);
    // Takes effect at the next frame boundary, never inside the callback that asked. The scene
    // replaced exits then, and is released at the end of the frame after.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _runningScene; }
    // Leaves the main loop after the current frame.
    void end();
    bool isEnded() const { return _ended; }

    Size getWinSize() const;  // the design resolution
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Size getWinSizeInPixels() const;
    void setContentScaleFactor(float factor);
    float getContentScaleFactor() const { return _contentScaleFactor; }

    void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return _animationInterval; }
    // While stopped, frames still process input and scheduled work but draw nothing.
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return _animating; }

    // Releases cached data nothing holds any more: textures that only the cache keeps (of
    // scenes left, of sprite frames removed). Sprite frames stay: which sheets later scenes
    // still need is the game's to say. Runs when a replaced scene is released, a frame after
    // the change, and on the platform's low-memory signal.
    void purgeCachedData();

    // One frame: input, scheduler (main-thread work, timers, updates, actions), pending scene
    // replacement, drawing, autorelease pool, and after a scene change the cached data the
    // scene left behind. dt comes from the view's clock.
    void mainLoop();
    void mainLoop(float dt);
    uint64_t getTotalFrames() const { return _totalFrames; }
    float getDeltaTime() const { return _deltaTime; }

    Scheduler* getScheduler() const { return _scheduler.get(); }
    ActionManager* getActionManager() const { return _actionManager.get(); }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher.get(); }
    Renderer* getRenderer() const { return _renderer.get(); }
    // TextureCache::getInstance(); destroyed with the director, before the view.
    TextureCache* getTextureCache() const;

  private:
    friend class Engine;  // the one maker and destroyer
    static void create();
    // Drops the running scene, caches and the view.
    static void destroyInstance();
    static Director* notRunning();
    static inline Director* s_instance = nullptr;
    Director();
    ~Director();
    void setNextScene();
    void drawScene();

    GLView* _view = nullptr;
    Scene* _runningScene = nullptr;
    // The scene replaced in the last frame, released at the end of the next one.
    Scene* _leftScene = nullptr;
    Scene* _nextScene = nullptr;
    bool _ended = false;
    bool _animating = true;
    float _contentScaleFactor = 1;
    double _animationInterval = 1.0 / 60;
    uint64_t _totalFrames = 0;
    float _deltaTime = 0;
    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<ActionManager> _actionManager;
    std::unique_ptr<EventDispatcher> _eventDispatcher;
    std::unique_ptr<Renderer> _renderer;
};

}  // namespace engine
