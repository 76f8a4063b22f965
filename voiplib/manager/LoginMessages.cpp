/*
 * Turns message ids into localised message boxes and hands them to showMessage. The login,
 * certificate and file messages pass through one helper, which builds a caption from the gateway's
 * address, port and login and formats the text separately. showLinkMessage takes a caption without
 * arguments instead. Nothing here reads the request's showMsgBox setting, so a caller decides
 * beforehand whether a message is wanted.
 */
#include "manager/LoginMessages.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "manager/ManagerCore.h"
#include "manager/LinkCredentials.h"
#include "wire/LibraryMessages.h"

namespace nox {

namespace {

void showUnderLoginCaption(const LinkCredentials& request, int textId, std::span<const MessageArgument> arguments) {
    std::uint8_t address[4]{};
    std::memcpy(address, &request.address, sizeof address);
    const std::uint16_t language = getMessageLanguage();
    LibraryMessage message =
        composeMessage(language, MessageId::LogonError,
                       {std::int64_t{address[0]}, std::int64_t{address[1]}, std::int64_t{address[2]},
                        std::int64_t{address[3]}, std::int64_t{request.port}, std::string_view(request.login)},
                       static_cast<MessageId>(textId));
    // The arguments given to composeMessage are the caption's, so the text is formatted again here
    // with its own list, in the same language.
    message.text = formatMessage(messageText(static_cast<MessageId>(textId), language), arguments);
    showMessage(message);
}

}  // namespace

void showLoginMessage(ManagerCore&, const LinkCredentials& request, int textId, std::initializer_list<int> numbers) {
    std::vector<MessageArgument> textArguments;
    for (const int n : numbers) {
        textArguments.emplace_back(std::int64_t{n});
    }
    showUnderLoginCaption(request, textId, textArguments);
}

void showCertificateRefusal(const LinkCredentials& request, const RefusedCertificate& refused) {
    const std::string presented = formatFingerprint(refused.fingerprint);
    const std::string pinned = refused.pinned ? formatFingerprint(*refused.pinned) : std::string{};
    // A mismatch reported without a pinned fingerprint falls back to the untrusted text, so the
    // mismatch text is not shown with an empty pin.
    const bool mismatch = refused.reason == CertificateRefusal::Mismatch && refused.pinned;
    // The arguments are views into the two strings above, which must outlive the call.
    const std::vector<MessageArgument> arguments{std::string_view(presented), std::string_view(pinned)};
    showUnderLoginCaption(request, mismatch ? LoginMessage::PinnedCertificateMismatch : LoginMessage::UntrustedCertificate,
                          arguments);
}

void showFileMessage(const LinkCredentials& request, const std::string& fileName) {
    const MessageArgument name{std::string_view(fileName)};
    showUnderLoginCaption(request, static_cast<int>(MessageId::FileCreationFailed), std::span(&name, 1));
}

void showLinkMessage(MessageId captionId, MessageId textId) {
    showMessage(composeMessage(getMessageLanguage(), captionId, {}, textId));
}

}  // namespace nox
