/*
 * Runs the game on one engine thread and lets Java threads drive it through a command queue. start
 * spawns threadMain and waits until launch succeeds or fails; after that, lifecycle calls go
 * through runOnEngine, which queues a Command and blocks until threadMain has run it or answered
 * it unrun. _mutex guards the queue and the state flags; _wake rouses the engine thread, _finished
 * the waiting callers. Stopping is itself a command: shutdown runs on the engine thread and sets
 * _exit, the loop ends, and the caller joins.
 */
#include "platform/android/app/JniGameHost.h"

#include <pthread.h>

#include <filesystem>

#include "Common/BridgeContract.h"
#include "Common/CommonModuleUtils.h"
#include "Common/NativeBridge.h"
#include "GameApplication.h"
#include "GameEvents.h"
#include "GameServices.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Scheduler.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "engine/view/HeadlessView.h"
#include "platform/android/JniBridgeTransport.h"
#include "platform/android/JniDirectCalls.h"
#include "platform/android/JniEnvironment.h"
#include "platform/android/PayloadWriter.h"

namespace {

// Threads the engine starts inherit this name, which lets a test see that none outlives stop.
constexpr const char* kEngineThreadName = "tandorix-main";

// "/data/game" becomes "/data/game/"; an empty path stays empty instead of turning into the root
// "/".
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

}  // namespace

JniGameHost& JniGameHost::instance() {
    static JniGameHost host;
    return host;
}

bool JniGameHost::start(const std::string& dataFolder, const std::string& resourceRoot,
                        int frameWidth, int frameHeight) {
    std::unique_lock<std::mutex> lock(_mutex);
    // _running goes false in shutdown, before the thread has ended, so joinable is checked too:
    // assigning to a std::thread that is still joinable would terminate the process.
    if (_running || _thread.joinable()) {
        engine::logWarning("JniGameHost::start: the game is already running");
        return false;
    }
    _exit = false;
    _thread = std::thread([this, dataFolder, resourceRoot, frameWidth, frameHeight] {
        threadMain(dataFolder, resourceRoot, frameWidth, frameHeight);
    });
    _engineThread = _thread.get_id();
    // The thread reports through _running once the game has launched (or failed to).
    _finished.wait(lock, [this] { return _running || _exit; });
    const bool launched = _running;
    lock.unlock();
    // After a failed launch threadMain ends by itself; joining it here lets the next start pass
    // the check above.
    if (!launched && _thread.joinable())
        _thread.join();
    return launched;
}

void JniGameHost::threadMain(std::string dataFolder, std::string resourceRoot, int width,
                             int height) {
    // Has to come before launch, since threads take the name of their creator at the moment they
    // are created.
    pthread_setname_np(pthread_self(), kEngineThreadName);
    JavaVM* vm = jni::vm();
    JNIEnv* env = nullptr;
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>(kEngineThreadName), nullptr};
    const bool attached =
        vm && vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &args) == JNI_OK;
    const bool launched = attached && launch(dataFolder, resourceRoot, width, height);
    // A launch that fails half way leaves what it built in the members; shutdown takes it down
    // here, on the thread that built it.
    if (attached && !launched)
        shutdown();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _running = launched;
        _acceptingCallbacks = launched;
        _exit = !launched;
    }
    _finished.notify_all();
    if (launched) {
        for (;;) {
            std::shared_ptr<Command> command;
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _wake.wait(lock, [this] { return !_commands.empty() || _exit; });
                if (_commands.empty())
                    break;
                command = _commands.front();
                _commands.pop_front();
            }
            // Run without _mutex: shutdown locks it itself, and std::mutex is not recursive, so
            // holding it here would hang a stop.
            command->work();
            {
                std::lock_guard<std::mutex> lock(_mutex);
                command->done = true;
                command->ran = true;
                // Stop leaves the queue closed; anything queued behind it is answered "no".
                if (_exit) {
                    // For a step queued behind a stop, done becomes true while ran stays false, so
                    // its runOnEngine wakes up and returns false.
                    for (auto& left : _commands)
                        left->done = true;
                    _commands.clear();
                }
            }
            _finished.notify_all();
            std::lock_guard<std::mutex> lock(_mutex);
            if (_exit)
                break;
        }
    }
    // A native thread attached to the VM has to detach before it exits; shutdown has already
    // deleted the transport and the direct calls.
    if (attached)
        vm->DetachCurrentThread();
}

