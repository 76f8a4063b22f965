// A link manager with the library's command channel against the gateway emulator,
// over TCP and over TLS: logins, keep-alive, the connected-state requests and the
// radio's front panel as the gateway sees them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "GatewayEmulator.h"
#include "ManagerTestDoubles.h"
#include "RecordingMessages.h"
#include "SocketTestSupport.h"
#include "manager/AudioStates.h"
#include "manager/ManagerCollaborators.h"
#include "manager/ManagerCore.h"
#include "wire/RecordLayouts.h"
#include "nox/MessageLanguage.h"
#include "nox/MessageSink.h"
#include "radios/GmRadioManager.h"

namespace nox::test {
namespace {

using gateway::GatewayConfig;
using gateway::GatewayEmulator;

// Shorthand for the expected results, so that the tables and checks below stay on one line.
constexpr ReturnValue R(ReturnCode code, StateId state) { return {code, state}; }

// Short enough for a test, long enough for a loaded sanitizer build.
constexpr int ReplyWaitMs = 700;
// Bounds both the TCP connect and the TLS handshake; ShortTimeouts stores it for each of them.
constexpr int ConnectMs = 2000;

/// Shortens the manager's time-outs for one test and puts them back after it.
class ShortTimeouts {
public:
    // The default member initialisers at the end of the class run before this body, so the old
    // values are already saved when the short ones go in.
    ShortTimeouts() {
        ManagerTimeouts::replyWaitMs.store(ReplyWaitMs);
        ManagerTimeouts::connectMs.store(ConnectMs);
        ManagerTimeouts::handshakeMs.store(ConnectMs);
    }
    // Also restores slowChannelMs, which the constructor leaves alone: a test may store its own
    // threshold, or a further connect or reply wait, and relies on this destructor to undo it.
    ~ShortTimeouts() {
        ManagerTimeouts::replyWaitMs.store(reply_);
        ManagerTimeouts::connectMs.store(connect_);
        ManagerTimeouts::handshakeMs.store(handshake_);
        ManagerTimeouts::slowChannelMs.store(slow_);
    }
    // A copy would write the saved values back a second time, at a moment of its own.
    ShortTimeouts(const ShortTimeouts&) = delete;
    ShortTimeouts& operator=(const ShortTimeouts&) = delete;

private:
    int reply_ = ManagerTimeouts::replyWaitMs.load();
    int connect_ = ManagerTimeouts::connectMs.load();
    int handshake_ = ManagerTimeouts::handshakeMs.load();
    int slow_ = ManagerTimeouts::slowChannelMs.load();
};

/// The link set-up of a user login, as far as these tests need it: it notes what the
/// login handed over and, when asked to, builds a link of stand-in graphs with the
/// adapter of the gateway's radio model and enters the idle state.
class HandOverSetUp final : public UserLinkSetUp {
public:
    explicit HandOverSetUp(CallLog& log) : log_(log) {}

    // Called inside a user's login, once the gateway has accepted it. With buildLink off it fails
    // on purpose, and connect() then returns this same Error and takes the channel down. With it
    // on, the core is filled in the order below and the login ends in the idle state.
    ReturnValue setUp(LoginAttempt& attempt) override {
        ManagerCore& core = attempt.core();
        // Noted before the buildLink check, so that a test can inspect the answer of a login that
        // is made to fail here.
        handedOver = attempt.answer();
        // Checks the pointer first: a missing channel is noted as not open rather than
        // dereferenced.
        channelOpen = core.channel && core.channel->isConnected();
        if (!buildLink) {
            return {Error, NoState};
        }
        core.privilegesLevel.store(static_cast<int>(attempt.answer().privileges.level));
        core.session = std::make_unique<FakeSession>(log_);
        {
            // The receiver and sender are both installed under one hold of graphsMutex, so code
            // that takes the mutex does not find one of the two without the other.
            std::lock_guard hold(core.graphsMutex);
            core.receiver = std::make_unique<FakeReceiver>(log_);
            core.sender = std::make_unique<FakeSender>(log_, true);
        }
        // The adapter, the administrator flag and the login name are set before attachNotices(),
        // so a notice that arrives right after it already finds them.
        core.loadRadioManager(attempt.answer().radioTypeData[1]);
        core.administrator.store(0);
        core.setLogin(attempt.request().login);
        core.attachNotices();
        // Comes last: whoever sees the idle state can count on the session, the graphs and the
        // adapter being there.
        core.changeState(*core.idle);
        return {Success, Idle};
    }

    bool buildLink = false;
    // Stays empty until a login gets as far as the set-up, which tells such a login from one that
    // failed earlier.
    std::optional<LoginAck> handedOver;
    bool channelOpen = false;

private:
    CallLog& log_;
};

// Two users with different paths through a login: "admin" has level 0 and ends in Administrating,
// "dispatcher" has level 20 and goes on to the link set-up. Tests also call this function again to
// get the values they expect, so it must give the same configuration each time.
GatewayConfig gatewayConfig() {
    GatewayConfig config;
    config.users = {{"admin", "secret", {0, 0, 1}}, {"dispatcher", "radio", {20, 0, 1}}};
    config.deviceName = "North gateway";
    config.radioModelId = static_cast<std::uint16_t>(RadioType::GM380);
    config.rtpPort = 8012;
    config.sessionToken = {0xA1, 0xB2, 0xC3, 0xD4};
    return config;
}

// A 20 ms poll keeps the emulator quick to notice changes and stops; the socket waits are those
// shared by the socket tests.
gateway::EmulatorTimeouts emulatorTimeouts() {
    gateway::EmulatorTimeouts timeouts;
    timeouts.poll = 20ms;
    timeouts.socket = testTimeouts();
    return timeouts;
}

/// A manager with the library's command channel and radio adapters, and a gateway
/// emulator, over TCP or over TLS with the emulator's certificate pinned in a trust
/// store of the test's own.
class EndToEnd : public ::testing::TestWithParam<StreamKind> {
protected:
    // Builds the parts in the order they depend on each other: certificate, emulator, pin,
    // manager. Over TCP the identity stays empty and nothing is pinned.
    EndToEnd() {
        std::optional<gateway::TlsIdentity> identity;
        if (tls()) {
            certificate_ = makeSelfSignedCertificate(dir_.path(), "gateway");
            identity = gateway::TlsIdentity{certificate_.certificateFile, certificate_.keyFile};
        }
        emulator_ = std::make_unique<GatewayEmulator>(gatewayConfig(), identity, 0, emulatorTimeouts());
        // The pin is stored by address and port, and the port is known only once the emulator
        // exists.
        if (tls()) {
            trust_.pin(loopback(), emulator_->port(), fingerprintOfDer(certificate_.der));
        }
        manager_ = makeManager(log_, arbiter_, setUp_);
    }

