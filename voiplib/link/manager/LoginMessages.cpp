#include "link/manager/LoginMessages.h"

#include <cstring>
#include <vector>

#include "link/LibraryMessages.h"
#include "link/manager/ManagerCore.h"
#include "link/manager/UserLinkSetUp.h"

namespace nox {

void showLoginMessage(ManagerCore&, const LoginRequest& request, int textId, std::initializer_list<int> numbers) {
    std::uint8_t address[4]{};
    std::memcpy(address, &request.address, sizeof address);
    std::vector<MessageArgument> textArguments;
    for (const int n : numbers) {
        textArguments.emplace_back(std::int64_t{n});
    }
    const std::uint16_t language = getMessageLanguage();
    LibraryMessage message =
        composeMessage(language, MessageId::LogonError,
                       {std::int64_t{address[0]}, std::int64_t{address[1]}, std::int64_t{address[2]},
                        std::int64_t{address[3]}, std::int64_t{request.port}, std::string_view(request.login)},
                       static_cast<MessageId>(textId));
    message.text = formatMessage(messageText(static_cast<MessageId>(textId), language), textArguments);
    showMessage(message);
}

}  // namespace nox
