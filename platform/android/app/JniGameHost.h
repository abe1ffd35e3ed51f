// JniGameHost: the game core as an Android activity drives it. It runs the engine on a thread
// of its own, attached to the VM; every lifecycle call from Java is handed to that thread and
// waited for, and callbacks from Java are queued onto it, so game code only ever runs there.
// Frames advance only through step(), on the headless virtual clock.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/base/Value.h"

class GameApplication;
class JniBridgeTransport;
class JniDirectCalls;

namespace engine {
class HeadlessView;
class EventListenerCustom;
}  // namespace engine

class JniGameHost {
  public:
    // What a recorded callback looked like when the game got it (for diagnostics).
    struct CallbackRecord {
        int count = 0;
        engine::ValueMap lastReply;
        bool allOnEngineThread = true;
    };

    static JniGameHost& instance();

    // Starts the engine thread and the game; false while it runs or when the data folder
    // cannot be made. A start after stop (or after a failed start) is a first start again.
    bool start(const std::string& dataFolder, const std::string& resourceRoot, int frameWidth,
               int frameHeight);
    // Runs `frames` frames and returns when they are done.
    bool step(int frames);
    bool pause();
    bool resume();
    bool backKey();
    bool lowMemory();
    // Orderly shutdown: no message to Java and no callback after it returns; the engine
    // thread is joined.
    void stop();
    bool isRunning();

    // Any thread: queued onto the engine thread, delivered at its next frame. Dropped when
    // the game is not running.
    void queueCallback(std::string name, std::string json);

    // Runs `work` on the engine thread and waits; false when the game is not running or the
    // caller is the engine thread itself (Java called back into a lifecycle entry).
    bool runOnEngine(const std::function<void()>& work);

    // Engine thread only.
    GameApplication* application() const { return _application.get(); }
    int eventCount(const std::string& name) const;
    const CallbackRecord* callbackRecord(const std::string& name) const;

  private:
    struct Command {
        std::function<void()> work;
        bool done = false;
        bool ran = false;
    };

    JniGameHost() = default;
    void threadMain(std::string dataFolder, std::string resourceRoot, int width, int height);
    bool launch(const std::string& dataFolder, const std::string& resourceRoot, int width,
                int height);
    void shutdown();
    void recordCallbacksAndEvents();

    std::mutex _mutex;
    std::mutex _stopMutex;  // one stop at a time
    std::condition_variable _wake;
    std::condition_variable _finished;
    std::deque<std::shared_ptr<Command>> _commands;
    bool _running = false;
    // From the director's creation (the game sends its first messages while it launches)
    // until shutdown begins.
    bool _acceptingCallbacks = false;

    bool _exit = false;
    std::thread _thread;
    std::thread::id _engineThread;

    // Engine thread only.
    std::unique_ptr<JniBridgeTransport> _transport;
    std::unique_ptr<JniDirectCalls> _directCalls;
    std::unique_ptr<GameApplication> _application;
    engine::HeadlessView* _view = nullptr;
    std::map<std::string, int> _events;
    std::map<std::string, CallbackRecord> _callbacks;
    std::vector<engine::EventListenerCustom*> _listeners;
};
