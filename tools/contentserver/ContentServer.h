// The HTTP front of the content folder: protocol replies for POSTs, static files for GETs, and
// the faults injected for tests.
#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <ostream>

#include "ContentFolder.h"
#include "FaultOptions.h"
#include "RequestLog.h"

// cpp-httplib's server serving a socket we bound and listen on ourselves: Debian's compiled
// library listens with a backlog of 5 and shares the port (SO_REUSEPORT) when it binds.
class AdoptingHttpServer : public httplib::Server {
  public:
    // Takes ownership of a listening descriptor and serves it until stop().
    bool serve(int listeningFd) {
        svr_sock_ = listeningFd;
        return listen_after_bind();
    }
};

class ContentServer {
  public:
    ContentServer(const ContentFolder& content, const FaultOptions& faults, RequestLog& log);

    // Binds 127.0.0.1:port exclusively (0 picks a free port), writes "listening on BASE" to
    // announce, then serves until stopped. Returns false with a reason when it cannot bind,
    // for example when another server already listens on the port.
    bool run(int port, std::ostream& announce, std::string& error);
    void stop() {
        *_stopping = true;
        _server.stop();
    }

  private:
    void handle(const httplib::Request& request, httplib::Response& response);
    // Answers the request without faults; returns a note for the log.
    void answer(const httplib::Request& request, httplib::Response& response);
    // Applies body faults (truncate, corrupt) to an answered response.
    std::string applyBodyFaults(const httplib::Request& request, httplib::Response& response);

    const ContentFolder& _content;
    const FaultOptions& _faults;
    RequestLog& _log;
    AdoptingHttpServer _server;
    int _port = 0;
    std::string _baseUrl;
    // Set by stop(): trickling answers end instead of holding the server's threads.
    std::shared_ptr<std::atomic<bool>> _stopping = std::make_shared<std::atomic<bool>>(false);
};
