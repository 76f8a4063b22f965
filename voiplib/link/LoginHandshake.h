#pragma once

// The handshake with a gateway, shared by every link the library opens: the login,
// the logins to broadcast servers and a renderer branch's reconnection. Each step
// works on a channel that is already connected; the caller decides what a failure
// shows and what it tears down.

#include <netinet/in.h>

#include <memory>
#include <string>

#include "link/CommandChannel.h"
#include "nox/Packet.h"
#include "nox/Records.h"
#include "nox/RtpVoIPSession.h"

namespace nox {

/// The login request (type 3): login and password cut to 31 characters each.
Packet loginRequestPacket(const std::string& login, const std::string& password);

/// Whether the gateway's protocol is one this library speaks at all (below 2.0).
constexpr bool protocolSpoken(const ProtocolInfo& info) { return info.protocolMajor < 2; }

/// Whether the gateway's protocol carries a user's link (1.3 or newer).
constexpr bool protocolCarriesUserLink(const ProtocolInfo& info) {
    return info.protocolMajor > 1 || (info.protocolMajor == 1 && info.protocolMinor >= 3);
}

/// How a step of the handshake ended.
enum class HandshakeResult {
    Done,
    NoGreeting,     ///< the first record was not the greeting, or none came in time
    ConsoleTooOld,  ///< the gateway speaks protocol 2.0 or newer
    GatewayTooOld,  ///< the gateway's protocol is below 1.3: no user link
    Denied,         ///< the gateway refused the login
    NoAnswer,       ///< the login was answered otherwise, or not in time
    Administrator,  ///< the account is the administrator's, where a user's was wanted
    NoSession,      ///< no RTP session could be opened for the link
};

/// Sends `request` and takes its answer; type NoAnswer when it could not be sent.
Packet requestAnswer(CommandChannel& channel, const Packet& request);

/// Takes the gateway's greeting.
HandshakeResult readGreeting(CommandChannel& channel, ProtocolInfo& greeting);
/// Whether a user's link may go on with this protocol (1.3 up to below 2.0).
HandshakeResult checkUserProtocol(const ProtocolInfo& greeting);
/// Logs in; Done with the gateway's answer, whatever the account's level.
HandshakeResult logIn(CommandChannel& channel, const std::string& login, const std::string& password,
                      LoginAck& answer);
/// Opens the link's RTP session as the login answer describes it: its payload, the
/// gateway's RTP port at `gateway`, and the first packet with the session token.
HandshakeResult openLinkSession(const LoginAck& answer, in_addr gateway, std::unique_ptr<RtpVoIPSession>& session);

/// A user's link to a gateway, from the greeting to its running RTP session.
struct UserLink {
    HandshakeResult result = HandshakeResult::NoGreeting;
    ProtocolInfo greeting;
    LoginAck answer;
    std::unique_ptr<RtpVoIPSession> session;  ///< running, when result is Done
};

/// The whole handshake of a user's link on a connected channel: greeting, the
/// protocol check when `checkVersions` is set, the login (an administrator's answer
/// ends it), and the RTP session to `gateway`.
UserLink connectUserLink(CommandChannel& channel, const std::string& login, const std::string& password,
                         in_addr gateway, bool checkVersions);

}  // namespace nox
