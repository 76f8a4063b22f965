/*
 * Opens the link of an additional renderer in fixed steps: channel, greeting, optional version
 * check, login, then session. A step that fails ends the attempt, and the local link frees what it
 * had opened. RendererMessages decides which failures the user sees, from the target's message
 * setting and the manager's busy flag.
 */
#include "manager/RendererConnection.h"

#include <chrono>

#include "link/LoginHandshake.h"
#include "manager/LoginMessages.h"
#include "manager/ManagerCore.h"

namespace nox {

namespace {

// Keeps references only, so it must not outlive the core and target passed to openRendererLink.
class RendererMessages {
public:
    RendererMessages(ManagerCore& core, const BroadcastTarget& server) : core_(core), server_(server) {}

    void show(int textId, std::initializer_list<int> numbers = {}) const {
        if (server_.showMsgBox == ShowMsgBox::All && !core_.busy.load()) {
            showLoginMessage(core_, server_, textId, numbers);
        }
    }

    /// A channel that did not open: only a slow one is shown under TimeOutOnly.
    void showNoChannel(std::chrono::steady_clock::time_point started) const {
        // With the default limit of 15000 ms, a failure after 16 seconds is slow and one after 2
        // seconds is not; under TimeOutOnly the latter stays silent.
        const bool slow = std::chrono::steady_clock::now() - started >
                          std::chrono::milliseconds(ManagerTimeouts::slowChannelMs.load());
        const bool asked = server_.showMsgBox == ShowMsgBox::All ||
                           (server_.showMsgBox == ShowMsgBox::TimeOutOnly && slow);
        if (asked && !core_.busy.load()) {
            showLoginMessage(core_, server_, LoginMessage::NoAnswer, {});
        }
    }

private:
    ManagerCore& core_;
    const BroadcastTarget& server_;
};

}  // namespace

RendererLink openRendererLink(ManagerCore& core, const BroadcastTarget& server, bool checkVersions) {
    const RendererMessages messages(core, server);
    // Taken before the factory call, so that the time spent opening the channel counts towards the
    // slow limit.
    const auto started = std::chrono::steady_clock::now();
    RendererLink link;
    link.channel = core.parts.channelFactory(server.address, server.port, server.ssl);
    // A manager that has become busy gives up even an open channel; showNoChannel then stays
    // silent while the flag is set.
    if (!link.channel || !link.channel->isConnected() || core.busy.load()) {
        messages.showNoChannel(started);
        return {};
    }

    ProtocolInfo greeting;
    // Read even when versions are not checked, because the greeting precedes the login on this
    // channel.
    if (readGreeting(*link.channel, greeting) != HandshakeResult::Done) {
        messages.show(LoginMessage::WrongGreeting);
        return {};
    }
    if (checkVersions) {
        switch (checkUserProtocol(greeting)) {
            case HandshakeResult::Done:
                break;
            case HandshakeResult::ConsoleTooOld:
                messages.show(LoginMessage::ConsoleTooOld);
                return {};
            default:
                // Any other result lands here too. A greeting of 1.2 passes the numbers 1, 2, 1,
                // 3: the gateway's version, then 1.3.
                messages.show(LoginMessage::GatewayTooOld, {greeting.protocolMajor, greeting.protocolMinor, 1, 3});
                return {};
        }
    }

    LoginAck answer;
    switch (logIn(*link.channel, server.login, server.password, answer)) {
        case HandshakeResult::Done:
            break;
        case HandshakeResult::Denied:
            messages.show(LoginMessage::WrongPassword);
            // Both refusals carry Refused without channel or session; the second field is true for
            // a denied login and false for privilege level 0, which shows no message.
            return {Refused, true, nullptr, nullptr};
        default:
            messages.show(LoginMessage::NoAnswer);
            return {};
    }
    if (answer.privileges.level == 0) {
        return {Refused, false, nullptr, nullptr};
    }
    if (openLinkSession(answer, server.address, link.session) != HandshakeResult::Done) {
        return {};
    }
    // Set last, so Done is reported only once the session has opened as well.
    link.code = Done;
    return link;
}

}  // namespace nox