bool JniGameHost::launch(const std::string& dataFolder, const std::string& resourceRoot, int width,
                         int height) {
    _view = engine::HeadlessView::create(width, height);
    if (!_view) {
        engine::logError("JniGameHost: no %dx%d view could be made", width, height);
        return false;
    }
    engine::EngineConfig config;
    config.resourceRoot = resourceRoot;
    config.writablePath = withSlash(dataFolder);
    config.view = _view;
    if (!engine::Engine::start(config))
        return false;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!files->createDirectory(files->getWritablePath())) {
        engine::logError("JniGameHost: the data folder %s cannot be created", dataFolder.c_str());
        return false;
    }
    // The desktop JVM has no display or sound device of the app's own; the view draws into
    // memory and sounds go to the null player.
    engine::AudioEngine::useNullBackend(true);
    _transport = std::make_unique<JniBridgeTransport>(std::this_thread::get_id());
    _directCalls = std::make_unique<JniDirectCalls>();
    NativeBridge::setTransport(_transport.get());
    NativeBridge::setDirectCalls(_directCalls.get());
    recordCallbacksAndEvents();
    {
        // Opened before the game launches, so a reply to a message sent during launch is queued
        // and not dropped. _running is still false, so lifecycle calls are refused until launch
        // has returned.
        std::lock_guard<std::mutex> lock(_mutex);
        _acceptingCallbacks = true;
    }
    _application = std::make_unique<GameApplication>();
    return _application->applicationDidFinishLaunching();
}

void JniGameHost::recordCallbacksAndEvents() {
    const std::thread::id engineThread = std::this_thread::get_id();
    for (const BridgeContract::Message& callback : BridgeContract::kCallbacks) {
        const std::string name = callback.name;
        NativeBridge::registerCallback(
            "JniGameHost", name, [this, name, engineThread](engine::Node*, const engine::Value& v) {
                // The entry appears with the first reply, so callbackRecord gives null for a
                // callback that never came. allOnEngineThread only goes from true to false: one
                // reply on another thread marks the record until shutdown clears it.
                CallbackRecord& record = _callbacks[name];
                ++record.count;
                record.lastReply =
                    v.getType() == engine::Value::Type::MAP ? v.asValueMap() : engine::ValueMap{};
                record.allOnEngineThread =
                    record.allOnEngineThread && std::this_thread::get_id() == engineThread;
            });
    }
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    for (const char* name : {GameEvents::kAppComesBackground, GameEvents::kAppComesForeground}) {
        engine::EventListenerCustom* listener = events->addCustomEventListener(
            name, [this, name](engine::EventCustom*) { ++_events[name]; });
        if (listener) {
            // The host takes its own reference, so the pointer still holds in shutdown even if the
            // dispatcher has let go of the listener; shutdown releases it.
            listener->retain();
            _listeners.push_back(listener);
        }
    }
}

bool JniGameHost::runOnEngine(const std::function<void()>& work) {
    auto command = std::make_shared<Command>();
    command->work = work;
    std::unique_lock<std::mutex> lock(_mutex);
    // Checked under the same lock as the push: once _exit is set nothing more is queued, and
    // threadMain marks what was already there as done, so a stop leaves no caller waiting below.
    if (!_running || _exit)
        return false;
    // Only this thread empties the queue, so waiting here for a command of its own would never
    // end.
    if (std::this_thread::get_id() == _engineThread) {
        engine::logWarning("JniGameHost: a lifecycle call from inside a frame is refused");
        return false;
    }
    _commands.push_back(command);
    _wake.notify_all();
    _finished.wait(lock, [&command] { return command->done; });
    return command->ran;
}

bool JniGameHost::step(int frames) {
    if (frames <= 0)
        return isRunning();
    return runOnEngine([frames] {
        engine::Director* director = engine::Director::getInstance();
        // The game can end the director part way: if that happens in the 2nd of 5 frames, the
        // other 3 are skipped and step still returns true, which says only that the work ran.
        for (int i = 0; i < frames && !director->isEnded(); ++i)
            director->mainLoop();
    });
}