    /// A manager with the command channel of the test's trust store and a link set-up
    /// that notes to `log`.
    std::unique_ptr<VoIPManager> makeManager(CallLog& log, RecordingArbiter& arbiter, HandOverSetUp*& setUp) {
        ManagerCollaborators parts;
        parts.channelFactory = commandChannelFactory(trust_);
        auto handOver = std::make_unique<HandOverSetUp>(log);
        // The raw pointer is taken before the move. Ownership goes to the manager, so the pointer
        // is good only as long as that manager lives; tests use it to switch buildLink and to read
        // what was handed over.
        setUp = handOver.get();
        parts.userLinkSetUp = std::move(handOver);
        auto manager = std::make_unique<VoIPManager>(std::move(parts));
        // The manager keeps a plain pointer to the arbiter, so callers declare the arbiter before
        // the manager and thereby destroy it later.
        manager->setArbiter(&arbiter);
        return manager;
    }

    // Logs out first, whatever state the test ended in, then destroys the manager while the
    // emulator still runs, so that the teardown does not talk to a gateway that has gone. The
    // members follow after this body.
    ~EndToEnd() override {
        manager_->disconnect();
        manager_.reset();
        emulator_->stop();
    }

    bool tls() const { return GetParam() == StreamKind::Tls; }

    ReturnValue connect(const std::string& login, const std::string& password, ShowMsgBox show = ShowMsgBox::All) {
        // Uses the transport of the test's parameter and the emulator's own port; connectTo()
        // serves the tests that need another manager or port.
        return connectTo(*manager_, emulator_->port(), login, password, show);
    }
    ReturnValue connectTo(VoIPManager& manager, std::uint16_t port, const std::string& login,
                          const std::string& password, ShowMsgBox show = ShowMsgBox::All) {
        return manager.connect(login, password, loopback(), port, tls(), show, AudioRenderer{}, false, nullptr,
                               nullptr, 0);
    }

    /// A user logged in and idle, with the records of the login forgotten.
    void loginUser() {
        setUp_->buildLink = true;
        ASSERT_EQ(connect("dispatcher", "radio"), R(Success, Idle));
        // Drops the login request, key "3", so that a test's expected list starts with its own
        // first record.
        emulator_->clearReceived();
    }

    /// The records the gateway received once `count` of them came.
    std::vector<std::string> receivedKeys(std::size_t count) {
        // An EXPECT rather than an ASSERT: when too few records come, the caller still compares
        // the list and the failure shows which ones did arrive. The whole list is returned, so a
        // surplus record fails the comparison too.
        EXPECT_TRUE(emulator_->waitForReceived(count, 3s));
        return keysOf(emulator_->received());
    }

