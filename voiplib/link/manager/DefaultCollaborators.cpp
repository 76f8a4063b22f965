/*
 * Supplies the link manager's standard parts: a factory for command channels, one for radio
 * managers and the user link's set-up.
 */
#include "link/manager/ManagerCollaborators.h"

#include <chrono>

#include "link/NoxVoIPCommStream.h"
#include "link/manager/ManagerCore.h"
#include "radios/RadioManagerFactory.h"

namespace nox {

// The factory keeps a reference to `trust`, which must outlive it.
ChannelFactory commandChannelFactory(TrustStore& trust) {
    return [&trust](in_addr address, int port, bool ssl) -> std::unique_ptr<CommandChannel> {
        // Checked before the cast below, which would turn 65536 into port 0.
        if (port < 0 || port > 0xFFFF) {
            return nullptr;
        }
        using std::chrono::milliseconds;
        CommStreamTimeouts timeouts;
        // The time-outs are read at each call, so a changed setting applies from the next channel
        // on.
        timeouts.replyWait = milliseconds(ManagerTimeouts::replyWaitMs.load());
        timeouts.socket.connect = milliseconds(ManagerTimeouts::connectMs.load());
        timeouts.socket.handshake = milliseconds(ManagerTimeouts::handshakeMs.load());
        return NoxVoIPCommStream::create(address, static_cast<std::uint16_t>(port), ssl, timeouts, trust);
    };
}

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
