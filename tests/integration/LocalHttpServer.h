// A cpp-httplib server on 127.0.0.1 with an ephemeral port, run on its own thread for the
// network tests, and the frame pump that waits for the network worker instead of sleeping.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/Director.h"
#include "engine/core/Engine.h"

class LocalHttpServer {
  public:
    // Keep-alive connections hold a server thread each: enough threads for the client's 16
    // connections per host and a held request, whatever the machine's core count.
    LocalHttpServer() {
        _server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    }
    ~LocalHttpServer() { stop(); }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& routes() { return _server; }

    // Call after adding routes.
    void start() {
        _port = _server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(_port, 0) << "cannot bind 127.0.0.1";
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // The socket already listens; this only makes sure stop() will find the loop running.
        while (!_server.is_running()) {
            std::this_thread::yield();
        }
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

// A port on 127.0.0.1 that nothing listens on.
inline int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Steps headless frames until done() holds or the frame budget is spent. Between frames it waits
// on the engine's main-thread queue (a condition variable), never on a clock.
inline bool pumpFramesUntil(const std::function<bool()>& done, int maxFrames = 3000) {
    engine::Director* director = engine::Director::getInstance();
    for (int frame = 0; frame < maxFrames && !done(); ++frame) {
        engine::Engine::getInstance()->mainThreadQueue().waitForWork(std::chrono::milliseconds(20));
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
