/*
 * Supplies the collaborators a manager uses by default: channels checked against the global trust
 * store, radio adapters chosen by model id, and the library's user link set-up.
 */
#include "manager/ManagerCollaborators.h"

#include "link/NoxVoIPCommStream.h"
#include "radios/RadioManagerFactory.h"

namespace nox {

ManagerCollaborators defaultCollaborators() {
    ManagerCollaborators parts;
    parts.channelFactory = commandChannelFactory(TrustStore::global());
    parts.radioManagerFactory = [](RadioLink& link, std::uint16_t modelId) {
        return createRadioManager(modelId, link);
    };
    parts.userLinkSetUp = makeLibraryUserLinkSetUp();
    return parts;
}

}  // namespace nox
