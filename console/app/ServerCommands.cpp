// What a connection's worker does: it takes the queued commands one at a time and
// carries each out against the link manager, when the command's condition holds.
#include "ServerCommands.h"

#include <arpa/inet.h>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "nox/Cp1250.h"

namespace {

/// What must hold for the worker to carry out a command.
enum class RunsWhen { Always, NotBusy, NotBroken, NotBrokenNotBusy };

constexpr std::array<RunsWhen, 26> RunConditions = {
    RunsWhen::NotBusy,           // 0 connect (and a retry counter above 0)
    RunsWhen::Always,            // 1 disconnect
    RunsWhen::NotBrokenNotBusy,  // 2 start sending
    RunsWhen::NotBrokenNotBusy,  // 3 stop sending
    RunsWhen::NotBrokenNotBusy,  // 4 start receiving
    RunsWhen::NotBrokenNotBusy,  // 5 stop receiving
    RunsWhen::NotBusy,           // 6 test connection
    RunsWhen::NotBrokenNotBusy,  // 7 deactivate squelch
    RunsWhen::NotBrokenNotBusy,  // 8 activate squelch
    RunsWhen::NotBrokenNotBusy,  // 9 deactivate aux
    RunsWhen::NotBrokenNotBusy,  // 10 activate aux
    RunsWhen::NotBrokenNotBusy,  // 11 deactivate radio
    RunsWhen::NotBrokenNotBusy,  // 12 activate radio
    RunsWhen::NotBrokenNotBusy,  // 13 radio data
    RunsWhen::NotBroken,         // 14 upgrade
    RunsWhen::NotBrokenNotBusy,  // 15 add user
    RunsWhen::NotBrokenNotBusy,  // 16 alter user
    RunsWhen::NotBrokenNotBusy,  // 17 delete user
    RunsWhen::NotBrokenNotBusy,  // 18 user list
    RunsWhen::NotBrokenNotBusy,  // 19 restart
    RunsWhen::Always,            // 20 serial mode
    RunsWhen::Always,            // 21 key press
    RunsWhen::Always,            // 22 server parameter
    RunsWhen::NotBrokenNotBusy,  // 23 get main configuration
    RunsWhen::NotBrokenNotBusy,  // 24 save main configuration
    RunsWhen::Always,            // 25 stop
};

/// The commands without data or result: one manager operation each.
using SimpleOperation = nox::ReturnValue (nox::VoIPManager::*)();
struct SimpleCommand {
    CServerConnection::CommandType type;
    SimpleOperation operation;
};
constexpr SimpleCommand SimpleCommands[] = {
    {CServerConnection::StartSending, &nox::VoIPManager::startSending},
    {CServerConnection::StopSending, &nox::VoIPManager::stopSending},
    {CServerConnection::StartReceiving, &nox::VoIPManager::startReceiving},
    {CServerConnection::StopReceiving, &nox::VoIPManager::stopReceiving},
    {CServerConnection::DeactivateSquelch, &nox::VoIPManager::deactivateSquelch},
    {CServerConnection::ActivateSquelch, &nox::VoIPManager::activateSquelch},
    {CServerConnection::DeactivateAux, &nox::VoIPManager::deactivateAux},
    {CServerConnection::ActivateAux, &nox::VoIPManager::activateAux},
    {CServerConnection::DeactivateRadio, &nox::VoIPManager::deactivateRadio},
    {CServerConnection::ActivateRadio, &nox::VoIPManager::activateRadio},
    {CServerConnection::SendRestart, &nox::VoIPManager::sendRestart},
};

std::string cp1250(const QString& text) { return nox::utf8ToCp1250(text.toStdString()); }

/// The address as the link takes it: formatted, then parsed as dotted text.
bool toInAddr(const QString& text, in_addr& address) {
    return ::inet_pton(AF_INET, cp1250(text).c_str(), &address) == 1;
}

enum class WorkerPriority { BelowNormal, Normal, Highest };

/// The nice value the calling thread started with: its "normal".
thread_local int normalNice = 0;

/// Best effort, never required. An unprivileged thread can lower its priority but
/// never raise it again, so "below normal" stays at normal: a worker lowered once
/// would otherwise serve every later link at the lower priority.
void setWorkerPriority(WorkerPriority priority) {
    const int nice = priority == WorkerPriority::Highest ? normalNice - 10 : normalNice;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice);
}

}  // namespace

