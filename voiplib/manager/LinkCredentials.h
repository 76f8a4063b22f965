#pragma once

#include <netinet/in.h>

#include <string>

#include "nox/ShowMsgBox.h"

namespace nox {

/// Who logs in where, and which of the login's failures it may show: what a login to
/// a gateway and a broadcast server's renderer connection are both made of.
struct LinkCredentials {
    std::string login;
    std::string password;
    in_addr address{};  ///< network byte order
    int port = 0;
    bool ssl = false;
    ShowMsgBox showMsgBox = ShowMsgBox::None;
};

}  // namespace nox
