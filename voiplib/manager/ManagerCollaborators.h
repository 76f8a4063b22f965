#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "link/NoxVoIPCommStream.h"
#include "manager/UserLinkSetUp.h"
#include "nox/RadioLink.h"
#include "nox/TrustStore.h"
#include "radios/RadioManager.h"

namespace nox {

/// Makes the adapter for a radio model id; null for a model it does not know.
using RadioManagerFactory = std::function<std::unique_ptr<RadioManager>(RadioLink& link, std::uint16_t modelId)>;

/// The parts a link manager builds its links from. An empty member falls back to the
/// library's own.
struct ManagerCollaborators {
    ChannelFactory channelFactory;
    RadioManagerFactory radioManagerFactory;
    std::unique_ptr<UserLinkSetUp> userLinkSetUp;
};

/// The library's own parts.
ManagerCollaborators defaultCollaborators();

}  // namespace nox
