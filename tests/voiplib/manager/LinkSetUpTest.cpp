// A user login with the library's own set-up, against gateway emulators: the link's
// session, its graphs, its broadcast servers, and the renderer connections of a link
// that is logged in.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AlsaFileDevice.h"
#include "AudioSignals.h"
#include "BranchGraphTestBase.h"
#include "RecordingMessages.h"
#include "SocketTestSupport.h"
#include "TestCertificates.h"
#include "WholeWav.h"
#include "manager/BranchLinkGraphs.h"
#include "manager/ManagerCore.h"
#include "wire/RecordLayouts.h"
#include "nox/CArbiter.h"
#include "nox/VoIPManager.h"

namespace nox::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// ALSA reads its configuration once per process: the file devices come first.
class FileDevicesEnvironment : public testing::Environment {
public:
    // Runs before the first test, and so before anything a test does can make ALSA read its
    // configuration. The reset in TearDown ends the devices before static objects are destroyed.
    void SetUp() override { devices = std::make_unique<AlsaFileDevices>("nox-linkup"); }
    void TearDown() override { devices.reset(); }
    static inline std::unique_ptr<AlsaFileDevices> devices;
};
// Registered during static initialisation, since the environment has to be known before the tests
// are run. GoogleTest takes ownership of the object; the variable exists only so that the call is
// made.
[[maybe_unused]] const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new FileDevicesEnvironment);

// Joins code and state into one text, so a single comparison covers both and a failure prints both
// numbers. A code of 2 with a state of 5 becomes "2,5".
std::string codes(ReturnValue value) {
    return std::to_string(value.getCode()) + "," + std::to_string(value.getStateId());
}
std::string codes(ReturnCode code, StateId state) { return codes(ReturnValue(code, state)); }

// Bit 11 of the emulated gateway's GPIO pins. The login helper raises it, and the plain login test
// expects it back as the RadioAvailable property.
constexpr std::uint32_t kRadioAvailableLine = 0x800;

in_addr loopback() { return in_addr{htonl(INADDR_LOOPBACK)}; }

/// Whether the link's RTP and RTCP ports from `port` can be bound now: another
/// process on this machine may hold them, which a test of the port search skips.
bool portPairFree(int port) {
    // Tries the port and the one above it, for instance 8000 and 8001. Each socket is closed again
    // at once, so the answer holds only for that moment and a caller still has to cope with a port
    // taken later.
    for (int p : {port, port + 1}) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_ANY);
        where.sin_port = htons(static_cast<std::uint16_t>(p));
        // A socket that could not be created counts as not bound, so a lack of descriptors also
        // makes the caller skip.
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
        if (fd >= 0) ::close(fd);
        if (!bound) return false;
    }
    return true;
}

/// Whether `file` keeps one size for `quiet` before `limit` has passed.
bool stopsGrowing(const fs::path& file, milliseconds quiet, milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    // Samples the size every 20 ms and restarts the quiet period at each change. With a quiet time
    // of 500 ms, a write after 300 ms means another full 500 ms must pass. The file must exist,
    // because file_size throws without an error code argument.
    const auto deadline = Clock::now() + limit;
    auto size = fs::file_size(file);
    auto changed = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        const auto now = fs::file_size(file);
        if (now != size) {
            size = now;
            changed = Clock::now();
        } else if (Clock::now() - changed >= quiet) {
            return true;
        }
    }
    return false;
}

/// A recording callback that names a file in a folder.
struct RecordingName {
    std::string path;
    // Has the shape of a plain callback, so the object travels as the context pointer. It must
    // live as long as the link may ask for a name.
    static void give(std::string& name, void* context) { name = static_cast<RecordingName*>(context)->path; }
};

/// Records "<name>.error(code,state)" and "<name>.activate" for one state.
class StateLog final : public ManagerStateListener {
public:
    // Both listeners of a fixture write to one shared log, so entries keep the order in which the
    // states reported; the name prefix tells them apart.
    StateLog(std::vector<std::string>& log, std::mutex& mutex, std::string name)
        : log_(log), mutex_(mutex), name_(std::move(name)) {}
    void onFirstActivate() override {}
    void onActivate() override { add(".activate"); }
    void onDeactivate() override {}
    void onError(ReturnValue value) override { add(".error(" + codes(value) + ")"); }
    void onStateDestroy() override {}

private:
    // The lock is shared with the test's own reading of the log, so a state may report from
    // another thread while the test drains it.
    void add(const std::string& what) {
        std::lock_guard hold(mutex_);
        log_.push_back(name_ + what);
    }
    std::vector<std::string>& log_;
    std::mutex& mutex_;
    std::string name_;
};

// Gives each test a fresh manager with listeners on its Idle and Disconnected states, and sound
// devices that need no hardware. A test sets up gateways, adds broadcast servers if it wants them,
// and then calls login; servers have to be in the list by then to be part of it.
class LinkSetUp : public BranchGraphTest {
public:
    void SetUp() override {
        BranchGraphTest::SetUp();
        // Read after the base class has set its own devices, so just the two fields below change
        // and the base's capture source stays.
        AudioDevices devices = audioDevices();
        devices.sinkDescription = "fakesink sync=true";
        devices.renderDevice = "null";
        setAudioDevices(devices);
        // This wait is shared by the whole process, not held by the manager, which is why TearDown
        // puts the library's value back. Delayed answers in the tests must stay below 1500 ms if
        // the login is to succeed.
        ManagerTimeouts::replyWaitMs.store(1500);
        manager = std::make_unique<VoIPManager>();
        for (StateId id : {Disconnected, Idle}) {
            auto& state = id == Idle ? manager->getIdle() : manager->getDisconnected();
            listeners.push_back(std::make_unique<StateLog>(log, logMutex, id == Idle ? "idle" : "disconnected"));
            state.addListener(*listeners.back());
        }
    }
    void TearDown() override {
        // A test may have destroyed the manager itself, as the recording test does. Otherwise it
        // is disconnected and destroyed here while the listeners and the log still exist.
        if (manager) manager->disconnect();
        manager.reset();
        ManagerTimeouts::replyWaitMs.store(static_cast<int>(kReplyWait.count()));
        BranchGraphTest::TearDown();
    }

