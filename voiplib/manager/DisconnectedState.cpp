#include "manager/DisconnectedState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

#include "link/LoginHandshake.h"
#include "manager/AdministratingState.h"
#include "manager/AudioStates.h"
#include "manager/LoginMessages.h"
#include "manager/ManagerCore.h"
#include "manager/RendererConnection.h"
#include "nox/VoIPManager.h"
#include "wire/RecordLayouts.h"

namespace nox {

/// One run of a login, from opening the channel to its end. Whatever it gives up
/// on, it tears down itself, once, under the connection lock.
class LoginRun final : public LoginAttempt {
public:
    LoginRun(DisconnectedState& state, LoginRequest request)
        : state_(state), core_(state.core()), request_(std::move(request)), held_(state.connectionLock_, std::defer_lock) {}

    ReturnValue run();

    const LoginRequest& request() const override { return request_; }
    const LoginAck& answer() const override { return answer_; }
    VoIPManager& manager() const override { return core_.manager; }
    ManagerCore& core() const override { return core_; }
    bool messagesWanted() const override {
        return request_.showMsgBox == ShowMsgBox::All && !core_.busy.load() && !state_.cancelled_.load();
    }
    bool outsideConnectionLock(const std::function<void()>& step) override;
    ReturnValue addRendererConnection(const BroadcastTarget& server);

private:
    ReturnValue abandon(ReturnCode code);
    /// Lets a disconnect close `channel` (null: no longer).
    void offerChannel(CommandChannel* channel) {
        std::lock_guard hold(state_.loginChannelMutex_);
        state_.loginChannel_ = channel;
    }
    ReturnValue completeAdministrator();
    ReturnValue handOverUserLink();
    void show(int textId, std::initializer_list<int> numbers = {}) {
        if (messagesWanted()) {
            showLoginMessage(core_, request_, textId, numbers);
        }
    }

