#include "link/manager/ManagerCollaborators.h"

namespace nox {

namespace {

/// Without the parts of a user link a user login ends at the gateway's answer.
class NoUserLinkSetUp final : public UserLinkSetUp {
public:
    ReturnValue setUp(LoginAttempt&) override { return {Error, NoState}; }
};

}  // namespace

ManagerCollaborators defaultCollaborators() {
    ManagerCollaborators parts;
    parts.channelFactory = [](in_addr, int, bool) { return std::unique_ptr<CommandChannel>(); };
    parts.radioManagerFactory = [](VoIPManager&, std::uint16_t) { return std::unique_ptr<RadioManager>(); };
    parts.userLinkSetUp = std::make_unique<NoUserLinkSetUp>();
    return parts;
}

}  // namespace nox
