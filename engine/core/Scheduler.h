// Scheduler: timers keyed by (target, key), per-frame updates by priority, and the start of
// every tick, where the engine's main-thread queue (work posted from other threads) is drained.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

constexpr unsigned kRepeatForever = UINT_MAX - 1;

using SchedulerFunc = std::function<void(float)>;

class Scheduler {
  public:
    Scheduler();
    ~Scheduler();

    // interval 0 runs every frame; repeat counts the runs after the first (kRepeatForever for
    // endless); delay is waited before the first run. Scheduling an existing (target, key)
    // updates its interval, repeat and delay.
    void schedule(const SchedulerFunc& callback, void* target, float interval, unsigned repeat,
                  float delay, bool paused, const std::string& key);
    void schedule(const SchedulerFunc& callback, void* target, float interval, bool paused,
                  const std::string& key);
    void unschedule(const std::string& key, void* target);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();
    bool isScheduled(const std::string& key, void* target) const;

    // Per-frame update callbacks; lower priority runs first.
    void scheduleUpdate(const SchedulerFunc& callback, void* target, int priority, bool paused);
    void unscheduleUpdate(void* target);

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // Any thread; the function runs on the main thread at the start of the next tick. The same
    // as Engine::postToMainThread: the function never runs once the engine has shut down, so a
    // job should call this (or that) when it is done rather than keep a Scheduler pointer.
    void performFunctionInMainThread(std::function<void()> function);

    // One tick: the main-thread queue, updates, timers. Called by the director.
    void update(float dt);
    // Sum of the ticks' dt so far: a clock for back-offs that the headless clock steps.
    double getElapsedTime() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
