#pragma once

#include <netinet/in.h>

#include "link/NoxVoIPCommStream.h"
#include "nox/VoIPController.h"

namespace nox::audio {

/// The gateway link a channel describes; all zero without a channel.
inline GatewayIdentity gatewayIdentityOf(const NoxVoIPCommStream* channel) {
    if (!channel) return {};
    return {ntohl(channel->getIP().s_addr), static_cast<std::uint16_t>(channel->getPort()), channel->isSsl()};
}

}  // namespace nox::audio
