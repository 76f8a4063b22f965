/*
 * Runs a server connection against a gateway emulator in the same process, with shortened timeouts
 * and, unless the library's own set-up is asked for, fake audio graphs. The rig builds the
 * emulator first; makeConnection() then creates a manager and points a connection at the
 * emulator's port, and login() connects, waits for the worker to idle and clears the records, so
 * tests count from there. The manager's channel factory shares its counter and opening times with
 * the rig. The connection has to go before the emulator stops and the audio devices are put back,
 * an order the rig's destructor keeps.
 */
#include "ConnectionTestSupport.h"

#include <dirent.h>

#include <thread>

#include "GstTestSupport.h"
#include "SocketTestSupport.h"
#include "manager/AudioStates.h"
#include "radios/RadioManagerFactory.h"

namespace nox::test {

// The timeouts are atomics shared by the whole process, so the change reaches every manager and
// connection while this object lives. Nested objects work too, as each one puts back the values it
// found.
ShortWaits::ShortWaits() {
    // Two entries, slowChannelMs and retryWindowMs, are given their own current value. They are
    // not shortened here, but being in the list they are put back after a test that changes them
    // itself.
    const std::pair<std::atomic<int>*, int> shortened[] = {
        {&ManagerTimeouts::replyWaitMs, ReplyWaitMs},
        {&ManagerTimeouts::connectMs, ConnectMs},
        {&ManagerTimeouts::handshakeMs, ConnectMs},
        {&ManagerTimeouts::slowChannelMs, ManagerTimeouts::slowChannelMs.load()},
        {&ConnectionTimings::retryWindowMs, ConnectionTimings::retryWindowMs.load()},
        {&ConnectionTimings::loginPauseMs, LoginPauseMs},
        {&ConnectionTimings::reconnectPauseMs, ReconnectPauseMs},
        {&ConnectionTimings::adminWaitMs, AdminWaitMs},
    };
    for (const auto& [value, shorter] : shortened) {
        // The old value has to be read before the store, or the destructor would put the shortened
        // one back.
        saved_.emplace_back(value, value->load());
        value->store(shorter);
    }
}

ShortWaits::~ShortWaits() {
    for (const auto& [value, old] : saved_) {
        value->store(old);
    }
}

ReturnValue StandInUserLinkSetUp::setUp(LoginAttempt& attempt) {
    // Tested before anything is touched, so a failed set-up leaves the core as it was.
    if (failing.load()) {
        return {Error, NoState};
    }
    ManagerCore& core = attempt.core();
    const LoginRequest& request = attempt.request();
    core.privilegesLevel.store(static_cast<int>(attempt.answer().privileges.level));
    core.radioControlPrivileges.store(attempt.answer().privileges.radioControl);
    core.session = std::make_unique<FakeSession>(log_);
    {
        // The graphs are replaced under their mutex, and the lock is released before the state
        // change below. Transmitter mode gets a transmitter alone, any other login a receiver and
        // a sender.
        std::lock_guard hold(core.graphsMutex);
        if (request.transmitterMode) {
            core.transmitter = std::make_unique<FakeTransmitter>(log_);
        } else {
            core.receiver = std::make_unique<FakeReceiver>(log_);
            core.sender = std::make_unique<FakeSender>(log_, true);
        }
    }
    core.loadRadioManager(attempt.answer().radioTypeData[1]);
    core.administrator.store(0);
    core.setLogin(request.login);
    core.setDeviceData(attempt.answer());
    core.attachNotices();
    // As the library's set-up ends a user login.
    core.broken.store(false);
    core.busy.store(false);
    core.connectingBroadcast.store(false);
    // Idle is entered last, so whoever reacts to the state finds the session, graphs, radio
    // manager and login data in place.
    core.changeState(*core.idle);
    return {Success, Idle};
}

namespace {

/// The GPIO line that says the radio is there.
constexpr std::uint32_t RadioAvailableLine = 0x800;

gateway::GatewayConfig gatewayConfig() {
    gateway::GatewayConfig config;
    config.users = {{AdminLogin, AdminPassword, {0, 0, 1}}, {UserLogin, UserPassword, {20, 0, 1}}};
    config.deviceName = "North gateway";
    config.radioModelId = static_cast<std::uint16_t>(RadioType::GM380);
    return config;
}

gateway::EmulatorTimeouts emulatorTimeouts() {
    gateway::EmulatorTimeouts timeouts;
    timeouts.poll = 20ms;
    timeouts.socket = testTimeouts();
    return timeouts;
}

}  // namespace

// The `waits` member is declared first in the class, so the timeouts are already short when this
// body runs, and they are put back only after every other member is gone.
ConnectionRig::ConnectionRig(Options options) : options_(options) {
    // Stays empty without TLS, in which case the emulator gets no certificate.
    std::optional<gateway::TlsIdentity> identity;
    if (options_.tls) {
        certificate = makeSelfSignedCertificate(dir.path(), "gateway");
        identity = gateway::TlsIdentity{certificate.certificateFile, certificate.keyFile};
    }
    gateway::GatewayConfig config = gatewayConfig();
    if (options_.librarySetUp) {
        initGstreamer();
        // Saved before the replacement below. That it holds a value also tells the destructor that
        // there are devices to put back.
        savedDevices_ = audioDevices();
        AudioDevices devices = *savedDevices_;
        devices.captureDescription = "audiotestsrc is-live=true samplesperbuffer=960 freq=1000 volume=0.3";
        devices.sinkDescription = "fakesink sync=true";
        setAudioDevices(devices);
        // The RTP side has to exist before the emulator, because its port goes into the
        // configuration the emulator is built from.
        rtp_ = std::make_unique<gateway::GatewayRtp>();
        config.rtpPort = rtp_->port();
        config.gpioPins |= RadioAvailableLine;
    }
    emulator_ = std::make_unique<gateway::GatewayEmulator>(config, identity, options_.port, emulatorTimeouts());
}

ConnectionRig::~ConnectionRig() {
    // Released first, so that the connection ends while the emulator still runs and before the
    // audio devices change back.
    connection_.reset();
    emulator_->stop();
    if (savedDevices_) {
        setAudioDevices(*savedDevices_);
    }
}

std::unique_ptr<VoIPManager> ConnectionRig::makeManager() {
    ManagerCollaborators parts = defaultCollaborators();
    // The lambda holds shared copies of the counter, mutex and list instead of the rig's `this`,
    // so they live as long as the factory does. It counts before opening, so attempts that fail
    // are included.
    parts.channelFactory = [open = commandChannelFactory(TrustStore::global()), count = channels_,
                            mutex = timesMutex_, times = times_](in_addr address, int port, bool ssl) {
        count->fetch_add(1);
        {
            std::lock_guard hold(*mutex);
            times->push_back(std::chrono::steady_clock::now());
        }
        return open(address, port, ssl);
    };
    if (!options_.librarySetUp) {
        auto setUp = std::make_unique<StandInUserLinkSetUp>(log);
        // Keeps a plain pointer before ownership moves to the manager. It is valid only as long as
        // that manager, and the next makeManager() call replaces it.
        setUp_ = setUp.get();
        parts.userLinkSetUp = std::move(setUp);
    }
    return std::make_unique<VoIPManager>(std::move(parts));
}

std::vector<std::chrono::steady_clock::time_point> ConnectionRig::channelTimes() const {
    // The list is copied under the lock, because the channel factory may be adding to it from
    // another thread.
    std::lock_guard hold(*timesMutex_);
    return *times_;
}

CServerSettings ConnectionRig::settingsFor(const std::string& login, const std::string& password) const {
    CServerSettings settings;
    settings.Name = QStringLiteral("North");
    settings.IP = CIPv4Address(127, 0, 0, 1);
    settings.Port = CIPPort(emulator_->port());
    settings.PortSslFlag = options_.tls;
    settings.Login = QString::fromStdString(login);
    settings.Password = QString::fromStdString(password);
    return settings;
}

CServerConnection& ConnectionRig::makeConnection(const std::string& login, const std::string& password) {
    return makeConnection(settingsFor(login, password));
}

CServerConnection& ConnectionRig::makeConnection(CServerSettings settings) {
    // Released before the new one is built. The assignment alone would let both connections exist
    // at the same time.
    connection_.reset();
    connection_ = std::make_unique<CServerConnection>(nullptr, options_.arbiter, std::move(settings), makeManager());
    return *connection_;
}

void ConnectionRig::login(const std::string& login, const std::string& password) {
    // An existing connection is used as it is, and the login and password given here are then
    // ignored.
    if (!connection_) {
        makeConnection(login, password);
    }
    connection_->connect();
    drain();
    emulator_->clearReceived();
}

void ConnectionRig::drain() {
    // Retries queue themselves from inside a command, so wait for the worker to idle.
    eventually([this] { return connection_->isWorkerIdle(); }, 20s);
}

// The name must fit into the record's data array, as the copy checks no bound. For "a.one" length1
// is 5, and the length alone marks where the name ends.
ParameterOpData parameterRequest(const std::string& name) {
    ParameterOpData data;
    data.head.length1 = static_cast<std::int32_t>(name.size());
    std::copy(name.begin(), name.end(), data.data.begin());
    return data;
}

// Linux keeps one directory per thread under /proc/self/task, so the entries other than "." and
// ".." are the threads. The result is 0 if the directory cannot be opened.
int threadCount() {
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(tasks);
    }
    return count;
}

}  // namespace nox::test
