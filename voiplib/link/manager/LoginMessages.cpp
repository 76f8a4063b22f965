/*
 * Builds and shows the messages of the login and the link in the current message language. The
 * login messages share one helper, which puts the gateway and login in the caption and the
 * caller's arguments in the text; link messages take neither.
 */
#include "link/manager/LoginMessages.h"

#include <cstring>
#include <vector>

#include "link/LibraryMessages.h"
#include "link/manager/ManagerCore.h"
#include "link/manager/UserLinkSetUp.h"

namespace nox {

namespace {

/// The login's caption (the gateway's address, port and login) over `textId`,
/// whose text takes `textArguments`.
void showUnderLoginCaption(const LoginRequest& request, MessageId textId,
                           std::span<const MessageArgument> textArguments) {
    std::uint8_t address[4]{};
    std::memcpy(address, &request.address, sizeof address);
    const std::uint16_t language = getMessageLanguage();
    LibraryMessage message =
        composeMessage(language, MessageId::LogonError,
                       {std::int64_t{address[0]}, std::int64_t{address[1]}, std::int64_t{address[2]},
                        std::int64_t{address[3]}, std::int64_t{request.port}, std::string_view(request.login)},
                       textId);
    // The arguments given to composeMessage are the caption's; the text has its own, so it is
    // formatted separately and replaces the composed one.
    message.text = formatMessage(messageText(textId, language), textArguments);
    showMessage(message);
}

}  // namespace

void showLoginMessage(ManagerCore&, const LoginRequest& request, int textId, std::initializer_list<int> numbers) {
    std::vector<MessageArgument> textArguments;
    for (const int n : numbers) {
        textArguments.emplace_back(std::int64_t{n});
    }
    showUnderLoginCaption(request, static_cast<MessageId>(textId), textArguments);
}

void showFileMessage(const LoginRequest& request, const std::string& fileName) {
    const MessageArgument name{std::string_view(fileName)};
    showUnderLoginCaption(request, MessageId::FileCreationFailed, std::span(&name, 1));
}

void showLinkMessage(MessageId captionId, MessageId textId) {
    showMessage(composeMessage(getMessageLanguage(), captionId, {}, textId));
}

}  // namespace nox
