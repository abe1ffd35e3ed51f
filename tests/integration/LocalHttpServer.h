// A cpp-httplib server on 127.0.0.1 with an ephemeral port, run on its own thread for the
// network tests, and the frame pump that waits for the network worker instead of sleeping.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/Director.h"
#include "engine/network/MainThreadQueue.h"

class LocalHttpServer {
  public:
    LocalHttpServer() = default;
    ~LocalHttpServer() { stop(); }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& routes() { return _server; }

    // Call after adding routes.
    void start() {
        _port = _server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(_port, 0) << "cannot bind 127.0.0.1";
        _thread = std::thread([this] { _server.listen_after_bind(); });
        _server.wait_until_ready();
    }

    void stop() {
        if (_thread.joinable()) {
            _server.stop();
            _thread.join();
        }
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }

  private:
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
};

// Steps headless frames until done() holds or the frame budget is spent. Between frames it waits
// on the network's main-thread queue (a condition variable), never on a clock.
inline bool pumpFramesUntil(const std::function<bool()>& done, int maxFrames = 3000) {
    engine::Director* director = engine::Director::getInstance();
    for (int frame = 0; frame < maxFrames && !done(); ++frame) {
        engine::MainThreadQueue::instance().waitForWork(std::chrono::milliseconds(20));
        director->mainLoop(1.0f / 60);
    }
    return done();
}

// Steps frames without waiting: delivers whatever the worker has already queued.
inline void pumpFrames(int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        engine::Director::getInstance()->mainLoop(1.0f / 60);
    }
}
