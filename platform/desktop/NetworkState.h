// NetworkState: the desktop answer to "isConnectedToInternet": false when told to be offline,
// otherwise true when the content server runs on this machine or a network interface other
// than loopback is up.
#pragma once

#include <string>

class NetworkState {
  public:
    NetworkState(bool offline, std::string serverUrl)
        : m_offline(offline), m_serverUrl(std::move(serverUrl)) {}
    bool isConnectedToInternet() const;

    // The host part of an http(s) address ("" when there is none); IPv6 brackets removed.
    static std::string hostOf(const std::string& url);
    // localhost, 127.0.0.0/8, ::1, or an address of one of this machine's interfaces.
    static bool isThisMachine(const std::string& host);
    static bool hasNonLoopbackInterfaceUp();

  private:
    bool m_offline;
    std::string m_serverUrl;
};
