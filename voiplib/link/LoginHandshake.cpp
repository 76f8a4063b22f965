/*
 * Takes a connected channel from the gateway's greeting to an open RTP session. connectUserLink
 * runs the steps in the order the exchange needs: greeting, optional version check, login,
 * session. The first result other than Done ends the run, and what earlier steps decoded stays in
 * the returned UserLink.
 */
#include "link/LoginHandshake.h"

#include "wire/RecordLayouts.h"

namespace nox {

Packet loginRequestPacket(const std::string& login, const std::string& password) {
    LoginReq request;
    request.login.assign(login);
    request.password.assign(password);
    return wire::makePacket(RecordType::LoginReq, request);
}

Packet requestAnswer(CommandChannel& channel, const Packet& request) {
    Packet answer;
    // Set beforehand, so a failed send, which skips the receive, still returns NoAnswer.
    answer.header.type = RecordType::NoAnswer;
    if (channel.sendPacket(request)) channel.receivePacket(answer);
    return answer;
}

HandshakeResult readGreeting(CommandChannel& channel, ProtocolInfo& greeting) {
    Packet record;
    channel.receivePacket(record);
    if (record.header.type != RecordType::ProtocolInfo) return HandshakeResult::NoGreeting;
    greeting = wire::decodeBody<ProtocolInfo>(record);
    return HandshakeResult::Done;
}

HandshakeResult checkUserProtocol(const ProtocolInfo& greeting) {
    // Protocol 2.0 stops here; 1.2 passes this test and fails the next, which therefore only sees
    // majors below 2.
    if (!protocolSpoken(greeting)) return HandshakeResult::ConsoleTooOld;
    if (!protocolCarriesUserLink(greeting)) return HandshakeResult::GatewayTooOld;
    return HandshakeResult::Done;
}

HandshakeResult logIn(CommandChannel& channel, const std::string& login, const std::string& password,
                      LoginAck& answer) {
    const Packet reply = requestAnswer(channel, loginRequestPacket(login, password));
    if (reply.header.type == RecordType::Deny) return HandshakeResult::Denied;
    // NoAnswer from a failed send or a timeout also ends here, so only a LoginAck is decoded and
    // `answer` is otherwise left untouched.
    if (reply.header.type != RecordType::LoginAck) return HandshakeResult::NoAnswer;
    answer = wire::decodeBody<LoginAck>(reply);
    return HandshakeResult::Done;
}

HandshakeResult openLinkSession(const LoginAck& answer, in_addr gateway, std::unique_ptr<RtpVoIPSession>& session) {
    // The port is a 32-bit word on the wire: one beyond a port's range is no port.
    const int rtpPort = answer.rtpPort > 0xFFFFu ? -1 : static_cast<int>(answer.rtpPort);
    RtpOpening opening =
        RtpVoIPSession::open(VoIPDataType(static_cast<VoIPDataType::DataType>(answer.payloadType)), gateway, rtpPort,
                             answer.sessionToken);
    // The caller's pointer is replaced only once the opening succeeded and really holds a session.
    if (opening.result != RtpOpenResult::Opened || !opening.session) return HandshakeResult::NoSession;
    session = std::move(opening.session);
    return HandshakeResult::Done;
}

UserLink connectUserLink(CommandChannel& channel, const std::string& login, const std::string& password,
                         in_addr gateway, bool checkVersions) {
    UserLink link;
    link.result = readGreeting(channel, link.greeting);
    if (link.result != HandshakeResult::Done) return link;
    if (checkVersions) {
        link.result = checkUserProtocol(link.greeting);
        if (link.result != HandshakeResult::Done) return link;
    }
    link.result = logIn(channel, login, password, link.answer);
    if (link.result != HandshakeResult::Done) return link;
    // Checked before the RTP step, so an administrator's link keeps its login answer but has a
    // null session.
    if (link.answer.privileges.level == 0) {
        link.result = HandshakeResult::Administrator;
        return link;
    }
    link.result = openLinkSession(link.answer, gateway, link.session);
    return link;
}

}  // namespace nox