// ---------------------------------------------------------------------------------
// The worker.

void CServerConnection::workerProc(std::stop_token stop) {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    normalNice = errno == 0 ? nice : 0;
    try {
        serveCommands(stop);
    } catch (...) {
        // Taking a command failed (out of memory): the worker ends as it would stopped.
    }
    try {
        manager_->disconnect();
        leaveArbiter();
        manager_->setArbiter(nullptr);
    } catch (...) {
    }
    std::deque<std::unique_ptr<ThreadCommand>> dropped;
    {
        // Under the queue lock, so that nothing is queued once the worker has gone.
        std::lock_guard hold(queueMutex_);
        dropped.swap(queue_);
        running_ = false;
        alive_.store(false);
    }
}

void CServerConnection::serveCommands(std::stop_token stop) {
    setWorkerPriority(WorkerPriority::BelowNormal);
    manager_->setArbiter(arbiter_);
    if (arbiter_ != nullptr) {
        arbiter_->addManager(manager_.get());
    }
    manager_->setBusy(false);
    manager_->setBroken(false);
    retry_.store(2);
    rememberedPassword_.clear();
    while (std::unique_ptr<ThreadCommand> command = dequeueCommand(stop)) {
        if (command->type == Stop) {
            break;
        }
        try {
            execute(*command, stop);
        } catch (...) {
            // The command completes with failure as it goes; the worker goes on.
        }
        command.reset();  // before the worker counts as idle
    }
}

void CServerConnection::execute(ThreadCommand& command, std::stop_token stop) {
    const auto code = static_cast<std::size_t>(command.type);
    if (code >= RunConditions.size()) {
        return;
    }
    const RunsWhen when = RunConditions[code];
    const bool busy = manager_->isBusy();
    const bool broken = manager_->isBroken() != 0;
    if (((when == RunsWhen::NotBusy || when == RunsWhen::NotBrokenNotBusy) && busy) ||
        ((when == RunsWhen::NotBroken || when == RunsWhen::NotBrokenNotBusy) && broken)) {
        return;  // a result command fails as it is deleted
    }
    for (const SimpleCommand& simple : SimpleCommands) {
        if (simple.type == command.type) {
            (manager_.get()->*simple.operation)();
            return;
        }
    }
    switch (command.type) {
    case Connect:
        runConnect(static_cast<const ConnectThreadCommand&>(command), stop);
        return;
    case Disconnect:
        manager_->disconnect();
        manager_->setBusy(false);
        setWorkerPriority(WorkerPriority::BelowNormal);
        return;
    case TestConnection:
        runTest(stop);
        return;
    case RequestRadioData:
        manager_->requestRadioData(static_cast<const RequestRadioDataCommand&>(command).query, nullptr);
        return;
    default:
        runResult(command);
        return;
    }
}

