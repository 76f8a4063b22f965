#pragma once

#include <initializer_list>
#include <string>

#include "nox/MessageSink.h"

#include "nox/TrustStore.h"

namespace nox {

class ManagerCore;
struct LinkCredentials;

/// The library's messages that a login shows, by text id.
struct LoginMessage {
    static constexpr int Caption = 182;
    static constexpr int WrongPassword = 183;
    static constexpr int NoAnswer = 186;
    static constexpr int WrongGreeting = 190;
    static constexpr int ConsoleTooOld = 195;
    static constexpr int GatewayTooOld = 196;
    static constexpr int UntrustedCertificate = 200;
    static constexpr int PinnedCertificateMismatch = 201;
};

/// Shows message `textId`, formatted with `numbers`, under the login's caption
/// (the gateway's address, port and login).
void showLoginMessage(ManagerCore& core, const LinkCredentials& request, int textId,
                      std::initializer_list<int> numbers);

/// Message 199 about `fileName`, under the login's caption.
void showFileMessage(const LinkCredentials& request, const std::string& fileName);

/// A message of the link's audio side or radio set-up, under a caption of its own.
void showLinkMessage(MessageId captionId, MessageId textId);

/// Shows why the gateway's certificate was refused, with its fingerprint (and for a
/// mismatch the pinned one) as the trust store keeps them, under the login's caption.
void showCertificateRefusal(const LinkCredentials& request, const RefusedCertificate& refused);

}  // namespace nox