    ManagerCore& core() { return ManagerCore::of(*manager); }

    // Logs in without TLS and with every message box enabled, so whatever the library would show
    // lands in `messages`. A recording is passed as callback and context together, or both are
    // null; with a transmitter and no recording the link is a pure relay.
    ReturnValue login(TestGateway& gateway, bool transmitter = false, RecordingName* recording = nullptr,
                      AudioRenderer renderer = AudioRenderer::System) {
        // The radio is there: its line is high in the GPIO state the set-up asks for.
        gateway.control.updateConfig([](gateway::GatewayConfig& c) { c.gpioPins |= kRadioAvailableLine; });
        // The broadcast servers are not passed here: the manager takes them from the list filled
        // earlier.
        return manager->connect(gateway.login, gateway.password, gateway.control.address(), gateway.control.port(),
                                false, ShowMsgBox::All, renderer, transmitter,
                                recording != nullptr ? &RecordingName::give : nullptr, recording, 0);
    }
    // Fills in the right credentials and leaves the TLS flag at its default. Tests that need TLS
    // or a wrong password build the record themselves.
    void addBroadcast(TestGateway& server) {
        BroadcastServerData data;
        data.name = server.login;
        data.address = server.control.address();
        data.port = server.control.port();
        data.login = server.login;
        data.password = server.password;
        manager->addBroadcastServer(data);
    }
    std::vector<bool> connectedFlags() {
        std::vector<bool> flags;
        // The callback is a plain function pointer and so cannot capture; the result vector goes
        // through the context pointer instead. The flags come out in the order of the manager's
        // list.
        manager->iterateBroadcastServers(
            [](BroadcastServerData& s, void* out) { static_cast<std::vector<bool>*>(out)->push_back(s.connected); },
            &flags);
        return flags;
    }
    /// The link's own RTP port.
    int localPort() {
        // Gives 0 when there is no session or when it is of another kind, so a comparison with an
        // expected port fails cleanly instead of crashing.
        auto* session = dynamic_cast<audio::RtpLinkSession*>(core().session.get());
        return session != nullptr ? session->session().getLocalPort() : 0;
    }
    std::vector<std::string> errors() {
        std::vector<std::string> found;
        // Empties the log as it reads it: a second call sees only errors reported since, and
        // activations logged up to now are lost to later checks.
        for (const std::string& entry : takeLog()) {
            if (entry.find(".error(") != std::string::npos) found.push_back(entry);
        }
        return found;
    }
    /// Whether the last PTT value sent (queries left out) was 0.
    static bool releasedLast(const TestGateway& gateway) {
        // Polls, since the release may arrive after the stop call has returned. Values below zero
        // are the queries and are dropped, so 1, -1, 0 counts as released, while a gateway that
        // got nothing but queries does not.
        return eventually([&] {
            std::vector<int> set;
            for (int value : gateway.pttSent()) {
                if (value >= 0) set.push_back(value);
            }
            return !set.empty() && set.back() == 0;
        });
    }
    static bool closedEverywhere(std::initializer_list<TestGateway*> gateways) {
        for (TestGateway* gateway : gateways) {
            // Waits for each gateway in turn, up to 3 s for each, and gives up at the first that
            // stays connected.
            if (!gateway->control.waitForDisconnect(3s)) return false;
        }
        return true;
    }

    std::vector<std::string> takeLog() {
        std::lock_guard hold(logMutex);
        // Takes the entries and leaves an empty log in one step under the lock, so an entry added
        // meanwhile goes to the next call instead of being lost.
        return std::exchange(log, {});
    }

    RecordingMessages messages;
    std::mutex logMutex;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<StateLog>> listeners;
    // Declared last and so destroyed first: the states of the manager refer to the listeners, and
    // these to the log and its mutex above.
    std::unique_ptr<VoIPManager> manager;
};

// ---- A plain login -------------------------------------------------------------

struct PayloadRow {
    // `payload` is the type the gateway announces, and `firstPacket` the size in bytes of the
    // first RTP payload the link must send for it.
    const char* name;
    int payload;
    std::size_t firstPacket;
};
void PrintTo(const PayloadRow& row, std::ostream* out) { *out << row.name; }

class PlainLogin : public LinkSetUp, public testing::WithParamInterface<PayloadRow> {};