void CServerConnection::runResult(ThreadCommand& command) {
    using nox::Done;
    const auto flag = [](auto& done, nox::ReturnValue value) { done.result->complete(value.getCode() != Done); };
    switch (command.type) {
    case UpgradeServer: {
        auto& upgrade = static_cast<FlashUpgradeCommand&>(command);
        nox::FlashUpgradeData data{.sectionSize = upgrade.sectionSize, .image = upgrade.image.data()};
        if (nox::imageSize(data) > upgrade.image.size()) {
            return;  // sizes that promise more than the image holds: fail unsent
        }
        manager_->setBusy(true);
        const nox::ReturnValue value = manager_->upgradeServer(data);
        // Acknowledged: busy holds until the gateway reports the upgrade's end.
        if (value.getCode() != Done) {
            releaseBusy();
        }
        flag(upgrade, value);
        return;
    }
    case AddUser:
    case AlterUser:
    case DeleteUser: {
        auto& change = static_cast<UserCommand&>(command);
        const std::string login = cp1250(change.user.login);
        manager_->setBusy(true);
        const nox::ReturnValue value =
            command.type == DeleteUser ? manager_->deleteUser(login)
            : command.type == AddUser  ? manager_->addUser(login, cp1250(change.user.password), change.user.privileges())
                                       : manager_->alterUser(login, cp1250(change.user.password),
                                                             change.user.privileges());
        releaseBusy();
        flag(change, value);
        return;
    }
    case GetUserList: {
        auto& list = static_cast<GetUserListCommand&>(command);
        std::vector<CServerUser> users;
        manager_->setBusy(true);
        const nox::ReturnValue value = manager_->iterateServerUsers(
            [](const nox::UserListEntry& entry, void* context) {
                static_cast<std::vector<CServerUser>*>(context)->push_back(CServerUser::fromEntry(entry));
            },
            &users);
        releaseBusy();
        list.result->complete(value.getCode() != Done, std::move(users));
        return;
    }
    case ChangeSerialMode: {
        auto& serial = static_cast<SetSerialParamsCommand&>(command);
        flag(serial, manager_->changeSerialMode(serial.port, serial.mode));
        return;
    }
    case SendPressKey: {
        auto& key = static_cast<SendPressKeyCommand&>(command);
        flag(key, manager_->sendPressKey(key.key, key.press, key.release));
        return;
    }
    case AccessServerParameter: {
        auto& parameter = static_cast<AccessServerParameterCommand&>(command);
        nox::ParameterOpData data = parameter.request;
        const bool done = manager_->accessServerParameter(data).getCode() == Done;
        parameter.result->complete(!done, done ? data : nox::ParameterOpData{});
        return;
    }
    case GetMainConfig:
    case SaveMainConfig: {
        auto& config = static_cast<MainConfigCommand&>(command);
        nox::MainConfig data = config.config;
        manager_->setBusy(true);
        const nox::ReturnValue value =
            command.type == GetMainConfig ? manager_->getMainConfig(data) : manager_->saveMainConfig(data);
        releaseBusy();
        config.result->complete(value.getCode() != Done, value.getCode() == Done ? data : nox::MainConfig{});
        return;
    }
    default:
        return;
    }
}

void CServerConnection::runConnect(const ConnectThreadCommand& command, std::stop_token stop) {
    if (manager_->isBusy() || retry_.load() <= 0) {
        return;
    }
    const auto started = Clock::now();
    const QString& password =
        !rememberedPassword_.isEmpty() && command.Password.isEmpty() ? rememberedPassword_ : command.Password;
    in_addr address{};
    // Address 0 or port 0 is none, yet 0.0.0.0 reaches this host: never connect there.
    if (!toInAddr(command.address, address) || address.s_addr == 0 || !command.Port.isSet()) {
        giveUpConnect(false, stop);
        return;
    }
    const int port = command.Port.value();
    if (command.PortSslFlag) {
        // Whatever refusal is on record now is this attempt's once it fails.
        nox::TrustStore::global().clearRefusal(address, static_cast<std::uint16_t>(port));
    }
    // The broadcast servers a relay or record login reaches are SSL gateways of their own.
    const std::vector<std::pair<in_addr, std::uint16_t>> broadcastGateways =
        command.ConnectMode != 0 ? sslBroadcastGateways() : std::vector<std::pair<in_addr, std::uint16_t>>{};
    for (const auto& [gateway, gatewayPort] : broadcastGateways) {
        nox::TrustStore::global().clearRefusal(gateway, gatewayPort);
    }
    const int inactivity = getRecordingsInactivityPeriod();
    const nox::ReturnValue value = manager_->connect(
        cp1250(command.Login), cp1250(password), address, port, command.PortSslFlag,
        retry_.load() == 1 ? ShowMsgBox::All : ShowMsgBox::TimeOutOnly, command.Renderer, command.ConnectMode != 0,
        command.ConnectMode == 2 ? &RecordingFileNameCallback : nullptr, this, inactivity);

    for (const auto& [gateway, gatewayPort] : broadcastGateways) {
        reportRefusedCertificate(gateway, gatewayPort);
    }
    if (value.getCode() == nox::Success) {
        retry_.store(2);
        setWorkerPriority(WorkerPriority::Highest);
        if (!command.Password.isEmpty()) {
            rememberedPassword_ = command.Password;
        }
        if (isAdministrator() || manager_->isBusy() || !pause(ConnectionTimings::loginPauseMs.load(), stop)) {
            return;
        }
        manager_->manageSquelch();
        manager_->requestRadioData(nox::QuerySecondary, nullptr);
        manager_->requestRadioData(nox::QueryDisplay, nullptr);
        return;
    }

    const bool refused = value.getCode() == nox::Refused;
    if (command.PortSslFlag && reportRefusedCertificate(address, port)) {
        giveUpConnect(false, stop);  // the operator decides; trying again would show the same
        return;
    }
    if (refused) {
        setPassword(password);
    }
    if (!manager_->isBroken() || refused) {
        const int left = retry_.fetch_sub(1) - 1;
        const auto elapsed = Clock::now() - started;
        if (left > 0 && elapsed <= std::chrono::milliseconds(ConnectionTimings::retryWindowMs.load()) &&
            !manager_->isBusy()) {
            enqueueCommand(makeConnectCommand());
        } else {
            giveUpConnect(refused, stop);
        }
        return;
    }
    // A link that broke while connected keeps trying, a pause apart, until it is up,
    // refused, busy or destroyed.
    if (manager_->isBusy() || !pause(ConnectionTimings::reconnectPauseMs.load(), stop) || manager_->isBusy()) {
        giveUpConnect(false, stop);
        return;
    }
    enqueueCommand(makeConnectCommand());
}