    DisconnectedState& state_;
    ManagerCore& core_;
    LoginRequest request_;
    LoginAck answer_;
    std::unique_lock<CriticalSection> held_;
};

ReturnValue LoginRun::run() {
    state_.login_ = this;
    struct Forget {
        LoginRun& run;
        ~Forget() {
            run.offerChannel(nullptr);
            run.state_.login_ = nullptr;
        }
    } forget{*this};
    offerChannel(nullptr);
    core_.session.reset();
    core_.dropChannel();
    core_.transmitterMode.store(request_.transmitterMode);
    state_.cancelled_.store(false);
    const auto started = std::chrono::steady_clock::now();

    // Opening the channel may take the whole connect time-out; no lock of the
    // login is held meanwhile.
    core_.setChannel(core_.parts.channelFactory(request_.address, request_.port, request_.ssl));
    offerChannel(core_.channel.get());
    held_.lock();

    if (state_.cancelled_.load()) {
        return abandon(Error);
    }
    if (!core_.channel || !core_.channel->isConnected() || core_.busy.load()) {
        // Not a network fault: the operator is to decide whether to trust the certificate.
        if (const auto refused = core_.channel ? core_.channel->refusedCertificate() : std::nullopt) {
            if (messagesWanted() && !core_.broken.load()) {
                showCertificateRefusal(request_, *refused);
            }
            return abandon(Failure);
        }
        const bool slow = std::chrono::steady_clock::now() - started >
                          std::chrono::milliseconds(ManagerTimeouts::slowChannelMs.load());
        const bool asked = request_.showMsgBox == ShowMsgBox::All ||
                           (request_.showMsgBox == ShowMsgBox::TimeOutOnly && slow);
        if (asked && !core_.busy.load() && !core_.broken.load()) {
            showLoginMessage(core_, request_, LoginMessage::NoAnswer, {});
        }
        return abandon(Failure);
    }

    ProtocolInfo protocol;
    if (readGreeting(*core_.channel, protocol) != HandshakeResult::Done) {
        show(LoginMessage::WrongGreeting);
        return abandon(Failure);
    }
    core_.setProtocolInfo(protocol);
    if (!protocolSpoken(protocol)) {
        show(LoginMessage::ConsoleTooOld);
        return abandon(Failure);
    }

    switch (logIn(*core_.channel, request_.login, request_.password, answer_)) {
        case HandshakeResult::Done:
            break;
        case HandshakeResult::Denied:
            show(LoginMessage::WrongPassword);
            return abandon(Refused);
        default:
            show(LoginMessage::NoAnswer);
            return abandon(Failure);
    }
    if (answer_.privileges.level == 0) {
        return completeAdministrator();
    }
    if (!protocolCarriesUserLink(protocol)) {
        show(LoginMessage::GatewayTooOld, {protocol.protocolMajor, protocol.protocolMinor, 1, 3});
        return abandon(Failure);
    }
    return handOverUserLink();
}

ReturnValue LoginRun::completeAdministrator() {
    core_.privilegesLevel.store(0);
    core_.radioControlPrivileges.store(answer_.privileges.radioControl);
    core_.setLogin(request_.login);
    core_.changeState(*core_.administrating);
    core_.administrator.store(1);
    core_.setDeviceData(answer_);
    // An administrator may look after a gateway whose radio model is not set yet.
    core_.manager.loadRadioManager(answer_.radioTypeData[1]);
    core_.attachNotices();
    return {Success, Administrating};
}

// The gateway took a user's login: from here the link set-up builds the link.
ReturnValue LoginRun::handOverUserLink() {
    const ReturnValue result = core_.parts.userLinkSetUp->setUp(*this);
    if (result.getCode() != Success || state_.cancelled_.load()) {
        return abandon(result.getCode() == Success ? Error : result.getCode());
    }
    core_.connectingBroadcast.store(false);
    return result;
}

bool LoginRun::outsideConnectionLock(const std::function<void()>& step) {
    core_.connectingBroadcast.store(true);
    held_.unlock();
    step();
    held_.lock();
    return !state_.cancelled_.load();
}

// The connection-lock side of a broadcast server's connection: the handshake runs
// with the lock released, so a disconnect can cancel the login meanwhile; the
// branch is added with it held, so the graphs stay while it is.
ReturnValue LoginRun::addRendererConnection(const BroadcastTarget& server) {
    RendererLink link;
    if (!outsideConnectionLock([&] { link = openRendererLink(core_, server, true); })) {
        // The login reports this Error once, when it gives up.
        return {Error, NoState};
    }
    if (link.code != Done) {
        if (link.reportable) {
            core_.reportError({link.code, NoState});
        }
        return {link.code, NoState};
    }
    if (!core_.addVoIPRenderer(server.login, server.password, std::move(link.channel), std::move(link.session))) {
        return {Error, NoState};
    }
    return {Done, NoState};
}

ReturnValue LoginRun::abandon(ReturnCode code) {
    if (state_.cancelled_.load()) {
        code = Error;  // whatever failed, it failed for the cancel
    }
    offerChannel(nullptr);
    core_.destroyLinkObjects();
    if (core_.current.load() != core_.disconnected.get()) {
        core_.changeState(*core_.disconnected);
    }
    core_.reportError({code, NoState});
    return {code, NoState};
}

ReturnValue DisconnectedState::connect(const std::string& login, const std::string& password, in_addr address,
                                       int port, bool ssl, ShowMsgBox showMsgBox, AudioRenderer renderer,
                                       bool transmitterMode, FileNameCallback fileNameCallback,
                                       void* callbackContext, int inactivityPeriod) {
    LoginRun login_run(*this, LoginRequest{{login, password, address, port, ssl, showMsgBox}, renderer,
                                           transmitterMode, fileNameCallback, callbackContext, inactivityPeriod});
    return login_run.run();
}

ReturnValue DisconnectedState::addRendererConnection(const std::string& login, const std::string& password,
                                                     in_addr address, int port, bool ssl, ShowMsgBox showMsgBox) {
    ScopedLock hold(core().stateLock);
    if (login_ == nullptr) {
        return ManagerState::addRendererConnection(login, password, address, port, ssl, showMsgBox);
    }
    return login_->addRendererConnection({login, password, address, port, ssl, showMsgBox});
}

ReturnValue DisconnectedState::disconnect() {
    {
        // Closing wakes the login's wait for an answer at once; the login checks
        // the flag after each step.
        std::lock_guard hold(loginChannelMutex_);
        if (loginChannel_ != nullptr) {
            cancelled_.store(true);
            loginChannel_->close();
        }
    }
    ManagerCore& c = core();
    if (c.connectingBroadcast.load()) {
        ScopedLock hold(connectionLock_);
        if (c.connectingBroadcast.load()) {
            cancelled_.store(true);
        }
    }
    return {Failure, NoState};
}

// Creates a file of its own and removes exactly that file again, so an existing
// file of the name (or a link planted in its place) is never touched.
ReturnValue DisconnectedState::checkFileName(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {Error, NoState};
    }
    struct stat created {};
    const bool known = ::fstat(fd, &created) == 0;
    ::close(fd);
    struct stat now {};
    if (known && ::lstat(name.c_str(), &now) == 0 && now.st_dev == created.st_dev && now.st_ino == created.st_ino) {
        ::unlink(name.c_str());
    }
    return {Done, NoState};
}

}  // namespace nox
