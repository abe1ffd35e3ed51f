// Engine: the one owner of the engine's process-wide lifetimes: the worker pools, the queue that
// hands work to the main thread, the threads of other services (the network worker), the
// director with its scene and caches, and the key-value store. destroyInstance() tears them
// down in one order, so no job reaches a freed object and no callback runs after shutdown:
//   1. stop accepting work (pools refuse new jobs);
//   2. finish the pools' queued jobs, cancel transfers;
//   3. join every thread;
//   4. drain the main-thread queue (results of finished jobs still land), then close it;
//   5. destroy the scene, then the sprite-frame, font and texture caches, then the view;
//   6. checkpoint and close the key-value store (scene exit hooks may still have written).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/MainThreadQueue.h"
#include "engine/core/WorkerPool.h"

namespace engine {

class Engine {
  public:
    // Main thread. Made on first use.
    static Engine* getInstance();
    // Main thread. The shutdown order above; the next getInstance() starts anew (tests).
    static void destroyInstance();
    static bool hasInstance();

    // Any thread: queues `work` for the main thread's next tick. False when no engine runs or
    // it has shut down: the work is dropped and never runs.
    static bool postToMainThread(std::function<void()> work);

    MainThreadQueue& mainThreadQueue() { return _mainThreadQueue; }
    // One thread: jobs run one after another in the order posted (writes that must land in
    // the order asked). Queued jobs still run at shutdown.
    WorkerPool& orderedWorker();
    // Four threads: independent file jobs (unpacking archives, writing downloaded images), so
    // their disk waits overlap. Queued jobs still run at shutdown.
    WorkerPool& fileWorkers();

    // Main thread. A service with threads of its own registers how to stop them: `stop` must
    // cancel the service's work, join its threads, and post nothing after it returns. Run in
    // step 2-3, in the order registered.
    void addThreadOwner(std::string name, std::function<void()> stop);
    // From the start of destroyInstance(): services keep no new threads running.
    bool isShuttingDown() const;

  private:
    Engine() = default;
    ~Engine();
    void shutdown();
    WorkerPool& pool(std::unique_ptr<WorkerPool>& slot, const char* name, unsigned threads);

    MainThreadQueue _mainThreadQueue;
    mutable std::mutex _poolMutex;
    std::unique_ptr<WorkerPool> _orderedWorker;  // made on first use, under _poolMutex
    std::unique_ptr<WorkerPool> _fileWorkers;    // made on first use, under _poolMutex
    bool _shuttingDown = false;                  // guarded by _poolMutex
    std::vector<std::pair<std::string, std::function<void()>>> _threadOwners;
};

}  // namespace engine