void CServerConnection::giveUpConnect(bool refused, std::stop_token stop) {
    if (!stop.stop_requested()) {
        retry_.store(2);
    }
    manager_->setBroken(false);
    if (refused) {
        setPassword(QString());
    }
}

std::vector<std::pair<in_addr, std::uint16_t>> CServerConnection::sslBroadcastGateways() {
    std::vector<std::pair<in_addr, std::uint16_t>> gateways;
    manager_->iterateBroadcastServers(
        [](nox::BroadcastServerData& server, void* context) {
            if (server.ssl && server.port > 0 && server.port <= 65535 && server.address.s_addr != 0) {
                static_cast<std::vector<std::pair<in_addr, std::uint16_t>>*>(context)->emplace_back(
                    server.address, static_cast<std::uint16_t>(server.port));
            }
        },
        &gateways);
    return gateways;
}

bool CServerConnection::reportRefusedCertificate(in_addr address, int port) {
    const auto refusal = nox::TrustStore::global().refusedCertificate(address, static_cast<std::uint16_t>(port));
    if (!refusal) {
        return false;
    }
    CertificateRefusalReport report;
    report.connectionId = id_;
    report.address = CIPv4Address(QString::fromLatin1(::inet_ntoa(address)));
    report.port = CIPPort(port);
    report.reason = refusal->reason;
    report.fingerprint = refusal->fingerprint;
    std::lock_guard hold(hookMutex_);
    if (hook_) {
        hook_(report);
    }
    return true;
}

void CServerConnection::runTest(std::stop_token stop) {
    if (!manager_->isBroken()) {
        if (manager_->testConnection().getCode() == nox::Error && isAdministrator()) {
            // An administrator's link is simply closed.
            manager_->disconnect();
            manager_->setBroken(false);
        }
    }
    if (!manager_->isBroken() || retry_.load() <= 0) {
        return;
    }
    const CServerSettings settings = getSettings();
    if (!settings.IP.isSet() || !settings.Port.isSet()) {
        return;
    }
    in_addr address{};
    if (!toInAddr(settings.IP.format(), address)) {
        return;
    }
    const nox::ReturnValue value = manager_->tryToConnect(cp1250(settings.Login), cp1250(rememberedPassword_),
                                                          address, settings.Port.value(), settings.PortSslFlag);
    if (value.getCode() != nox::Done) {
        return;  // tried again at the next test
    }
    manager_->disconnect();
    if (!pause(ConnectionTimings::reconnectPauseMs.load(), stop)) {
        return;
    }
    retry_.store(2);
    if (!manager_->isBusy()) {
        enqueueCommand(makeConnectCommand());
    }
}
