// Closes a client connection from inside a request handler without sending a byte, for the
// "drop" fault: the HTTP library does not expose the socket, so it is found by its peer address.
#pragma once

#include <string>

// Shuts down the accepted socket whose peer is remoteAddr:remotePort and whose local port is
// localPort. Returns false when no such socket is open.
bool dropConnection(const std::string& remoteAddr, int remotePort, int localPort);
