#include "engine/core/Engine.h"

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/storage/UserDefault.h"

namespace engine {
namespace {

// Guards the instance pointer for postToMainThread from other threads. Never held while
// threads are joined, since their last jobs may still post.
std::mutex g_instanceMutex;
Engine* g_instance = nullptr;  // written under g_instanceMutex, on the main thread

// Work that finished jobs hand back may itself post; more rounds than this are a loop.
constexpr int kShutdownDrainRounds = 16;
constexpr unsigned kFileWorkerThreads = 4;

}  // namespace

Engine* Engine::getInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) {
        g_instance = new Engine();
    }
    return g_instance;
}

bool Engine::hasInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance != nullptr;
}

void Engine::destroyInstance() {
    Engine* engine = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        engine = g_instance;
    }
    if (!engine) {
        Director::destroyInstance();
        UserDefault::destroyInstance();
        return;
    }
    engine->shutdown();
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        g_instance = nullptr;
    }
    delete engine;
}

bool Engine::postToMainThread(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance && g_instance->_mainThreadQueue.post(std::move(work));
}

WorkerPool& Engine::pool(std::unique_ptr<WorkerPool>& slot, const char* name, unsigned threads) {
    std::lock_guard<std::mutex> lock(_poolMutex);
    if (!slot) {
        // Asked for only once the shutdown has begun: a pool that takes nothing.
        slot = std::make_unique<WorkerPool>(name, _shuttingDown ? 0 : threads);
        if (_shuttingDown) {
            slot->stop(WorkerPool::Queued::Discard);
        }
    }
    return *slot;
}

WorkerPool& Engine::orderedWorker() {
    return pool(_orderedWorker, "ordered", 1);
}

WorkerPool& Engine::fileWorkers() {
    return pool(_fileWorkers, "files", kFileWorkerThreads);
}

void Engine::addThreadOwner(std::string name, std::function<void()> stop) {
    _threadOwners.emplace_back(std::move(name), std::move(stop));
}

bool Engine::isShuttingDown() const {
    std::lock_guard<std::mutex> lock(_poolMutex);
    return _shuttingDown;
}

Engine::~Engine() = default;

void Engine::shutdown() {
    WorkerPool* ordered = nullptr;
    WorkerPool* files = nullptr;
    {
        // Pools first asked for from here on (by work drained below) refuse every job.
        std::lock_guard<std::mutex> lock(_poolMutex);
        _shuttingDown = true;
        ordered = _orderedWorker.get();
        files = _fileWorkers.get();
    }
    // 1. Nothing new is taken from now on.
    for (WorkerPool* pool : {ordered, files}) {
        if (pool) {
            pool->stopAccepting();
        }
    }
    // 2-3. Queued jobs still run, so every job's owner hears back (in step 4) and a download
    // already on the device is installed, not fetched again at the next start. Archive sizes
    // are capped, so this is bounded. Then the threads are joined.
    if (files) {
        files->stop(WorkerPool::Queued::Finish);
    }
    if (ordered) {
        ordered->stop(WorkerPool::Queued::Finish);
    }
    for (auto& [name, stop] : _threadOwners) {
        log(LogLevel::Debug, "Engine: stopping %s", name.c_str());
        stop();
    }
    _threadOwners.clear();
    // 4. What finished jobs handed back runs now (a version stored once its file is in
    // place); after this nothing posted runs.
    const std::size_t dropped = _mainThreadQueue.drainAndClose(kShutdownDrainRounds);
    if (dropped > 0) {
        logWarning("Engine: %zu main-thread jobs still posting at shutdown were dropped", dropped);
    }
    // 5. Scene, caches, view, in that order (see ~Director).
    Director::destroyInstance();
    // 6. The store folds its write-ahead log back into the file and closes.
    UserDefault::destroyInstance();
}

}  // namespace engine
