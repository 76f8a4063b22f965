#pragma once

// A renderer connection: a broadcast server reached through a channel and an RTP
// session of its own, which a renderer branch of the link's sender or transmitter
// then owns.

#include <memory>

#include "link/CommandChannel.h"
#include "manager/LinkCredentials.h"
#include "nox/ReturnValue.h"
#include "nox/RtpVoIPSession.h"

namespace nox {

class ManagerCore;

/// A broadcast server as a renderer connection logs in to it.
using BroadcastTarget = LinkCredentials;

/// The server's side of a renderer connection, ready for its branch.
struct RendererLink {
    /// Done; Refused for a denied or an administrator's login; Failure otherwise.
    ReturnCode code = Failure;
    /// False for an administrator's answer, which is refused without an error.
    bool reportable = true;
    std::unique_ptr<CommandChannel> channel;
    std::unique_ptr<RtpVoIPSession> session;
};

/// Opens the channel, takes the greeting, checks the protocol when `checkVersions`
/// is set, logs in and opens the RTP session to the server. Shows the messages of a
/// failure (under the server's caption and the login's rule) but reports nothing.
/// Whatever fails, what was made is freed before this returns.
RendererLink openRendererLink(ManagerCore& core, const BroadcastTarget& server, bool checkVersions);

}  // namespace nox