TEST_P(PlainLogin, EndsIdleWithTheTokenSentFromTheFirstPortAndTheGpioStateAsked) {
    // The port search begins at 8000, and the test expects exactly that port; if something else
    // holds it, the link would rightly choose another.
    if (!portPairFree(8000)) GTEST_SKIP() << "port 8000 is in use on this machine";
    TestGateway gateway(GetParam().payload, "dispatcher");
    EXPECT_EQ(codes(login(gateway)), codes(Success, Idle));
    EXPECT_EQ(manager->getStateId(), Idle);
    EXPECT_EQ(manager->isAdmin(), 0);
    EXPECT_EQ(localPort(), 8000);
    // The token packet travels over UDP and may come in after the login has returned, so it is
    // waited for.
    ASSERT_TRUE(gateway.rtp.waitForPackets(1, 2s));
    const auto first = gateway.rtp.received().front();
    // Fatal on purpose: the next checks step four bytes into the payload, which a shorter packet
    // would not have.
    ASSERT_EQ(first.payload.size(), GetParam().firstPacket);
    EXPECT_EQ(std::vector<std::uint8_t>(first.payload.begin(), first.payload.begin() + 4),
              (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));
    // Behind the four token bytes the packet is filled with zeros up to one frame of the codec:
    // 156 of them for A-law, 29 for GSM and 16 for Speex.
    EXPECT_TRUE(std::all_of(first.payload.begin() + 4, first.payload.end(), [](std::uint8_t b) { return b == 0; }));
    // The GPIO request is not tied to the end of the login, so it is looked for repeatedly in what
    // the gateway has received.
    EXPECT_TRUE(eventually([&] {
        const auto records = gateway.control.received();
        return std::any_of(records.begin(), records.end(),
                           [](const Packet& p) { return p.header.type == RecordType::GpioStateReq; });
    }));
    // The GPIO answer reaches the copy of the radio's state that other threads read.
    EXPECT_TRUE(eventually([&] {
        const RadioPropertyValue available = manager->radioPropertiesCopy().getValue(RadioProperty::RadioAvailable);
        return available.isBoolean() && available.getBoolean();
    }));
    // Clearing must remove the value altogether; a property that merely turned false would still
    // count as set.
    manager->clearRadioProperties();
    EXPECT_FALSE(manager->radioPropertiesCopy().isValueSet(RadioProperty::RadioAvailable));
    const auto entries = takeLog();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "idle.activate"), entries.end());
    EXPECT_TRUE(messages.ids().empty());
}

