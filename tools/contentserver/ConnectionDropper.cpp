/*
 * Walks the process's own descriptors under /proc/self/fd, asks the kernel for the ends of each,
 * and shuts down the first socket that matches.
 */
#include "ConnectionDropper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Files, pipes and unconnected sockets fail the peer lookup, and families other than IPv4 and IPv6
// are refused, so the caller can try every descriptor blindly.
bool endpointOf(int fd, bool peer, std::string& addr, int& port) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    auto* raw = reinterpret_cast<sockaddr*>(&storage);
    if ((peer ? getpeername(fd, raw, &length) : getsockname(fd, raw, &length)) != 0) {
        return false;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (storage.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    } else {
        return false;
    }
    addr = text;
    return true;
}

}  // namespace

bool dropConnection(const std::string& remoteAddr, int remotePort, int localPort) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        std::string peerAddr, localAddr;
        int peerPort = -1, ownPort = -1;
        // Addresses are compared as text, so remoteAddr must be in the form inet_ntop writes.
        if (endpointOf(fd, true, peerAddr, peerPort) && peerPort == remotePort &&
            peerAddr == remoteAddr && endpointOf(fd, false, localAddr, ownPort) &&
            ownPort == localPort) {
            // Shut down, not closed: the descriptor still belongs to its owner, and closing it
            // here could let its number be reused under that owner.
            return shutdown(fd, SHUT_RDWR) == 0;
        }
    }
    return false;
}
