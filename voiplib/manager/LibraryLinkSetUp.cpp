// The library's set-up of a user link, once the gateway accepted the login.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "audio/RecordingFile.h"
#include "link/LoginHandshake.h"
#include "link/NoxVoIPCommStream.h"
#include "manager/AudioStates.h"
#include "manager/BranchLinkGraphs.h"
#include "manager/DisconnectedState.h"
#include "manager/LoginMessages.h"
#include "manager/ManagerCore.h"
#include "manager/ReceiverLinkGraph.h"
#include "manager/UserLinkSetUp.h"
#include "nox/RadioQuery.h"
#include "nox/VoIPManager.h"
#include "nox/VoIPReceiver.h"

namespace nox {

namespace {

bool sameServer(const BroadcastServerData& a, const BroadcastServerData& b) {
    return a.address.s_addr == b.address.s_addr && a.port == b.port && a.login == b.login;
}

class LibraryUserLinkSetUp final : public UserLinkSetUp {
public:
    ReturnValue setUp(LoginAttempt& attempt) override;

private:
    static bool recordingName(LoginAttempt& attempt, std::string& name);
    static ReturnValue connectBroadcastServers(LoginAttempt& attempt);
};

/// The first name of the callback's, or of its numbered ones, that a file can be
/// made with: a link started again within the same second, or a second link of the
/// same base name, gets the next number instead of failing. False (message 199
/// shown) when no file can be made in that folder.
bool LibraryUserLinkSetUp::recordingName(LoginAttempt& attempt, std::string& name) {
    const LoginRequest& request = attempt.request();
    std::string given;
    request.fileNameCallback(given, request.callbackContext);
    auto& state = static_cast<DisconnectedState&>(*attempt.core().disconnected);
    for (int number = 0; number <= audio::kMaxNumberedNames; ++number) {
        const std::string candidate = audio::numberedName(given, number);
        if (!given.empty() && state.checkFileName(candidate).getCode() == Done) {
            name = candidate;
            return true;
        }
        struct stat taken {};
        if (given.empty() || ::lstat(candidate.c_str(), &taken) != 0) {
            break;  // not a clash: nothing can be made there
        }
    }
    if (attempt.messagesWanted()) {
        showFileMessage(request, given);
    }
    return false;
}

// Each server's login runs with the connection lock released (a disconnect may
// cancel the login meanwhile). Only the connected flags go back to the list, to the
// entries that are still in it: the console may have changed the list meanwhile.
ReturnValue LibraryUserLinkSetUp::connectBroadcastServers(LoginAttempt& attempt) {
    ManagerCore& core = attempt.core();
    std::vector<BroadcastServerData> servers;
    {
        ScopedLock hold(core.broadcastLock);
        servers = core.broadcastServers;
    }
    int connected = 0;
    ReturnValue result{Done, NoState};
    for (BroadcastServerData& server : servers) {
        const ReturnValue added = core.manager.addRendererConnection(
            server.login, server.password, server.address, server.port, server.ssl, attempt.request().showMsgBox);
        server.connected = added.getCode() == Done;
        if (added.getCode() == Done) {
            ++connected;
        } else if (added.getCode() == Error) {
            result = added;
            break;
        } else if (attempt.messagesWanted()) {
            showLinkMessage(MessageId::CodecError, MessageId::RendererBranchFailed);
        }
    }
    {
        ScopedLock hold(core.broadcastLock);
        for (BroadcastServerData& listed : core.broadcastServers) {
            for (const BroadcastServerData& tried : servers) {
                if (sameServer(listed, tried)) {
                    listed.connected = tried.connected;
                }
            }
        }
    }
    if (result.getCode() == Done && core.transmitterMode.load() && connected == 0 &&
        attempt.request().fileNameCallback == nullptr) {
        result = {Error, NoState};  // a relay with nowhere to send its audio
    }
    return result;
}

// Abandoning returns the code; the login then tears down what was made here (the
// graphs before the session and the channel) and reports the code once.
ReturnValue LibraryUserLinkSetUp::setUp(LoginAttempt& attempt) {
    ManagerCore& core = attempt.core();
    const LoginRequest& request = attempt.request();
    const LoginAck& answer = attempt.answer();
    const bool messages = attempt.messagesWanted();

    core.privilegesLevel.store(static_cast<int>(answer.privileges.level));
    core.radioControlPrivileges.store(answer.privileges.radioControl);

    // An unknown payload fails here before any port is bound or anything is sent.
    std::unique_ptr<RtpVoIPSession> opened;
    if (openLinkSession(answer, request.address, opened) != HandshakeResult::Done) {
        return {Failure, NoState};
    }
    RtpVoIPSession& session = *opened;
    core.session = std::make_unique<audio::RtpLinkSession>(std::move(opened));
    core.setDeviceData(answer);

    if (core.loadRadioManager(answer.radioTypeData[1]).getCode() != Done) {
        if (messages) {
            showLinkMessage(MessageId::TransceiverConfigError, MessageId::TransceiverTypeNotSet);
        }
        return {Error, NoState};
    }
    core.administrator.store(0);

    CommandChannel& channel = *core.channel;
    audio::ReceiverLinkGraph* receiver = nullptr;
    if (request.transmitterMode) {
        std::string fileName;
        if (request.fileNameCallback != nullptr && !recordingName(attempt, fileName)) {
            return {Error, NoState};
        }
        auto graph = std::make_unique<audio::TransmitterLinkGraph>(std::make_unique<VoIPTransmitter>(
            request.login, request.password, channel, session, fileName, request.inactivityPeriod,
            request.fileNameCallback, request.callbackContext));
        VoIPTransmitter& transmitter = graph->transmitter();
        {
            std::lock_guard hold(core.graphsMutex);
            core.transmitter = std::move(graph);
        }
        if (!transmitter.init()) {
            if (messages) {
                showLinkMessage(MessageId::CodecError, MessageId::TransmitterGraphFailed);
            }
            return {Error, NoState};
        }
    } else {
        auto receiving = std::make_unique<audio::ReceiverLinkGraph>(
            std::make_unique<VoIPReceiver>(request.login, request.password,
                                           dynamic_cast<NoxVoIPCommStream*>(&channel), &session, request.renderer));
        auto sending = std::make_unique<audio::SenderLinkGraph>(
            std::make_unique<VoIPSender>(request.login, request.password, channel, session));
        receiver = receiving.get();
        VoIPSender& sender = sending->sender();
        {
            std::lock_guard hold(core.graphsMutex);
            core.receiver = std::move(receiving);
            core.sender = std::move(sending);
        }
        if (!sender.init()) {
            if (messages) {
                showLinkMessage(MessageId::CodecError, MessageId::SenderGraphFailed);
            }
            return {Error, NoState};
        }
    }

    core.setLogin(request.login);
    core.attachNotices();

    if (const ReturnValue servers = connectBroadcastServers(attempt); servers.getCode() != Done) {
        return servers;
    }

    if (receiver != nullptr && !receiver->receiver().init()) {
        if (attempt.messagesWanted()) {
            showLinkMessage(MessageId::CodecError, MessageId::ReceiverGraphFailed);
        }
        return {Error, NoState};
    }

    core.changeState(*core.idle);
    core.manager.requestRadioData(QueryGpio, nullptr);
    core.broken.store(false);
    core.busy.store(false);
    core.connectingBroadcast.store(false);
    return {Success, Idle};
}

}  // namespace

std::unique_ptr<UserLinkSetUp> makeLibraryUserLinkSetUp() { return std::make_unique<LibraryUserLinkSetUp>(); }

}  // namespace nox
