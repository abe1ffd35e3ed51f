#include "ListeningSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ListeningSocket::~ListeningSocket() {
    if (_fd >= 0)
        ::close(_fd);
}

bool ListeningSocket::open(const std::string& host, int port, std::string& error) {
    const std::string where = host + ":" + std::to_string(port);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        error = "cannot listen on " + where + ": not an IPv4 address";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "cannot listen on " + where + ": " + std::strerror(errno);
        return false;
    }
    // SO_REUSEADDR only lets a restarted server take the port over from connections still in
    // TIME_WAIT; Linux still refuses a second listener. SO_REUSEPORT (which would share the
    // port with another server) is deliberately not set.
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // Accepted connections inherit it: without it a reply's last small segment waits for the
    // client's delayed ACK (about 40 ms per request on a reused connection).
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, kBacklog) != 0) {
        error = "cannot listen on " + where + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    socklen_t length = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = "cannot listen on " + where + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    _fd = fd;
    _port = ntohs(address.sin_port);
    return true;
}

int ListeningSocket::release() {
    const int fd = _fd;
    _fd = -1;
    return fd;
}
