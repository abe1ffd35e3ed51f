#include "engine/core/Engine.h"

#include <SDL.h>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"

namespace engine {
namespace {

// Guards the instance pointer for postToMainThread from other threads. Never held while
// threads are joined, since their last jobs may still post.
std::mutex g_instanceMutex;
// Held for the whole of a start or a stop, so two stops at once run one after the other.
std::mutex g_stopMutex;
Engine* g_instance = nullptr;  // written under g_instanceMutex, on the main thread

// Work that finished jobs hand back may itself post; more rounds than this are a loop.
constexpr int kShutdownDrainRounds = 16;
constexpr unsigned kFileWorkerThreads = 4;

}  // namespace

bool Engine::start(const EngineConfig& config) {
    std::lock_guard<std::mutex> stopping(g_stopMutex);
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        if (g_instance) {
            logError("Engine::start: an engine is already running (Engine::stop first)");
            return false;
        }
    }
    auto* engine = new Engine();
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        g_instance = engine;
    }
    engine->startServices(config);
    return true;
}

void Engine::startServices(const EngineConfig& config) {
    FileUtils::create();
    FileUtils* files = FileUtils::getInstance();
    if (!config.resourceRoot.empty())
        files->setResourceRoot(config.resourceRoot);
    if (!config.writablePath.empty())
        files->setWritablePath(config.writablePath);
    UserDefault::setOpenable(true);
    AudioEngine::setOpenable(true);
    HttpClient::create();
    Director::create();
    if (config.view)
        Director::getInstance()->setOpenGLView(config.view);
}

void Engine::stop() {
    // A second caller waits here until the first has finished, then finds nothing to stop.
    std::lock_guard<std::mutex> stopping(g_stopMutex);
    Engine* engine = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        engine = g_instance;
    }
    if (!engine)
        return;
    engine->shutdown();
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        g_instance = nullptr;
    }
    delete engine;
}

bool Engine::isRunning() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance != nullptr;
}

Engine* Engine::getInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance)
        logError("Engine::getInstance: no engine is running (Engine::start)");
    return g_instance;
}

bool Engine::postToMainThread(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance && g_instance->_mainThreadQueue.post(std::move(work));
}

WorkerPool& Engine::pool(std::unique_ptr<WorkerPool>& slot, const char* name, unsigned threads,
                         WorkerPool::Priority priority) {
    std::lock_guard<std::mutex> lock(_poolMutex);
    if (!slot) {
        // Asked for only once the shutdown has begun: a pool that takes nothing.
        slot = std::make_unique<WorkerPool>(name, _shuttingDown ? 0 : threads, priority);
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
    return pool(_fileWorkers, "files", kFileWorkerThreads, WorkerPool::Priority::Background);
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
    // 5. The client (its transfers are already answered), then scene, caches, view, in that
    // order (see ~Director).
    HttpClient::destroyInstance();
    HttpClient::setOffline(false);
    Director::destroyInstance();
    // 6. Audio closes; the store folds its write-ahead log back into the file and closes; file
    // access and what the autorelease pool still holds go last.
    AudioEngine::destroyInstance();
    AudioEngine::setOpenable(false);
    UserDefault::destroyInstance();
    UserDefault::setOpenable(false);
    AutoreleasePool::getInstance().clear();
    FileUtils::destroyInstance();
    // Every SDL subsystem a view or the audio opened is closed, so the next start (a new
    // activity in the same process) starts SDL afresh too.
    SDL_Quit();
}

}  // namespace engine
