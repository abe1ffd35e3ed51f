// Engine: the one start and the one stop of everything the engine keeps for the process, as
// SDL_Init / SDL_Quit are for SDL. start() makes the file access, the director (with its
// scheduler, renderer, caches and view), the HTTP client, the worker pools and the queue that
// hands work to the main thread; the key-value store and the audio device open on first use
// while it runs, and the network worker starts with the first transfer. stop() tears all of
// it down in one order, so no job reaches a freed object and no callback runs after it:
//   1. stop accepting work (pools refuse new jobs);
//   2. finish the pools' queued jobs, cancel transfers;
//   3. join every thread (pools, network worker, the audio opener);
//   4. drain the main-thread queue (results of finished jobs still land), then close it;
//   5. destroy the HTTP client, the scene, then the sprite-frame, font and texture caches
//      (and the image decoder thread), then the view;
//   6. close the audio device; checkpoint and close the key-value store (scene exit hooks may
//      still have written); drop file access and the autorelease pool's leftovers; SDL_Quit.
// After stop() every getInstance() of the engine answers nullptr, and a later start() is a
// first start again (an Android activity re-created in a living process starts it anew).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/MainThreadQueue.h"
#include "engine/core/WorkerPool.h"

namespace engine {

class GLView;

// What one start of the engine is given. Empty paths keep FileUtils' defaults.
struct EngineConfig {
    std::string resourceRoot;  // packaged assets
    std::string writablePath;  // the data folder; the store opens there on first use
    GLView* view = nullptr;    // retained by the director; may also be set later
};

class Engine {
  public:
    // Main thread. False (and one log line) when an engine already runs. A start after a
    // stop begins from nothing, as the first did.
    static bool start(const EngineConfig& config = {});
    // The stop order above. Safe to call again, from any one thread at a time or from two at
    // once (the second waits until the first has finished); a no-op when nothing runs.
    static void stop();
    static bool isRunning();
    // The running engine; nullptr with one log line when none runs.
    static Engine* getInstance();

    // Any thread: queues `work` for the main thread's next tick. False when no engine runs or
    // it is stopping past step 4: the work is dropped and never runs.
    static bool postToMainThread(std::function<void()> work);

    MainThreadQueue& mainThreadQueue() { return _mainThreadQueue; }
    // One thread: jobs run one after another in the order posted (writes that must land in
    // the order asked). Queued jobs still run at stop.
    WorkerPool& orderedWorker();
    // Four threads: independent file jobs (unpacking archives, writing downloaded images), so
    // their disk waits overlap. Queued jobs still run at stop.
    WorkerPool& fileWorkers();

    // Main thread. A service with threads of its own registers how to stop them: `stop` must
    // cancel the service's work, join its threads, and post nothing after it returns. Run in
    // step 2-3, in the order registered.
    void addThreadOwner(std::string name, std::function<void()> stop);
    // From the start of stop(): services keep no new threads running.
    bool isShuttingDown() const;

  private:
    Engine() = default;
    ~Engine();
    void startServices(const EngineConfig& config);
    void shutdown();
    WorkerPool& pool(std::unique_ptr<WorkerPool>& slot, const char* name, unsigned threads,
                     WorkerPool::Priority priority = WorkerPool::Priority::Normal);

    MainThreadQueue _mainThreadQueue;
    mutable std::mutex _poolMutex;
    std::unique_ptr<WorkerPool> _orderedWorker;  // made on first use, under _poolMutex
    std::unique_ptr<WorkerPool> _fileWorkers;    // made on first use, under _poolMutex
    bool _shuttingDown = false;                  // guarded by _poolMutex
    std::vector<std::pair<std::string, std::function<void()>>> _threadOwners;
};

}  // namespace engine
