#pragma once

#include <string>

#include "nox/Packet.h"
#include "nox/Records.h"

namespace nox {

/// The login request (type 3): login and password cut to 31 characters each.
Packet loginRequestPacket(const std::string& login, const std::string& password);

/// Whether the gateway's protocol is one this library speaks at all (below 2.0).
constexpr bool protocolSpoken(const ProtocolInfo& info) { return info.protocolMajor < 2; }

/// Whether the gateway's protocol carries a user's link (1.3 or newer).
constexpr bool protocolCarriesUserLink(const ProtocolInfo& info) {
    return info.protocolMajor > 1 || (info.protocolMajor == 1 && info.protocolMinor >= 3);
}

}  // namespace nox