// A-law carries one byte per sample, so 20 ms at 8 kHz are 160 bytes. A GSM full-rate frame for
// the same time has 33 bytes.
INSTANTIATE_TEST_SUITE_P(Payloads, PlainLogin,
                         testing::Values(PayloadRow{"Alaw", 1, 160}, PayloadRow{"Gsm", 2, 33},
                                         PayloadRow{"Speex", 3, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkSetUp, TheSquelchPlaysTheGatewaysToneAt48kHzUntilItCloses) {
    const fs::path file = FileDevicesEnvironment::devices->dir() / "played.raw";
    fs::remove(file);
    AudioDevices devices = audioDevices();
    // Replaces the null device of the set-up with one that writes to a file. This has to precede
    // the login, which builds the receiver graph.
    devices.renderDevice = AlsaFileDevices::device(file);
    setAudioDevices(devices);
    // The arbiter is a local, whereas the manager lives on until TearDown. That is why the test
    // unregisters the manager and disconnects it before the arbiter goes out of scope.
    CArbiter arbiter;
    manager->setArbiter(&arbiter);
    arbiter.addManager(manager.get());
    TestGateway gateway(1, "dispatcher");
    ASSERT_EQ(codes(login(gateway, false, nullptr, AudioRenderer::DxSound)), codes(Success, Idle));
    ASSERT_TRUE(gateway.rtp.waitForPackets(1, 2s));

    // The emulator's own squelch state is changed before the notice goes out, so the two agree if
    // the link asks for the state afterwards.
    gateway.control.updateConfig([](gateway::GatewayConfig& c) { c.squelchOpen = true; });
    ASSERT_TRUE(gateway.control.sendNotice(wire::makePacket(RecordType::AsyncSquelchChanged, AsyncSquelchChanged{1})));
    ASSERT_TRUE(gateway.rtp.startTone(1, 1000.0));
    // The state and the playing flag are polled one after the other, because the notice comes in
    // on the control channel and the arbiter's worker starts the receiver in its own time.
    EXPECT_TRUE(eventually([&] { return manager->getStateId() == Receiving; }));
    EXPECT_TRUE(eventually([&] { return manager->isPlaying(); }));
    // A second and a half of the tone, 16-bit mono at 48 kHz.
    EXPECT_TRUE(eventually([&] { return fs::exists(file) && fs::file_size(file) >= 48000 * 2 * 3 / 2; }, 10s));

    // The tone is deliberately left running here: if the file stops growing, that is due to the
    // closed squelch and not to a lack of packets.
    gateway.control.updateConfig([](gateway::GatewayConfig& c) { c.squelchOpen = false; });
    ASSERT_TRUE(gateway.control.sendNotice(wire::makePacket(RecordType::AsyncSquelchChanged, AsyncSquelchChanged{0})));
    EXPECT_TRUE(eventually([&] { return manager->getStateId() == Idle; }));
    EXPECT_TRUE(eventually([&] { return !manager->isPlaying(); }));
    // What the device still held drains, late on a busy machine; from then on nothing
    // comes, though the gateway still streams.
    EXPECT_TRUE(stopsGrowing(file, 500ms, 10s)) << "the renderer went on after the squelch closed";
    gateway.rtp.stopTone();
    arbiter.deleteManager(manager.get());
    manager->disconnect();

    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto played = fromS16LE(bytes);
    // Fatal because the slice below must fit. With n samples it ends at n/4 + 12000, which lies
    // within n once n is above 24000.
    ASSERT_GT(played.size(), std::size_t{48000 / 2});
    // A quarter of a second, starting a quarter into the recording, which avoids both the start of
    // playback and the drain at its end. For 72000 samples it covers 18000 up to 30000.
    const auto middle = std::span(played).subspan(played.size() / 4, 48000 / 4);
    // A sine's amplitude is its RMS times the square root of two, so a pure tone gives a ratio of
    // 1. Noise, gaps or a wrong sample rate raise the RMS without raising the 1000 Hz part, and
    // the ratio falls below 0.9.
    EXPECT_GT(toneAmplitude(middle, 1000.0, 48000) / (rms(middle) * std::sqrt(2.0)), 0.9);
}

TEST_F(LinkSetUp, SendingKeysTheGatewayWithTheCapturesToneAndStops) {
    TestGateway gateway(1, "dispatcher");
    ASSERT_EQ(codes(login(gateway)), codes(Success, Idle));
    ASSERT_TRUE(gateway.rtp.waitForPackets(1, 2s));
    // Drops the token packet of the login, whose bytes would otherwise be decoded as audio.
    gateway.rtp.clearReceived();
    EXPECT_EQ(manager->startSending().getStateId(), Sending);
    EXPECT_TRUE(gateway.waitForPtt(1));
    // Forty packets of 160 samples are 6400 samples, or 0.8 s at 8 kHz. Only the second half is
    // measured, so the start of the capture does not count.
    ASSERT_TRUE(gateway.rtp.waitForPackets(40, 3s));
    const auto audio = decodedAudio(gateway.rtp.received(), 1);
    const auto tail = std::span(audio).subspan(audio.size() / 2);
    EXPECT_GT(toneAmplitude(tail, 1000.0, 8000) / (rms(tail) * std::sqrt(2.0)), 0.9);
    const ReturnValue stopped = manager->stopSending();
    EXPECT_EQ(stopped.getStateId(), Idle);
    EXPECT_TRUE(releasedLast(gateway));
    // Packets still on their way get 200 ms to arrive before the count is taken. The following 300
    // ms would hold about fifteen more packets if the sender were still running.
    std::this_thread::sleep_for(200ms);
    const std::size_t sentBefore = gateway.rtp.received().size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(gateway.rtp.received().size(), sentBefore);
}

/// A gateway that speaks TLS with a certificate of its own, pinned in the library's
/// trust store as the console pins one the operator accepted.
struct TlsGateway {
    explicit TlsGateway(const std::string& login)
        : login(login), certificate(makeSelfSignedCertificate(dir.path(), login)) {
        // The gateway's GPIO line is raised here directly, since the test with this type connects
        // without the login helper that does it for the plain gateways.
        gateway::GatewayConfig config;
        config.rtpPort = rtp.port();
        config.users.push_back({login, "secret", Privileges{5, 0, 0}});
        config.gpioPins = kRadioAvailableLine;
        gateway::EmulatorTimeouts timeouts;
        timeouts.poll = 10ms;
        control = std::make_unique<gateway::GatewayEmulator>(
            config, gateway::TlsIdentity{certificate.certificateFile, certificate.keyFile}, 0, timeouts);
        // The pin belongs to an address and a port, which are read from the emulator, so it can be
        // set only after that exists and must be set before a manager connects.
        TrustStore::global().pin(control->address(), control->port(), fingerprintOfDer(certificate.der));
    }
    // The order of these members matters. The certificate is written into `dir`, and the emulator
    // needs both the certificate files and the RTP port, so each is built after what it uses and
    // destroyed before it.
    std::string login;
    TempDir dir;
    TestCertificate certificate;
    gateway::GatewayRtp rtp;
    std::unique_ptr<gateway::GatewayEmulator> control;
};

TEST_F(LinkSetUp, OverPinnedTlsTheLinkAndItsBroadcastServerAreKeyedAndSent) {
    TlsGateway gateway("dispatcher");
    TlsGateway server("relay-a");
    BroadcastServerData data;
    data.address = server.control->address();
    data.port = server.control->port();
    // The link's own TLS flag does not cover its broadcast servers: each server's record carries
    // one of its own.
    data.ssl = true;
    data.login = server.login;
    data.password = "secret";
    manager->addBroadcastServer(data);
    ASSERT_EQ(codes(manager->connect(gateway.login, "secret", gateway.control->address(), gateway.control->port(),
                                     true, ShowMsgBox::All, AudioRenderer::System, false, nullptr, nullptr, 0)),
              codes(Success, Idle));
    EXPECT_EQ(connectedFlags(), (std::vector<bool>{true}));
    // Both ends must have received their token before the lists are cleared, or a late one would
    // be counted with the audio.
    for (TlsGateway* at : {&gateway, &server}) {
        ASSERT_TRUE(at->rtp.waitForPackets(1, 2s)) << at->login;
        at->rtp.clearReceived();
    }
    manager->startSending();
    for (TlsGateway* at : {&gateway, &server}) {
        EXPECT_TRUE(eventually([&] {
            for (const Packet& record : at->control->received()) {
                // The type is tested first, so that only a PTT record is decoded as one.
                if (record.header.type == RecordType::SetPtt && wire::decodeBody<SetPtt>(record).state == 1) return true;
            }
            return false;
        })) << at->login;
        EXPECT_TRUE(at->rtp.waitForPackets(20, 3s)) << at->login;
    }
    manager->stopSending();
    manager->disconnect();
    EXPECT_TRUE(gateway.control->waitForDisconnect(3s));
    EXPECT_TRUE(server.control->waitForDisconnect(3s));
    // No message at all also means that neither certificate raised a question: the pins were
    // accepted for the link and for the server.
    EXPECT_TRUE(messages.ids().empty());
}

// ---- Broadcast servers ---------------------------------------------------------

TEST_F(LinkSetUp, PlainBroadcastServersAreConnectedAndKeyedEachInItsPayload) {
    // The link and the first server use payload type 1, the second server type 2, so one captured
    // tone has to be encoded separately for each receiver.
    TestGateway gateway(1, "dispatcher");
    TestGateway alaw(1, "relay-a");
    TestGateway gsm(2, "relay-g");
    addBroadcast(alaw);
    addBroadcast(gsm);
    ASSERT_EQ(codes(login(gateway)), codes(Success, Idle));
    EXPECT_EQ(connectedFlags(), (std::vector<bool>{true, true}));
    for (TestGateway* server : {&alaw, &gsm}) {
        ASSERT_TRUE(server->rtp.waitForPackets(1, 2s));
        server->rtp.clearReceived();
    }
    manager->startSending();
    for (const auto& [server, payload] : {std::pair{&alaw, 1}, std::pair{&gsm, 2}}) {
        EXPECT_TRUE(server->waitForPtt(1)) << server->login;
        ASSERT_TRUE(server->rtp.waitForPackets(40, 3s)) << server->login;
        const auto sizes = payloadSizes(server->rtp.received());
        // Reading the last size is valid because forty packets were awaited just before. An A-law
        // packet has 160 bytes, a GSM one 33, so a server that got the other's encoding fails
        // here.
        EXPECT_EQ(sizes.back(), payload == 1 ? 160u : 33u);
        const auto audio = decodedAudio(server->rtp.received(), payload);
        const auto tail = std::span(audio).subspan(audio.size() / 2);
        // GSM full rate is lossy and adds distortion to the tone, so the bound shared by both
        // servers is 0.8, below the 0.9 used for A-law alone.
        EXPECT_GT(toneAmplitude(tail, 1000.0, 8000) / (rms(tail) * std::sqrt(2.0)), 0.8) << server->login;
    }
    manager->stopSending();
    EXPECT_TRUE(releasedLast(alaw));
    EXPECT_TRUE(releasedLast(gsm));
}

// The console edits the list while a broadcast login waits: the login writes back
// only the connected flags, so what was added stays and what was removed stays gone.
TEST_F(LinkSetUp, ServersAddedOrRemovedDuringTheBroadcastLoginsKeepTheConsolesList) {
    TestGateway gateway(1, "dispatcher");
    TestGateway slow(1, "relay-a");
    TestGateway dropped(1, "relay-b");
    TestGateway added(1, "relay-c");
    addBroadcast(slow);
    addBroadcast(dropped);
    // The 600 ms delay holds the login open long enough for the list to be edited, and stays well
    // under the 1500 ms reply wait, so this server still logs in.
    slow.control.setAnswer(RecordType::LoginReq, gateway::Answer::standard().delayed(600ms));
    std::jthread console([&] {
        // An open session at the slow server shows that the broadcast logins have begun; an edit
        // made before that would just change the list the login starts with.
        slow.control.waitForSessions(1, 5s);
        manager->deleteBroadcastServers(dropped.control.address(), dropped.control.port());
        addBroadcast(added);
    });
    ASSERT_EQ(codes(login(gateway)), codes(Success, Idle));
    // The edits must be finished before the list is read.
    console.join();
    std::vector<std::pair<std::string, bool>> listed;
    manager->iterateBroadcastServers(
        [](BroadcastServerData& s, void* out) {
            static_cast<std::vector<std::pair<std::string, bool>>*>(out)->emplace_back(s.login, s.connected);
        },
        &listed);
    // The server that was removed does not come back, and the added one is listed but not
    // connected. A login that wrote its whole starting list back would show relay-b again and lose
    // relay-c.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{{"relay-a", true}, {"relay-c", false}}));
    EXPECT_EQ(added.control.sessions(), 0u) << "the login works on the list it started with";
}

TEST_F(LinkSetUp, ARelayPassesTheGatewaysToneOnAndReleasesWhenTheSquelchCloses) {
    TestGateway gateway(1, "dispatcher");
    TestGateway alaw(1, "relay-a");
    TestGateway gsm(2, "relay-g");
    addBroadcast(alaw);
    addBroadcast(gsm);
    // The second argument turns the link into a transmitter, and no recording is given, so the
    // servers are its only outputs.
    ASSERT_EQ(codes(login(gateway, true)), codes(Success, Idle));
    EXPECT_EQ(connectedFlags(), (std::vector<bool>{true, true}));
    ASSERT_TRUE(gateway.rtp.waitForPackets(1, 2s));
    // The token packets of the servers are dropped, so the thirty packets awaited below have to be
    // relayed audio.
    for (TestGateway* server : {&alaw, &gsm}) server->rtp.clearReceived();

    gateway.control.updateConfig([](gateway::GatewayConfig& c) { c.squelchOpen = true; });
    ASSERT_TRUE(gateway.control.sendNotice(wire::makePacket(RecordType::AsyncSquelchChanged, AsyncSquelchChanged{1})));
    ASSERT_TRUE(gateway.rtp.startTone(1, 1000.0));
    for (TestGateway* server : {&alaw, &gsm}) {
        // Nobody calls startSending in this test: the servers are keyed by the opening squelch of
        // the gateway, and they must be released by its closing.
        EXPECT_TRUE(server->waitForPtt(1)) << server->login;
        EXPECT_TRUE(server->rtp.waitForPackets(30, 3s)) << server->login;
    }
    gateway.control.updateConfig([](gateway::GatewayConfig& c) { c.squelchOpen = false; });
    ASSERT_TRUE(gateway.control.sendNotice(wire::makePacket(RecordType::AsyncSquelchChanged, AsyncSquelchChanged{0})));
    gateway.rtp.stopTone();
    for (TestGateway* server : {&alaw, &gsm}) EXPECT_TRUE(server->waitForPtt(0)) << server->login;
}

TEST_F(LinkSetUp, RecordingAloneSucceedsAndLeavesAValidWavAfterLogout) {
    const fs::path dir = FileDevicesEnvironment::devices->dir() / "recordings";
    fs::create_directories(dir);
    RecordingName recording{(dir / "north.wav").string()};
    // A name that is taken already (a quick reconnect) gives way to the next one.
    std::ofstream(recording.path) << "earlier";
    TestGateway gateway(1, "dispatcher");
    // The transmitter has no broadcast servers at all here; a recording by itself is enough for
    // the login to succeed.
    ASSERT_EQ(codes(login(gateway, true, &recording)), codes(Success, Idle));
    gateway.control.updateConfig([](gateway::GatewayConfig& c) { c.squelchOpen = true; });
    ASSERT_TRUE(gateway.control.sendNotice(wire::makePacket(RecordType::AsyncSquelchChanged, AsyncSquelchChanged{1})));
    ASSERT_TRUE(gateway.rtp.startTone(1, 1000.0));
    // A transmitter goes to Transmitting when the squelch opens, where a plain link goes to
    // Receiving.
    EXPECT_TRUE(eventually([&] { return manager->getStateId() == Transmitting; }));
    const fs::path written = dir / "north-1.wav";
    // Half a second of A-law on disk, however slowly a busy machine writes it.
    std::error_code unknown;
    // The 44 bytes are the WAV header and the 4000 half a second at 8000 bytes per second. While
    // the file is missing, file_size returns the largest possible value, which would pass the
    // comparison; the error check after it prevents that.
    EXPECT_TRUE(eventually([&] { return fs::file_size(written, unknown) >= 44 + 4000 && !unknown; }, 10s));
    gateway.rtp.stopTone();
    // The link is ended and the manager destroyed before the file is examined, because only a
    // finished recording has to be a valid WAV.
    manager->disconnect();
    manager.reset();

    ASSERT_TRUE(fs::exists(written));
    EXPECT_EQ(wholeWavProblem(written, 4000), "");
    std::ifstream kept(recording.path);
    // The file that held the name first must be neither overwritten nor appended to.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "earlier");
}

// ---- What a login leaves behind --------------------------------------------------

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

/// What the process holds: its open descriptors, its threads, its resident memory.
struct ProcessFigures {
    std::size_t descriptors = 0;
    std::size_t threads = 0;
    long residentKb = 0;

    // Walking the descriptor folder opens a descriptor itself and counts it. This happens in each
    // reading, so a comparison of two readings is not affected.
    static ProcessFigures now() {
        ProcessFigures figures;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++figures.descriptors;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++figures.threads;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            // The conversion skips the blanks after the key and stops at the unit, so a line
            // ending in "5120 kB" gives 5120.
            if (line.rfind("VmRSS:", 0) == 0) figures.residentKb = std::stol(line.substr(6));
        }
        return figures;
    }
};

struct CycleRow {
    const char* name;
    bool transmitter;
};
void PrintTo(const CycleRow& row, std::ostream* out) { *out << row.name; }

class LoginCycles : public LinkSetUp, public testing::WithParamInterface<CycleRow> {};

TEST_P(LoginCycles, FiftyLoginsAndDisconnectsLeaveDescriptorsThreadsAndMemoryWhereTheyWere) {
    TestGateway gateway(1, "dispatcher");
    const fs::path dir = FileDevicesEnvironment::devices->dir() / "cycles";
    fs::create_directories(dir);
    RecordingName recording{(dir / "cycle.wav").string()};
    // A fatal assertion inside this lambda leaves just the lambda, not the test. The loop below
    // therefore checks for a fatal failure before each further round.
    const auto cycle = [&] {
        ASSERT_EQ(codes(login(gateway, GetParam().transmitter, GetParam().transmitter ? &recording : nullptr)),
                  codes(Success, Idle));
        manager->disconnect();
        // Waiting for the gateway to see the end of the session keeps one round from overlapping
        // the next.
        ASSERT_TRUE(gateway.control.waitForDisconnect(3s));
    };
    // The first login starts what a process keeps once: the media engine's threads and clock.
    cycle();
    const ProcessFigures before = ProcessFigures::now();
    for (int i = 0; i < 50 && !HasFatalFailure(); ++i) cycle();
    // Threads stop within their bounds, not at once.
    ProcessFigures after = ProcessFigures::now();
    // The result of the polling is ignored on purpose: `after` keeps the last figures read, and
    // the checks below report them with their numbers if the limit ran out.
    eventually([&] {
        after = ProcessFigures::now();
        return after.descriptors <= before.descriptors && after.threads <= before.threads;
    });
    EXPECT_LE(after.descriptors, before.descriptors);
    EXPECT_LE(after.threads, before.threads);
    // A sanitizer keeps freed memory and histories of its own: only a plain build's
    // resident memory says what the links left.
    if (!kSanitized) {
        // 1024 kB over fifty rounds allows about 20 kB for each login, which leaves room for
        // allocator noise but not for a link that keeps its buffers.
        EXPECT_LE(after.residentKb - before.residentKb, 1024);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LoginCycles,
                         testing::Values(CycleRow{"Plain", false}, CycleRow{"Record", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What fails ------------------------------------------------------------------

/// UDP ports held for a test; a port someone else holds already counts as taken too.
class HeldPorts {
public:
    // Needed because the deleted copy constructor suppresses the implicit default one. Copying is
    // ruled out since both copies would close the same descriptors.
    HeldPorts() = default;
    HeldPorts(const HeldPorts&) = delete;
    HeldPorts& operator=(const HeldPorts&) = delete;
    ~HeldPorts() {
        for (const int fd : fds_) ::close(fd);
    }
    /// Takes the first `count` ports of the link's search: 8000, 8010, ...
    /// How many of them this test holds.
    int take(int count) {
        // Index 0 is port 8000, index 98 is 8980 and index 99 is 8990, so a count of 99 leaves
        // just the last step of the search and 100 leaves none. Only the first port of each pair
        // is held.
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_addr.s_addr = htonl(INADDR_ANY);
            where.sin_port = htons(static_cast<std::uint16_t>(8000 + 10 * i));
            // A port that cannot be bound is passed over without an error, and the count returned
            // is then smaller than the one asked for.
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
                fds_.push_back(fd);
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
        return static_cast<int>(fds_.size());
    }

private:
    std::vector<int> fds_;
};

TEST_F(LinkSetUp, WithPortsTo8980TakenTheSessionRunsOn8990) {
    HeldPorts held;
    // The exact result depends on this test holding all 99 ports itself and on 8990 and 8991 being
    // free; otherwise the run is skipped, not failed.
    if (held.take(99) < 99 || !portPairFree(8990)) GTEST_SKIP() << "a port of the search is in use on this machine";
    TestGateway gateway(1, "dispatcher");
    EXPECT_EQ(codes(login(gateway)), codes(Success, Idle));
    EXPECT_EQ(localPort(), 8990);
}

// One way for a set-up to go wrong, with the result the login must return. `shown` and `captions`
// run in parallel: the text and the caption of one message stand at the same index.
struct FailureCase {
    const char* name;
    /// Prepares the gateway, the broadcast servers and the test's own surroundings.
    std::function<void(LinkSetUp&, TestGateway&, std::deque<TestGateway>&, HeldPorts&,
                       RecordingName&)>
        arrange;
    bool transmitter;
    ReturnCode code;
    StateId state;
    std::vector<int> shown;  ///< text ids, in order
    std::vector<int> captions;
};
void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class FailedSetUp : public LinkSetUp, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedSetUp, EndsWithItsResultAndMessagesAndLeavesNoChannelOpen) {
    const FailureCase& row = GetParam();
    TestGateway gateway(1, "dispatcher");
    // A deque grows without moving its elements, so a gateway that already runs stays at its place
    // when another is added.
    std::deque<TestGateway> servers;
    HeldPorts held;
    RecordingName recording;
    // Runs before the login, so the changed gateway settings, devices and server list are what the
    // set-up finds.
    row.arrange(*this, gateway, servers, held, recording);
    // An empty path means that the case has no recording, and the login then gets no callback at
    // all.
    const ReturnValue result = login(gateway, row.transmitter, recording.path.empty() ? nullptr : &recording);
    EXPECT_EQ(codes(result), codes(row.code, row.state));
    EXPECT_EQ(messages.ids(), row.shown);
    std::vector<int> captions;
    for (const LibraryMessage& shown : messages.shown()) captions.push_back(static_cast<int>(shown.captionId));
    EXPECT_EQ(captions, row.captions);
    // Broadcast servers that fail do not end a plain link's login: it goes Idle, with each of its
    // servers marked unconnected and their channels closed. The checks after this block are for a
    // login that failed.
    if (row.code == Success) {
        EXPECT_EQ(manager->getStateId(), Idle);
        EXPECT_EQ(connectedFlags(), std::vector<bool>(servers.size(), false));
        for (TestGateway& server : servers) EXPECT_TRUE(server.control.waitForDisconnect(3s)) << server.login;
        return;
    }
    EXPECT_EQ(manager->getStateId(), Disconnected);
    // A failed set-up has to undo whatever it had already built, so each part is checked by
    // itself, wherever in the sequence the failure came.
    EXPECT_FALSE(core().channel);
    EXPECT_FALSE(core().session);
    EXPECT_FALSE(core().receiver);
    EXPECT_FALSE(core().sender);
    EXPECT_FALSE(core().transmitter);
    // The listeners cover both states, so a failure reported by Idle and again by Disconnected
    // would count as two.
    EXPECT_EQ(errors().size(), 1u) << "the error is reported once";
    EXPECT_TRUE(gateway.control.waitForDisconnect(3s));
    for (TestGateway& server : servers) EXPECT_TRUE(server.control.waitForDisconnect(3s)) << server.login;
}

// A failing broadcast server adds text 194 with caption 187 for itself, and a denied password adds
// text 183 before it. A plain link still succeeds with these. In the last case a relay without a
// recording loses both servers, has no output left, and the login ends in Error.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedSetUp,
    testing::Values(
        FailureCase{"AllPortsTaken",
                [](auto&, auto&, auto&, HeldPorts& held, auto&) { held.take(100); }, false, Failure, NoState, {}, {}},
        FailureCase{"UnknownModel",
                [](auto&, TestGateway& g, auto&, auto&, auto&) {
                    g.control.updateConfig([](gateway::GatewayConfig& c) { c.radioModelId = 99; });
                },
                false, Error, NoState, {192}, {191}},
        FailureCase{"MissingRecordingFolder",
                [](auto&, auto&, auto&, auto&, RecordingName& r) { r.path = "/nonexistent-nox/folder/north.wav"; },
                true, Error, NoState, {199}, {182}},
        FailureCase{"CaptureWithout48kHzMono",
                [](auto&, auto&, auto&, auto&, auto&) {
                    AudioDevices d = audioDevices();
                    // The source is pinned to 44100 Hz, so it cannot supply the 48 kHz mono the
                    // link needs.
                    d.captureDescription = "audiotestsrc ! audio/x-raw,rate=44100,channels=1";
                    setAudioDevices(d);
                },
                false, Error, NoState, {189}, {187}},
        FailureCase{"SystemRendererNamesAMissingElement",
                [](auto&, auto&, auto&, auto&, auto&) {
                    AudioDevices d = audioDevices();
                    d.sinkDescription = "nosuchsink";
                    setAudioDevices(d);
                },
                false, Error, NoState, {188}, {187}},
        FailureCase{"UnknownPayload",
                [](auto&, TestGateway& g, auto&, auto&, auto&) {
                    g.control.updateConfig([](gateway::GatewayConfig& c) { c.payloadType = 8; });
                },
                false, Failure, NoState, {}, {}},
        FailureCase{"BroadcastServerDenies",
                [](LinkSetUp& t, auto&, std::deque<TestGateway>& s, auto&, auto&) {
                    s.emplace_back(1, "relay-a");
                    // Written out by hand because the helper would fill in the right password, and
                    // this case needs a wrong one.
                    BroadcastServerData data;
                    data.address = s.back().control.address();
                    data.port = s.back().control.port();
                    data.login = "relay-a";
                    data.password = "wrong";
                    t.manager->addBroadcastServer(data);
                },
                false, Success, Idle, {183, 194}, {182, 187}},
        FailureCase{"AdministratorAtABroadcastServer",
                [](LinkSetUp& t, auto&, std::deque<TestGateway>& s, auto&, auto&) {
                    // The password is right here, so no denial is shown and text 194 stands alone,
                    // unlike in the case before.
                    s.emplace_back(1, "relay-a", "secret", 0);
                    t.addBroadcast(s.back());
                },
                false, Success, Idle, {194}, {187}},
        FailureCase{"RelayWithoutCallbackAndEveryServerFailing",
                [](LinkSetUp& t, auto&, std::deque<TestGateway>& s, auto&, auto&) {
                    for (const char* name : {"relay-a", "relay-b"}) {
                        s.emplace_back(1, name, "secret", 0);
                        t.addBroadcast(s.back());
                    }
                },
                true, Error, NoState, {194, 194}, {187, 187}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkSetUp, ADisconnectDuringTheSecondBroadcastLoginEndsTheLoginWithError) {
    TestGateway gateway(1, "dispatcher");
    TestGateway first(1, "relay-a");
    TestGateway second(1, "relay-b");
    addBroadcast(first);
    addBroadcast(second);
    // The answer comes after 800 ms and the disconnect about 100 ms after the session opens, so it
    // falls into the wait for this login, when the first server has been dealt with. The delay is
    // below the 1500 ms reply wait, so a timeout cannot be the cause of the error.
    second.control.setAnswer(RecordType::LoginReq, gateway::Answer::standard().delayed(800ms));
    std::jthread cancel([&] {
        second.control.waitForSessions(1, 5s);
        std::this_thread::sleep_for(100ms);
        manager->disconnect();
    });
    EXPECT_EQ(codes(login(gateway)), codes(Error, NoState));
    // The disconnect runs on the other thread and may outlast the login call, so the state is
    // examined only after both have ended.
    cancel.join();
    EXPECT_EQ(manager->getStateId(), Disconnected);
    EXPECT_FALSE(core().sender);
    EXPECT_FALSE(core().session);
    EXPECT_EQ(errors().size(), 1u);
    // The first server had been logged in by then, so its channel must be closed as well as those
    // of the gateway and the waiting server.
    EXPECT_TRUE(closedEverywhere({&gateway, &first, &second}));
}

// ---- Renderer connections of a link that is logged in ---------------------------

TEST_F(LinkSetUp, TheIdleLinkAddsAndRemovesBroadcastServers) {
    TestGateway gateway(1, "dispatcher");
    TestGateway newer(1, "relay-a");
    // This server greets with protocol version 2.0; the connection is expected to work with it
    // just as with the other server's default greeting.
    newer.control.updateConfig([](gateway::GatewayConfig& c) { c.greeting.protocolMajor = 2; c.greeting.protocolMinor = 0; });
    TestGateway other(2, "relay-g");
    ASSERT_EQ(codes(login(gateway)), codes(Success, Idle));

    EXPECT_EQ(codes(manager->addRendererConnection(newer.login, newer.password, newer.control.address(),
                                                   newer.control.port(), false, ShowMsgBox::All)),
              codes(Done, NoState));
    EXPECT_EQ(codes(manager->addRendererConnection(other.login, other.password, other.control.address(),
                                                   other.control.port(), false, ShowMsgBox::All)),
              codes(Done, NoState));
    // A connection is identified by login, address and port together. Removing it must close this
    // channel and leave the other server connected.
    EXPECT_EQ(codes(manager->removeRendererConnection(newer.login, newer.control.address(), newer.control.port())),
              codes(Done, NoState));
    EXPECT_TRUE(newer.control.waitForDisconnect(3s));
    // No connection matches these values, and removing nothing is an error, not a silent success.
    EXPECT_EQ(codes(manager->removeRendererConnection("nobody", loopback(), 1)), codes(Error, NoState));
    EXPECT_TRUE(other.control.connected());

    // A denied login at an idle link is shown and reported; the link stays.
    EXPECT_EQ(codes(manager->addRendererConnection(other.login, "wrong", other.control.address(),
                                                   other.control.port(), false, ShowMsgBox::All)),
              codes(Refused, NoState));
    // Just the denial is shown, without the text 194 that a server failing during a login adds.
    EXPECT_EQ(messages.ids(), (std::vector<int>{183}));
    // The log is read for the first time here, so this also shows that the adding, the removing
    // and the failed removal before it reported no error to the state.
    EXPECT_EQ(errors(), (std::vector<std::string>{"idle.error(" + codes(Refused, NoState) + ")"}));
    EXPECT_EQ(manager->getStateId(), Idle);

    manager->disconnect();
    // The first server is left out, since its channel was already closed when it was removed.
    EXPECT_TRUE(closedEverywhere({&gateway, &other}));
}

TEST_F(LinkSetUp, AddingARendererToADisconnectedManagerOutsideALoginIsNotAvailable) {
    TestGateway server(1, "relay-a");
    const ReturnValue answer = manager->addRendererConnection(server.login, server.password, server.control.address(),
                                                              server.control.port(), false, ShowMsgBox::All);
    EXPECT_EQ(answer.getCode(), NotAvailable);
    // No session was opened, so the call was turned down before it reached the server, not after a
    // failed login.
    EXPECT_EQ(server.control.sessions(), 0u);
}

}  // namespace
}  // namespace nox::test
