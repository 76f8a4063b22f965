#pragma once

#include <netinet/in.h>

#include <string>

namespace nox {

/// One broadcast server of a link, as the console lists it for a manager.
struct BroadcastServerData {
    std::string name;      ///< display name in the console
    in_addr address{};     ///< network byte order
    int port = 0;          ///< TCP port of its control channel
    bool ssl = false;      ///< whether that channel uses SSL
    std::string login;     ///< code page 1250
    std::string password;  ///< code page 1250
    bool connected = false;  ///< set by the link set-up after trying the server
};

}  // namespace nox