bool JniGameHost::pause() {
    return runOnEngine([this] {
        if (_application)
            _application->applicationDidEnterBackground();
        engine::Director::getInstance()->stopAnimation();
    });
}

bool JniGameHost::resume() {
    return runOnEngine([this] {
        // The mirror of pause, which stops the animation last: both application handlers run while
        // it is on.
        engine::Director::getInstance()->startAnimation();
        if (_application)
            _application->applicationWillEnterForeground();
    });
}

bool JniGameHost::backKey() {
    // Pressed and released: the scenes act on the release, at the next frame.
    return runOnEngine([this] {
        _view->keyDown(engine::EventKeyboard::KeyCode::KEY_BACK);
        _view->keyUp(engine::EventKeyboard::KeyCode::KEY_BACK);
    });
}

bool JniGameHost::lowMemory() {
    return runOnEngine([] {
        // Frames first: they hold textures; what nothing on screen uses goes.
        engine::SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
        engine::TextureCache::getInstance()->removeUnusedTextures();
    });
}

void JniGameHost::stop() {
    // Two Java threads may stop at once: the second waits for the first's join.
    std::lock_guard<std::mutex> stopping(_stopMutex);
    const bool ran = runOnEngine([this] { shutdown(); });
    if (!ran && !isRunning())
        engine::log(engine::LogLevel::Debug, "JniGameHost::stop: not running");
    // A thread cannot join itself, so a stop on the engine thread, already refused by runOnEngine,
    // skips the join as well.
    if (_thread.joinable() && std::this_thread::get_id() != _engineThread)
        _thread.join();
}

void JniGameHost::shutdown() {
    {
        // From here on callbacks from Java are dropped and lifecycle calls refused.
        std::lock_guard<std::mutex> lock(_mutex);
        _running = false;
        _acceptingCallbacks = false;
        _exit = true;
    }
    // No message or direct call reaches Java after this.
    NativeBridge::setTransport(nullptr);
    NativeBridge::setDirectCalls(nullptr);
    if (engine::Director* director = engine::Director::ifRunning()) {
        for (engine::EventListenerCustom* listener : _listeners)
            director->getEventDispatcher()->removeEventListener(listener);
    }
    for (engine::EventListenerCustom* listener : _listeners)
        listener->release();
    _listeners.clear();
    // The application goes before the services and the engine; the transport and direct calls,
    // unhooked above, are deleted last.
    _application.reset();
    // The game's and the engine's one teardown (Classes/GameServices.h, engine/core/Engine.h).
    GameServices::shutdown();
    _view = nullptr;
    _callbacks.clear();
    _events.clear();
    _transport.reset();
    _directCalls.reset();
}

bool JniGameHost::isRunning() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _running && !_exit;
}

void JniGameHost::queueCallback(std::string name, std::string json) {
    // _mutex stays held across the post. shutdown needs it to clear _acceptingCallbacks, so the
    // teardown cannot slip in between the check and the post.
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_acceptingCallbacks) {
        engine::log(engine::LogLevel::Debug, "JniGameHost: callback %s while stopped dropped",
                    name.c_str());
        return;
    }
    // The engine's locked queue: safe from this Java thread, and refused once the engine stops.
    engine::Engine::postToMainThread([name = std::move(name), json = std::move(json)] {
        NativeBridge::deliverCallback(name, CommonModuleUtils::convertDocumentToCObject(json));
    });
}

int JniGameHost::eventCount(const std::string& name) const {
    // Only the two events that recordCallbacksAndEvents listens for are counted; another name
    // gives 0.
    auto found = _events.find(name);
    return found == _events.end() ? 0 : found->second;
}

const JniGameHost::CallbackRecord* JniGameHost::callbackRecord(const std::string& name) const {
    // The result points into _callbacks. A std::map leaves its entries in place when others are
    // added, so the pointer holds until shutdown clears the map.
    auto found = _callbacks.find(name);
    return found == _callbacks.end() ? nullptr : &found->second;
}