    // Declared first and so destroyed last: the short time-outs hold through the whole teardown,
    // and the old values come back when the manager is gone.
    ShortTimeouts timeouts_;
    RecordingMessages messages_;
    CallLog log_;
    // Initialised from log_, which therefore has to stay declared above it.
    RecordingArbiter arbiter_{log_};
    TempDir dir_;
    TestCertificate certificate_;
    // The manager's channel factory refers to this store, so it is declared before manager_ and
    // outlives it.
    TrustStore trust_;
    std::unique_ptr<GatewayEmulator> emulator_;
    // Owned by manager_ and dangling once that is reset; only the fixture's destructor does so,
    // after the test body.
    HandOverSetUp* setUp_ = nullptr;
    std::unique_ptr<VoIPManager> manager_;
};

// Runs each test of the suite twice, once per transport, and ends its name in Tcp or Tls instead
// of an index.
INSTANTIATE_TEST_SUITE_P(Transports, EndToEnd, ::testing::Values(StreamKind::Tcp, StreamKind::Tls),
                         [](const auto& info) { return info.param == StreamKind::Tcp ? "Tcp" : "Tls"; });

// A login with level 0 ends in Administrating without the link set-up: the gateway sees the login
// request, key "3", and no other record, and no message is shown.
TEST_P(EndToEnd, AdministratorReachesAdministrating) {
    EXPECT_EQ(connect("admin", "secret"), R(Success, Administrating));
    EXPECT_EQ(manager_->getStateId(), Administrating);
    EXPECT_EQ(manager_->isAdmin(), 1);
    EXPECT_EQ(manager_->getRadioControlPriv(), 1u);
    EXPECT_EQ(manager_->getDeviceName(), "North gateway");
    EXPECT_EQ(manager_->getModelName(), "Motorola GM-380");
    EXPECT_EQ(manager_->getPort(), emulator_->port());
    EXPECT_EQ(manager_->getProtocolInfo(), gatewayConfig().greeting);
    EXPECT_EQ(keysOf(emulator_->received()), std::vector<std::string>{"3"});
    EXPECT_TRUE(messages_.ids().empty());

    EXPECT_EQ(manager_->disconnect(), R(Success, Disconnected));
    EXPECT_EQ(manager_->getStateId(), Disconnected);
    // The local state alone would not show that the channel was closed, so the gateway's side is
    // checked as well.
    EXPECT_TRUE(emulator_->waitForDisconnect(3s));
}

// One login that must fail: the protocol version the gateway greets with, the credentials, whether
// it leaves the login unanswered, and the return code and message number that must follow.
struct RefusalCase {
    const char* name;
    std::uint16_t major, minor;
    const char* login;
    const char* password;
    bool silentLogin;
    ReturnCode code;
    int message;
};

// A suite of its own, so that the table can be a static member; the tests of EndToEnd are not run
// again for it.
class EndToEndRefusal : public EndToEnd {
protected:
    static const RefusalCase cases[];
};

// Major version 2 is refused for administrators and users alike, while 1.2 is too old for a user,
// who needs 1.3. A wrong password and an unknown login give the same code and message, so the
// operator cannot tell them apart.
const RefusalCase EndToEndRefusal::cases[] = {
    {"protocol 2.0, administrator", 2, 0, "admin", "secret", false, Failure, 195},
    {"protocol 2.1, user", 2, 1, "dispatcher", "radio", false, Failure, 195},
    {"user below 1.3", 1, 2, "dispatcher", "radio", false, Failure, 196},
    {"wrong password", 1, 3, "dispatcher", "wrong", false, Refused, 183},
    {"unknown login", 1, 3, "nobody", "radio", false, Refused, 183},
    {"no answer to the login", 1, 3, "dispatcher", "radio", true, Failure, 186},
};

// One manager and one emulator serve all the cases in turn, so each case also shows that the
// failure before it left the manager able to try again.
TEST_P(EndToEndRefusal, LeavesTheManagerDisconnectedAndTellsWhy) {
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A recorder for each case starts empty, so ids() holds the messages of this login alone.
        RecordingMessages messages;
        emulator_->updateConfig([&](GatewayConfig& config) {
            config.greeting.protocolMajor = c.major;
            config.greeting.protocolMinor = c.minor;
        });
        if (c.silentLogin) {
            emulator_->setAnswer(RecordType::LoginReq, gateway::Answer::none());
        }
        // None of the cases expects Error, so this starting value cannot pass for a result.
        ReturnValue result{Error, NoState};
        // The slowest case waits 700 ms for the login's answer; the limit of 700 + 2000 = 2700 ms
        // leaves room for a loaded machine and is still well under 6000 ms.
        const auto took = timed([&] { result = connect(c.login, c.password); });
        EXPECT_EQ(result, R(c.code, NoState));
        EXPECT_EQ(manager_->getStateId(), Disconnected);
        // Port 0 means that the manager holds no channel any more.
        EXPECT_EQ(manager_->getPort(), 0);
        EXPECT_EQ(messages.ids(), std::vector<int>{c.message});
        // The shortened wait, not the library's 6000 ms.
        EXPECT_LT(took, std::chrono::milliseconds(ReplyWaitMs + 2000));
        // The old session must have ended before the next case changes the greeting and the
        // answers.
        EXPECT_TRUE(emulator_->waitForDisconnect(3s));
        emulator_->clearAnswers();
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, EndToEndRefusal, ::testing::Values(StreamKind::Tcp, StreamKind::Tls),
                         [](const auto& info) { return info.param == StreamKind::Tcp ? "Tcp" : "Tls"; });

/// A port that takes no connection in time: its listener's queue is full and it never
/// accepts, so a further connect waits for the connect time-out.
TEST_P(EndToEnd, ADisconnectEndsALoginWaitingForItsAnswerAtOnceAndTheLoginAnswersCancelled) {
    using Clock = std::chrono::steady_clock;
    // The long wait is what gives the 200 ms limits below their meaning: with the fixture's 700
    // ms, a login that merely timed out would be much harder to tell from one that was cancelled.
    ManagerTimeouts::replyWaitMs.store(6000);  // the library's own wait, put back by the fixture
    emulator_->setAnswer(RecordType::LoginReq, gateway::Answer::none());
    std::promise<ReturnValue> answered;
    std::future<ReturnValue> answer = answered.get_future();
    // Declared after the promise and the future, so it is joined before they are destroyed, also
    // when an ASSERT leaves the test early.
    std::jthread login([&] { answered.set_value(connect("dispatcher", "radio")); });
    // Once the gateway has the request, the login is past its connect and waits for the answer,
    // which is the phase the disconnect has to interrupt.
    ASSERT_TRUE(emulator_->waitForReceived(1, 3s)) << "the login request is out";
    const auto asked = Clock::now();
    // There is no login to end yet, so the disconnect itself answers Failure; the login that it
    // cancels answers Error on its own thread.
    EXPECT_EQ(manager_->disconnect(), R(Failure, NoState));
    const auto returned = Clock::now() - asked;
    // 3 s is half of the login's reply wait, so a login that was not cancelled fails here instead
    // of passing late.
    ASSERT_EQ(answer.wait_for(3s), std::future_status::ready);
    const auto ended = Clock::now() - asked;
    EXPECT_LT(returned, 200ms);
    EXPECT_LT(ended, 200ms) << "not the login's reply wait";
    EXPECT_EQ(answer.get(), R(Error, NoState));
    EXPECT_EQ(manager_->getStateId(), Disconnected);
    EXPECT_TRUE(messages_.ids().empty()) << "a cancelled login tells nothing";
    EXPECT_TRUE(emulator_->waitForDisconnect(3s));
}

// Occupies a loopback port without ever accepting. The constructor opens connections of its own
// until one stays pending; from then on a connect to port() gets no answer either. Check full()
// before use, since the set-up can fail.
class FullListener {
public:
    FullListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr = loopback();
        // The port is left at 0 so that the system picks a free one, which getsockname reads back
        // below. If a step fails, full_ stays false and port_ stays 0.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 0) != 0) {
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Fill the queue until a connection no longer completes.
        for (int i = 0; i < 16 && !full_; ++i) {
            // Non-blocking, so connect returns at once and the poll below decides how long to
            // wait.
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            clients_.push_back(client);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // A completed connection makes the socket writable and poll returns 1, so the loop
            // opens another. A result of 0 means that 200 ms passed without an outcome: the queue
            // is full and the loop ends. Only that last connection costs the full 200 ms.
            pollfd wait{client, POLLOUT, 0};
            full_ = ::poll(&wait, 1, 200) == 0;
        }
    }
    ~FullListener() {
        for (int client : clients_) ::close(client);
        if (fd_ >= 0) ::close(fd_);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    bool full() const { return full_; }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    bool full_ = false;
    std::vector<int> clients_;
};

// The time-out message of a channel that could not be opened: always when every
// message is wanted, with ShowMsgBox 1 only after a set-up slower than the threshold.
TEST_P(EndToEnd, UnopenedChannelShowsTheTimeOutMessageByTheThreshold) {
    // Filled once and shared by all the slow cases: every manager connect to it times out and the
    // queue stays full.
    FullListener slow;
    ASSERT_TRUE(slow.full()) << "the listener's queue did not fill";
    // Lies between the two thresholds of the table: a connect that gives up after 600 ms is slower
    // than 300 ms but well within 15000 ms.
    ManagerTimeouts::connectMs.store(600);
    struct Case {
        const char* name;
        bool slowGateway;
        ShowMsgBox show;
        int thresholdMs;
        std::vector<int> messages;
    };
    // ShowMsgBox::All shows message 186 even for a refusal at once, long before its 15000 ms
    // threshold. TimeOutOnly depends on the time: 600 ms against 300 shows it, 600 against 15000
    // does not. None shows nothing, however slow the gateway was.
    const Case cases[] = {
        {"refused at once, every message", false, ShowMsgBox::All, 15000, {186}},
        {"refused at once, time-out only", false, ShowMsgBox::TimeOutOnly, 300, {}},
        {"slower than the threshold, time-out only", true, ShowMsgBox::TimeOutOnly, 300, {186}},
        {"slow but within the threshold, time-out only", true, ShowMsgBox::TimeOutOnly, 15000, {}},
        {"slower than the threshold, silent", true, ShowMsgBox::None, 300, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessages messages;
        // Stored anew for each case; the fixture's ShortTimeouts restores the original.
        ManagerTimeouts::slowChannelMs.store(c.thresholdMs);
        const std::uint16_t port = c.slowGateway ? slow.port() : closedPort();
        // The result is the same in every case: the threshold and the show option affect the
        // message only, not the outcome.
        EXPECT_EQ(connectTo(*manager_, port, "dispatcher", "radio", c.show), R(Failure, NoState));
        EXPECT_EQ(manager_->getStateId(), Disconnected);
        EXPECT_EQ(messages.ids(), c.messages);
    }
}

// buildLink stays false here, so the set-up notes the accepted login and then fails it. That shows
// what a user's login hands over, and how connect() cleans up after a set-up that gives up.
TEST_P(EndToEnd, UserLoginRunsUpToTheHandOverOfTheLinkSetUp) {
    EXPECT_EQ(connect("dispatcher", "radio"), R(Error, NoState));
    ASSERT_TRUE(setUp_->handedOver);
    // The set-up runs with the channel still open; it is closed only after the set-up has failed.
    EXPECT_TRUE(setUp_->channelOpen);
    EXPECT_EQ(setUp_->handedOver->privileges.level, 20u);
    EXPECT_EQ(setUp_->handedOver->rtpPort, 8012u);
    EXPECT_EQ(setUp_->handedOver->sessionToken, (std::array<std::uint8_t, 4>{0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(setUp_->handedOver->deviceName.str(), "North gateway");
    // The set-up failed: the login tore its channel down.
    EXPECT_EQ(manager_->getStateId(), Disconnected);
    EXPECT_TRUE(emulator_->waitForDisconnect(3s));
    EXPECT_EQ(keysOf(emulator_->received()), std::vector<std::string>{"3"});
}

// The library's own parts: the global trust store and no user link yet.
// The user's login answer names no payload the library knows: its own set-up gives
// up before it binds a port or sends anything (the set-up's own tests log users in).
TEST_P(EndToEnd, LibrarysOwnPartsLogInAnAdministratorAndStopAUserWithAnUnknownPayload) {
    // A manager built without collaborators reads the global trust store, so a pin in the
    // fixture's trust_ would not help it.
    if (tls()) {
        TrustStore::global().pin(loopback(), emulator_->port(), fingerprintOfDer(certificate_.der));
    }
    VoIPManager manager;
    EXPECT_EQ(connectTo(manager, emulator_->port(), "admin", "secret"), R(Success, Administrating));
    EXPECT_EQ(manager.testConnection(), R(Done, NoState));
    EXPECT_EQ(manager.disconnect(), R(Success, Disconnected));
    ASSERT_TRUE(emulator_->waitForDisconnect(3s));

    emulator_->updateConfig([](gateway::GatewayConfig& c) { c.payloadType = 8; });
    EXPECT_EQ(connectTo(manager, emulator_->port(), "dispatcher", "radio"), R(Failure, NoState));
    EXPECT_EQ(manager.getStateId(), Disconnected);
    EXPECT_TRUE(emulator_->waitForDisconnect(3s));
    EXPECT_EQ(keysOf(emulator_->received()), (std::vector<std::string>{"3", "200:255", "3"}));
}

// Takes one link through three conditions: a keep-alive that is answered, one that is refused, and
// one after the gateway closed the session. The first two count as alive, since a refusal is an
// answer as well.
TEST_P(EndToEnd, KeepAliveProvesTheLinkUntilTheGatewayGoes) {
    loginUser();
    EXPECT_EQ(manager_->testConnection(), R(Done, NoState));
    // The keep-alive, then the GPIO state that a living link asks for.
    EXPECT_EQ(receivedKeys(2), (std::vector<std::string>{"200:255", "108"}));
    EXPECT_EQ(manager_->isBroken(), 0);

    // A refused keep-alive still proves the link.
    emulator_->setAnswer(RecordType::SerialGetParamsReq, gateway::Answer::deny(1).once());
    EXPECT_EQ(manager_->testConnection(), R(Done, NoState));

    // The gateway ends the session, and the test waits until that is complete, so the next
    // keep-alive meets a closed link and not one that is closing.
    emulator_->closeSession();
    ASSERT_TRUE(emulator_->waitForDisconnect(3s));
    EXPECT_EQ(manager_->testConnection(), R(Error, NoState));
    EXPECT_NE(manager_->isBroken(), 0);
    // The state stays; the console tests the login, each test on a channel of its
    // own, and reconnects.
    EXPECT_EQ(manager_->getStateId(), Idle);
    const std::uint16_t port = emulator_->port();
    EXPECT_EQ(manager_->tryToConnect("dispatcher", "radio", loopback(), port, tls()), R(Done, NoState));
    EXPECT_EQ(manager_->tryToConnect("dispatcher", "wrong", loopback(), port, tls()), R(Error, NoState));
    EXPECT_EQ(manager_->tryToConnect("dispatcher", "radio", loopback(), closedPort(), tls()), R(Error, NoState));
    // The link's own channel is gone, and the login tests have not put theirs in its place.
    EXPECT_EQ(manager_->getPort(), 0);
    EXPECT_TRUE(emulator_->waitForDisconnect(3s));
    // The user's login and the two login tests that reached the emulator make three; the test
    // against the closed port never got there.
    EXPECT_EQ(emulator_->sessions(), 3u);
    EXPECT_EQ(manager_->getStateId(), Idle);
    // A broken link can still be disconnected in the normal way, because the state was kept.
    EXPECT_EQ(manager_->disconnect(), R(Success, Disconnected));
}

// Two consoles on one gateway at once, each in a session of its own: its own login and
// state, its own test of a login beside the link, and a stall that holds it alone.
TEST_P(EndToEnd, TwoConsolesAtOnceEachWithItsOwnSession) {
    loginUser();
    // The second console gets its own log and arbiter, declared before it so that they outlive it.
    CallLog log;
    RecordingArbiter arbiter{log};
    HandOverSetUp* setUp = nullptr;
    auto second = makeManager(log, arbiter, setUp);
    ASSERT_EQ(connectTo(*second, emulator_->port(), "admin", "secret"), R(Success, Administrating));
    EXPECT_EQ(manager_->getStateId(), Idle);
    EXPECT_EQ(manager_->isAdmin(), 0);
    EXPECT_EQ(second->isAdmin(), 1);
    const std::vector<gateway::SessionId> live = emulator_->liveSessions();
    // An ASSERT, because the lines below index both sessions. The first is the dispatcher's, which
    // logged in first.
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(emulator_->loggedIn(live[0]), "dispatcher");
    EXPECT_EQ(emulator_->loggedIn(live[1]), "admin");

    // A test of the login while logged in: a third session beside the two.
    EXPECT_EQ(manager_->tryToConnect("dispatcher", "radio", loopback(), emulator_->port(), tls()), R(Done, NoState));
    EXPECT_EQ(manager_->tryToConnect("admin", "wrong", loopback(), emulator_->port(), tls()), R(Error, NoState));
    EXPECT_EQ(manager_->getStateId(), Idle);
    // Two consoles and two login tests: the one with the wrong password opened a session too
    // before it was refused.
    EXPECT_EQ(emulator_->sessions(), 4u);

    // Stalls the dispatcher's session only. The administrator's keep-alive is tested before and
    // after the one that fails, so a gateway that had stalled as a whole would be noticed.
    ASSERT_TRUE(emulator_->setStalled(live[0], true));
    EXPECT_EQ(second->testConnection(), R(Done, NoState));
    EXPECT_EQ(manager_->testConnection(), R(Error, NoState));
    EXPECT_EQ(second->testConnection(), R(Done, NoState));
    EXPECT_TRUE(emulator_->setStalled(live[0], false));

    EXPECT_EQ(second->disconnect(), R(Success, Disconnected));
    // Waits for this one session by its id, as the other console's session is not meant to end
    // here.
    EXPECT_TRUE(emulator_->waitForDisconnect(live[1], 3s));
    EXPECT_EQ(manager_->getStateId(), Idle);
}

// An administrator's keep-alive sends its one record and no GPIO request after it, unlike a
// logged-in user's.
TEST_P(EndToEnd, AdministratorKeepAliveAndDisconnect) {
    ASSERT_EQ(connect("admin", "secret"), R(Success, Administrating));
    EXPECT_EQ(manager_->testConnection(), R(Done, NoState));
    EXPECT_EQ(receivedKeys(2), (std::vector<std::string>{"3", "200:255"}));

    // Not limited to one answer, so the gateway stays silent. The first test runs into the reply
    // wait and gives up the channel; the second then fails for want of one, and the disconnect
    // still succeeds.
    emulator_->setAnswer(RecordType::SerialGetParamsReq, gateway::Answer::none());
    EXPECT_EQ(manager_->testConnection(), R(Error, NoState));
    EXPECT_EQ(manager_->getPort(), 0);  // the channel is gone
    EXPECT_EQ(manager_->testConnection(), R(Error, NoState));
    EXPECT_EQ(manager_->disconnect(), R(Success, Disconnected));
    EXPECT_TRUE(emulator_->waitForDisconnect(3s));
}

// One manager call with its result, the record keys the gateway must receive in that order, and
// the state it leaves. An empty list means that nothing may be sent.
struct RequestCase {
    const char* name;
    std::function<ReturnValue(VoIPManager&)> run;
    ReturnValue result;
    std::vector<std::string> records;
    StateId stateAfter;
};

// The records the connected-state requests put on the wire, in order, and what the
// gateway then holds.
TEST_P(EndToEnd, StateRequestsReachTheGatewayAsTheirRecords) {
    loginUser();
    // For the GPIO rows, the pins to set are value & mask and the pins to clear are ~value & mask.
    // With value 0x01 and mask 0x03 that gives 0x01 to set, record "101:1", and 0x02 to clear,
    // record "100:2". With 0x30 and 0x30 nothing is left to clear, so one record goes out; with
    // mask 0 there is none.
    const RequestCase cases[] = {
        {"PTT on", [](VoIPManager& m) { return m.startSending(); }, R(Success, Sending), {"5:1"}, Sending},
        {"PTT off", [](VoIPManager& m) { return m.stopSending(); }, R(Success, Idle), {"5:0", "16:-1", "5:-1"}, Idle},
        {"squelch opened", [](VoIPManager& m) { return m.deactivateSquelch(); }, R(Done, NoState), {"16:1"},
         Receiving},
        {"squelch back to normal", [](VoIPManager& m) { return m.activateSquelch(); }, R(Done, NoState),
         {"16:0", "5:-1", "16:-1"}, Idle},
        {"squelch query", [](VoIPManager& m) { return m.getSquelchState(); }, R(Failure, NoState), {"16:-1"}, Idle},
        {"GPIO value and mask", [](VoIPManager& m) { return m.setGpioPins(0x01, 0x03); }, R(Done, NoState),
         {"101:1", "100:2"}, Idle},
        {"GPIO set only", [](VoIPManager& m) { return m.setGpioPins(0x30, 0x30); }, R(Done, NoState), {"101:48"},
         Idle},
        {"GPIO outside the mask", [](VoIPManager& m) { return m.setGpioPins(0xFF, 0); }, R(Done, NoState), {}, Idle},
        {"aux on", [](VoIPManager& m) { return m.activateAux(); }, R(Done, NoState), {"101:16"}, Idle},
        {"aux off", [](VoIPManager& m) { return m.deactivateAux(); }, R(Done, NoState), {"100:16"}, Idle},
        {"GPIO state", [](VoIPManager& m) { return m.sendGpioStateReq(); }, R(Done, NoState), {"108"}, Idle},
    };
    // The order of the table matters: each request starts in the state the one before it left, as
    // "PTT off" needs the Sending state and "squelch back to normal" the Receiving state.
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is compared with its own records only.
        emulator_->clearReceived();
        EXPECT_EQ(c.run(*manager_), c.result);
        EXPECT_EQ(receivedKeys(c.records.size()), c.records);
        EXPECT_EQ(manager_->getStateId(), c.stateAfter);
    }
    // Pins 0 and 5 and 4 were set, 1 cleared; aux (16) on and off again.
    EXPECT_EQ(emulator_->config().gpioPins, 0x21u);
    // The gateway's pins went from 0 to 0x01, then to 0x31 when 0x30 was set; aux on added
    // nothing, as 0x10 was set already, and aux off left 0x21. The manager must report the same
    // value that the gateway holds.
    std::uint32_t pins = 0;
    EXPECT_EQ(manager_->getGpioPins(pins), R(Done, NoState));
    EXPECT_EQ(pins, 0x21u);
}

// Value 0x01 with mask 0x03 would send "101:1" and then "100:2". When the first is refused the
// second stays unsent, so the gateway is not left with half of the change.
TEST_P(EndToEnd, ARefusedGpioRequestStopsTheSecond) {
    loginUser();
    emulator_->setAnswer(RecordType::SetOutputs, gateway::Answer::deny(1));
    EXPECT_EQ(manager_->setGpioPins(0x01, 0x03), R(Error, NoState));
    EXPECT_EQ(receivedKeys(1), std::vector<std::string>{"101:1"});
    EXPECT_EQ(emulator_->config().gpioPins, 0u);
}

struct ModelCase {
    const char* name;
    RadioType model;
};

// Shared by the front panel, power and notice tests, which log in anew for each entry because the
// radio adapter is loaded during the login.
const ModelCase models[] = {
    {"GM-360", RadioType::GM360},   {"GM-380", RadioType::GM380},   {"GM-660", RadioType::GM660},
    {"GM-1280", RadioType::GM1280}, {"TK-7180", RadioType::TK7180},
};

// Key 32 on a Motorola radio is its key byte 0x30; the TK-7180 takes the key code.
TEST_P(EndToEnd, AKeyPressReachesTheGatewayAsTheModelsFrontPanelAction) {
    for (const ModelCase& c : models) {
        SCOPED_TRACE(c.name);
        emulator_->updateConfig([&](GatewayConfig& config) {
            config.radioModelId = static_cast<std::uint16_t>(c.model);
            // The emulator's configuration lives through the whole loop, so the keys of the model
            // before have to be removed.
            config.keysPressed.clear();
        });
        loginUser();
        const bool motorola = c.model != RadioType::TK7180;
        const std::uint8_t key = motorola ? 32 : 0x35;
        EXPECT_EQ(manager_->sendPressKey(key, true, true), R(Done, NoState));
        ASSERT_TRUE(emulator_->waitForReceived(1, 3s));
        const Packet sent = emulator_->received().at(0);
        if (motorola) {
            ASSERT_EQ(sent.header.type, RecordType::SerialGMFrontEmuAction);
            const auto action = wire::decodeBody<SerialGMFrontEmuAction>(sent);
            // The arrays have room for more than the frame, so only the first length1 and length2
            // bytes are compared.
            const std::vector<std::uint8_t> press(action.data1.begin(), action.data1.begin() + action.length1);
            const std::vector<std::uint8_t> release(action.data2.begin(), action.data2.begin() + action.length2);
            // The press and release frames travel in one record. They differ in the fifth byte,
            // 0x01 against 0x00, and in the last, 0xB6 against 0xB7; the fourth byte is the key,
            // 0x30.
            EXPECT_EQ(press, (std::vector<std::uint8_t>{0x50, 0xF4, 0x24, 0x30, 0x01, 0x00, 0xB6}));
            EXPECT_EQ(release, (std::vector<std::uint8_t>{0x50, 0xF4, 0x24, 0x30, 0x00, 0x00, 0xB7}));
            EXPECT_EQ(action.command, FrontEmuPressRelease);
            EXPECT_EQ(emulator_->config().keysPressed,
                      (std::vector<gateway::FrontPanelKey>{{0x30, FrontEmuPressRelease}}));
        } else {
            ASSERT_EQ(sent.header.type, RecordType::SerialSendData);
            const auto data = wire::decodeBody<SerialData>(sent);
            // The key code 0x35 goes out unchanged as the fourth byte of a five-byte frame.
            EXPECT_EQ(std::vector<std::uint8_t>(data.data.begin(), data.data.begin() + data.head.length),
                      (std::vector<std::uint8_t>{0x02, '[', '1', 0x35, 0x03}));
            // Serial data has no answer: the gateway may still be at it.
            EXPECT_TRUE(eventually([&] { return !emulator_->config().keysPressed.empty(); }));
            // This model's frame counts as a press only, where the Motorola action counts as press
            // and release together.
            EXPECT_EQ(emulator_->config().keysPressed, (std::vector<gateway::FrontPanelKey>{{0x35, FrontEmuPress}}));
        }
        EXPECT_EQ(manager_->disconnect(), R(Success, Disconnected));
        // The next model needs a fresh login, so the old session must be gone before the
        // configuration changes.
        ASSERT_TRUE(emulator_->waitForDisconnect(3s));
        emulator_->clearReceived();
    }
}

// The gateway's refusal reaches the caller as an Error, and the emulator does not count the key as
// pressed.
TEST_P(EndToEnd, AKeyTheGatewayRefusesIsNotDone) {
    loginUser();
    emulator_->setAnswer(RecordType::SerialGMFrontEmuAction, gateway::Answer::deny(1));
    EXPECT_EQ(manager_->sendPressKey(32, true, true), R(Error, NoState));
    EXPECT_TRUE(emulator_->config().keysPressed.empty());
}

// Power runs on line 0x08, low for on, on every model.
TEST_P(EndToEnd, PowerOnAndOffSetThePowerLine) {
    for (const ModelCase& c : models) {
        SCOPED_TRACE(c.name);
        emulator_->updateConfig([&](GatewayConfig& config) {
            config.radioModelId = static_cast<std::uint16_t>(c.model);
            config.gpioPins = 0x01;
        });
        loginUser();
        EXPECT_EQ(manager_->deactivateRadio(), R(Done, NoState));
        EXPECT_EQ(receivedKeys(1), std::vector<std::string>{"101:8"});
        EXPECT_EQ(emulator_->config().gpioPins, 0x09u);
        emulator_->clearReceived();
        EXPECT_EQ(manager_->activateRadio(), R(Done, NoState));
        EXPECT_EQ(receivedKeys(1), std::vector<std::string>{"100:8"});
        EXPECT_EQ(emulator_->config().gpioPins, 0x01u);
        EXPECT_EQ(manager_->disconnect(), R(Success, Disconnected));
        ASSERT_TRUE(emulator_->waitForDisconnect(3s));
    }
}

/// Keeps what the manager's worker last told it of the radio.
class LastProperties final : public PropertyChangeListener {
public:
    // Runs on the manager's worker while the test thread reads, hence the mutex. The properties
    // are copied, so a later look does not depend on the object passed in.
    void onPropertiesChange(RadioProperties& properties) override {
        std::lock_guard hold(mutex_);
        last_ = properties;
        ++calls_;
    }
    // Returns a value rather than a reference, so nothing of last_ is read after the lock is
    // released.
    RadioPropertyValue value(RadioProperty property) const {
        std::lock_guard hold(mutex_);
        return last_.getValue(property);
    }
    int calls() const {
        std::lock_guard hold(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    RadioProperties last_;
    int calls_ = 0;
};

// The gateway's notices pass through the model's adapter into the radio properties
// that a registered listener is shown.
TEST_P(EndToEnd, GpioAndSerialNoticesBecomeRadioPropertiesAtTheListener) {
    for (const ModelCase& c : models) {
        SCOPED_TRACE(c.name);
        emulator_->updateConfig([&](GatewayConfig& config) {
            config.radioModelId = static_cast<std::uint16_t>(c.model);
            config.frontPanel.rows[0] = "CHANNEL 7";
        });
        loginUser();
        // Starts from an empty set, so what the listener shows below comes from this round's
        // notices.
        manager_->clearRadioProperties();
        LastProperties listener;
        manager_->addListener(&listener);

        ASSERT_TRUE(emulator_->sendNotice(
            wire::makePacket(RecordType::AsyncGpioChanged, AsyncGpioChanged{0x800, 0x800})));
        // A property that has not arrived is not a boolean yet, so the type check serves as the
        // wait, and the value is read only after it.
        EXPECT_TRUE(eventually([&] { return listener.value(RadioProperty::RadioAvailable).isBoolean(); }));
        EXPECT_TRUE(listener.value(RadioProperty::RadioAvailable).getBoolean());

        // Sends the rows set in the configuration above, in the form the current model uses.
        ASSERT_TRUE(emulator_->sendFrontPanel());
        EXPECT_TRUE(eventually([&] { return listener.value(RadioProperty::DisplayRow1).isString(); }));
        // Looks for the text within the row, because the row need not consist of it alone.
        EXPECT_NE(listener.value(RadioProperty::DisplayRow1).getString().find("CHANNEL 7"), std::string::npos);
        // The GPIO state stays in the accumulated set.
        EXPECT_TRUE(listener.value(RadioProperty::RadioAvailable).getBoolean());

        // The listener lives in the loop body, so it has to be taken off the manager before the
        // round ends.
        manager_->removeListener(&listener);
        EXPECT_EQ(manager_->disconnect(), R(Success, Disconnected));
        ASSERT_TRUE(emulator_->waitForDisconnect(3s));
    }
}

/// TLS only: a login to a gateway whose certificate is not trusted.
class EndToEndCertificate : public ::testing::Test {
protected:
    // The order of the members matters: the directory comes before the certificates written into
    // it, and the served certificate before the emulator that loads it.
    ShortTimeouts timeouts_;
    RecordingMessages messages_;
    TempDir dir_;
    TestCertificate served_ = makeSelfSignedCertificate(dir_.path(), "served");
    // Never served; it only supplies the wrong fingerprint for the mismatch cases.
    TestCertificate other_ = makeSelfSignedCertificate(dir_.path(), "other");
    GatewayEmulator emulator_{gatewayConfig(), gateway::TlsIdentity{served_.certificateFile, served_.keyFile}, 0,
                              emulatorTimeouts()};
};

// The console reads the refused certificate's fingerprint from the trust store, asks
// the operator, pins it, and the next login gets through. The operator is told that
// the certificate is not trusted, with the fingerprint the store offers for the pin,
// never that the gateway did not answer.
TEST_F(EndToEndCertificate, RefusedCertificateIsShownAndLeavesItsFingerprintForTheConsole) {
    const std::string served = formatFingerprint(fingerprintOfDer(served_.der));
    const std::string other = formatFingerprint(fingerprintOfDer(other_.der));
    struct Case {
        const char* name;
        // Empty for a server with nothing pinned; otherwise the fingerprint pinned before the
        // first login.
        std::optional<CertificateFingerprint> pin;
        CertificateRefusal reason;
        std::uint16_t language;
        int message;
        std::string text;
    };
    // The message number follows the reason, 200 for an unknown certificate and 201 for a
    // mismatch, and the language changes the text only. A mismatch shows both fingerprints, the
    // served one first.
    const Case cases[] = {
        {"unknown certificate", std::nullopt, CertificateRefusal::Unknown, LanguageEnglish, 200,
         "The server's certificate is not trusted.\nSHA-256 fingerprint of the certificate:\n" + served},
        {"pin of another certificate", fingerprintOfDer(other_.der), CertificateRefusal::Mismatch, LanguageEnglish,
         201,
         "The server's certificate is not trusted: it does not match the certificate pinned for this server.\n"
         "SHA-256 fingerprint of the certificate:\n" +
             served + "\nSHA-256 fingerprint of the pinned certificate:\n" + other},
        {"unknown certificate, in Polish", std::nullopt, CertificateRefusal::Unknown, LanguagePolish, 200,
         "Certyfikat serwera nie jest zaufany.\nOdcisk cyfrowy SHA-256 certyfikatu:\n" + served},
        {"pin of another certificate, in Polish", fingerprintOfDer(other_.der), CertificateRefusal::Mismatch,
         LanguagePolish, 201,
         "Certyfikat serwera nie jest zaufany: nie zgadza się z certyfikatem przypiętym dla tego serwera.\n"
         "Odcisk cyfrowy SHA-256 certyfikatu:\n" +
             served + "\nOdcisk cyfrowy SHA-256 przypiętego certyfikatu:\n" + other},
    };
    // The message language is shared by the whole process, so it is saved here and put back after
    // the last case.
    const std::uint16_t language = getMessageLanguage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMessageLanguage(c.language);
        RecordingMessages messages;
        // A new store for each case, so that the pin made at the end of one does not let the next
        // one in.
        TrustStore trust;
        if (c.pin) trust.pin(loopback(), emulator_.port(), *c.pin);
        // Only the channel factory is replaced; the logins here are an administrator's, which need
        // no link set-up.
        ManagerCollaborators parts;
        parts.channelFactory = commandChannelFactory(trust);
        VoIPManager manager(std::move(parts));
        // The same login is used before and after the pin, so the pin is the only thing that
        // changes between failure and success.
        const auto login = [&] {
            return manager.connect("admin", "secret", loopback(), emulator_.port(), true, ShowMsgBox::All,
                                   AudioRenderer{}, false, nullptr, nullptr, 0);
        };

        EXPECT_EQ(login(), R(Failure, NoState));
        EXPECT_EQ(manager.getStateId(), Disconnected);
        // The refusal is kept in the store under address and port after the login has ended, which
        // is how the console can get at the fingerprint.
        const auto refused = trust.refusedCertificate(loopback(), emulator_.port());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->reason, c.reason);
        EXPECT_EQ(refused->fingerprint, fingerprintOfDer(served_.der));
        // Empty when nothing was pinned, otherwise the pin that did not match.
        EXPECT_EQ(refused->pinned, c.pin);
        // An ASSERT, since the next line reads the first message.
        ASSERT_EQ(messages.ids(), std::vector<int>{c.message});
        EXPECT_EQ(messages.shown()[0].text, c.text);

        // In the mismatch cases this replaces the wrong pin with the certificate that is really
        // served.
        ASSERT_TRUE(trust.pin(loopback(), emulator_.port(), refused->fingerprint));
        EXPECT_EQ(login(), R(Success, Administrating));
        // After the successful login the store no longer reports a refusal for this server.
        EXPECT_FALSE(trust.refusedCertificate(loopback(), emulator_.port()));
        EXPECT_EQ(manager.disconnect(), R(Success, Disconnected));
        ASSERT_TRUE(emulator_.waitForDisconnect(3s));
        // Still the one message of the refused login: the successful one added none.
        EXPECT_EQ(messages.ids(), std::vector<int>{c.message});
    }
    setMessageLanguage(language);
}

}  // namespace
}  // namespace nox::test
