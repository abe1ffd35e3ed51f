// ListeningSocket: the server's TCP socket on 127.0.0.1, bound exclusively and listening with a
// deep accept queue, so a burst of parallel downloads is never dropped and a second server on a
// taken port fails instead of sharing the requests.
#pragma once

#include <string>

class ListeningSocket {
  public:
    // The accept queue holds a cold sync's burst (every install worker and image fetch at once).
    static constexpr int kBacklog = 128;

    ListeningSocket() = default;
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    // Binds host:port (0 picks a free port) and listens, with TCP_NODELAY for every connection
    // it accepts. False with a reason naming the address
    // and the system's error (for example "address already in use") when it cannot.
    bool open(const std::string& host, int port, std::string& error);
    // Hands the descriptor to a new owner; this object no longer closes it.
    int release();
    int port() const { return _port; }

  private:
    int _fd = -1;
    int _port = 0;
};
