/*
 * Decides whether the machine counts as online from local knowledge alone, without contacting a
 * server. The host is cut out of the configured address and compared with this machine's own
 * addresses; if that fails, the state of the interfaces decides. Both walks over the interface
 * list own what getifaddrs allocated and release it after the loop, so the loops end through their
 * condition and not by returning.
 */
#include "platform/desktop/NetworkState.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

bool NetworkState::isConnectedToInternet() const {
    if (m_offline)
        return false;
    // The server is tested first, so a machine with nothing but loopback up still counts as online
    // when it hosts the content itself.
    return isThisMachine(hostOf(m_serverUrl)) || hasNonLoopbackInterfaceUp();
}

std::string NetworkState::hostOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return "";
    std::size_t start = scheme + 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    // Bracketed hosts come before the colon search because an IPv6 address contains colons itself:
    // [::1]:8080 gives ::1. A missing closing bracket gives "".
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        return close == std::string::npos ? "" : authority.substr(1, close - 1);
    }
    const std::size_t colon = authority.find(':');
    return colon == std::string::npos ? authority : authority.substr(0, colon);
}

// Names other than localhost are not resolved; a host that is no numeric address is answered with
// false.
bool NetworkState::isThisMachine(const std::string& host) {
    if (host.empty())
        return false;
    if (host == "localhost" || host == "::1")
        return true;
    in_addr v4{};
    in6_addr v6{};
    const bool isV4 = inet_pton(AF_INET, host.c_str(), &v4) == 1;
    const bool isV6 = !isV4 && inet_pton(AF_INET6, host.c_str(), &v6) == 1;
    if (isV4 && (ntohl(v4.s_addr) >> 24) == 127)
        return true;
    if (!isV4 && !isV6)
        return false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        // getifaddrs lists interfaces without an address too, with a null ifa_addr.
        if (!entry->ifa_addr)
            continue;
        if (isV4 && entry->ifa_addr->sa_family == AF_INET) {
            found = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == v4.s_addr;
        } else if (isV6 && entry->ifa_addr->sa_family == AF_INET6) {
            found = std::memcmp(&reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr, &v6,
                                sizeof v6) == 0;
        }
    }
    freeifaddrs(list);
    return found;
}

bool NetworkState::hasNonLoopbackInterfaceUp() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool up = false;
    for (ifaddrs* entry = list; entry && !up; entry = entry->ifa_next) {
        if (!entry->ifa_addr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        const unsigned flags = entry->ifa_flags;
        up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return up;
}
