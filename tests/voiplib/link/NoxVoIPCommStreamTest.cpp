// The command channel against the gateway emulator, over TCP and over TLS.
#include "link/NoxVoIPCommStream.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "GatewayEmulator.h"
#include "RecordingMessages.h"
#include "SocketTestSupport.h"
#include "wire/RecordLayouts.h"
#include "nox/MessageSink.h"

namespace nox::test {
namespace {

using gateway::Answer;
using gateway::GatewayConfig;
using gateway::GatewayEmulator;
using gateway::loginRequest;
using wire::makePacket;

// Blocks until the channel has a result. When no answer is to be had, the packet comes back with
// type NoAnswer, so callers check the type before they decode the body.
Packet takeAnswer(NoxVoIPCommStream& channel) {
    Packet answer;
    channel.receivePacket(answer);
    return answer;
}

/// Collects the notices of a channel; can be told to throw.
class RecordingSink final : public AsyncPacketsSink {
public:
    void onIncommingPacket(const Packet& packet) override {
        {
            // The packet is stored before the throw below, so a notice that makes the sink fail
            // still counts in waitFor.
            std::lock_guard lock(mutex_);
            packets_.push_back(packet);
            changed_.notify_all();
        }
        // ConnectionLost is exempt, so the loss report that follows a throwing notice is recorded
        // without a second exception.
        if (throwOnNotice_ && packet.header.type != RecordType::ConnectionLost) throw std::runtime_error("sink fails");
    }

    // Counts everything since the sink was made, not just what comes after the call, so packets
    // that came earlier satisfy it at once. False means the time-out passed first.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return packets_.size() >= count; });
    }

    std::vector<Packet> packets() {
        // Hands out a copy made under the lock, so a test can walk through it while further
        // notices still arrive.
        std::lock_guard lock(mutex_);
        return packets_;
    }

    std::size_t count(std::int32_t type) {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(packets_.begin(), packets_.end(),
                                                      [&](const Packet& p) { return p.header.type == type; }));
    }

    void throwOnNotice() { throwOnNotice_ = true; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Packet> packets_;
    // Atomic because the test sets it while the thread delivering notices reads it outside the
    // mutex.
    std::atomic<bool> throwOnNotice_{false};
};

// Tests call this again for their expected values, so it must give the same result each time. The
// dispatcher's level 20 and the radio model 2, for instance, come back in the login answer.
GatewayConfig gatewayConfig() {
    GatewayConfig config;
    config.greeting.protocolMajor = 1;
    config.greeting.protocolMinor = 4;
    config.greeting.softwareBuild = 1234;
    config.users = {{"admin", "secret", {0, 0, 1}}, {"dispatcher", "radio", {20, 0, 0}}};
    config.deviceName = "Gateway one";
    config.radioModelId = 2;
    return config;
}

/// Short waits, but long enough for a loaded sanitizer build.
CommStreamTimeouts channelTimeouts() {
    CommStreamTimeouts timeouts;
    // The timing tests measure against this value: an unanswered request must end no sooner than
    // 400 ms, and a request on a lost link must fail in less than that.
    timeouts.replyWait = 400ms;
    timeouts.readerPoll = 20ms;
    timeouts.record = 400ms;
    timeouts.socket = testTimeouts();
    return timeouts;
}

gateway::EmulatorTimeouts emulatorTimeouts() {
    gateway::EmulatorTimeouts timeouts;
    timeouts.poll = 20ms;
    timeouts.record = 2s;
    timeouts.socket = testTimeouts();
    return timeouts;
}

/// A gateway emulator, over TCP or over TLS with a certificate pinned in a trust
/// store of the test's own, and the channels to it.
class CommStreamTest : public testing::TestWithParam<StreamKind> {
protected:
    CommStreamTest() {
        std::optional<gateway::TlsIdentity> identity;
        if (tls()) {
            const TestCertificate certificate = makeSelfSignedCertificate(dir_.path(), "gateway");
            identity = gateway::TlsIdentity{certificate.certificateFile, certificate.keyFile};
            fingerprint_ = fingerprintOfDer(certificate.der);
        }
        emulator_ = std::make_unique<GatewayEmulator>(gatewayConfig(), identity, 0, emulatorTimeouts());
        // Comes last because the pin is made for an address and a port, and the port is read from
        // the running emulator.
        if (tls()) trust_.pin(loopback(), emulator_->port(), fingerprint_);
    }

    bool tls() const { return GetParam() == StreamKind::Tls; }

    std::unique_ptr<NoxVoIPCommStream> open(CommStreamTimeouts timeouts = channelTimeouts()) {
        return NoxVoIPCommStream::create(loopback(), emulator_->port(), tls(), timeouts, trust_);
    }

    /// A channel whose greeting has been taken, with the sink attached.
    std::unique_ptr<NoxVoIPCommStream> openGreeted(CommStreamTimeouts timeouts = channelTimeouts()) {
        auto channel = open(timeouts);
        // Each failure on the way gives null, be it no channel, no connection or a first packet
        // that is not the greeting, so a test needs a single null check.
        if (!channel || !channel->isConnected()) return nullptr;
        // The greeting arrives through the same call as the answers. Taking it here keeps it from
        // being mistaken for the answer to a test's first request.
        if (takeAnswer(*channel).header.type != RecordType::ProtocolInfo) return nullptr;
        // The sink belongs to the fixture and the channel is a local of the test body, so the
        // channel is gone before the sink is.
        channel->setAsyncPacketsSink(&sink_);
        return channel;
    }

    // Declared ahead of the emulator and so destroyed after it, because the emulator is given
    // paths to files in this directory.
    TempDir dir_;
    TrustStore trust_;
    CertificateFingerprint fingerprint_{};
    std::unique_ptr<GatewayEmulator> emulator_;
    RecordingSink sink_;
};

// Runs each TEST_P below twice, once per transport; tls() reads the parameter.
INSTANTIATE_TEST_SUITE_P(Transports, CommStreamTest, testing::Values(StreamKind::Tcp, StreamKind::Tls));

TEST_P(CommStreamTest, FirstAnswerIsTheGreeting) {
    // Uses open() because openGreeted() would already have consumed the greeting under test.
    auto channel = open();
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(channel->isConnected());
    EXPECT_EQ(channel->connectResult().status, ConnectStatus::Connected);
    EXPECT_EQ(channel->getPort(), emulator_->port());
    EXPECT_EQ(channel->getIP().s_addr, loopback().s_addr);

    const Packet greeting = takeAnswer(*channel);
    ASSERT_EQ(greeting.header.type, RecordType::ProtocolInfo);
    EXPECT_EQ(wire::decodeBody<ProtocolInfo>(greeting), gatewayConfig().greeting);
}

/// TCP_NODELAY of this process's TCP sockets on 127.0.0.1 whose local or peer
/// port is `port`, by which end holds the port.
std::vector<int> noDelayOfSockets(std::uint16_t port, bool peer) {
    std::vector<int> found;
    // Both ends of the link live in this process, so its own descriptor list holds the console's
    // socket as well as the emulator's. The path exists on Linux.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        // Descriptors that are not sockets, and for the peer lookup sockets without a peer, make
        // the call fail and are skipped by the check below.
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                             : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        int type = 0;
        socklen_t typeLength = sizeof type;
        // The family is tested before the port, since sin_port has meaning only for an IPv4
        // address. The type check keeps out a datagram socket that happens to use the same port
        // number.
        if (got != 0 || address.sin_family != AF_INET || ntohs(address.sin_port) != port ||
            ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM) {
            continue;
        }
        int noDelay = 0;
        socklen_t noDelayLength = sizeof noDelay;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &noDelayLength) == 0) found.push_back(noDelay);
    }
    return found;
}

TEST_P(CommStreamTest, BothEndsWriteEachRecordAtOnceWithoutNagle) {
    auto channel = openGreeted();
    ASSERT_NE(channel, nullptr);
    // The emulator's end has a descriptor to find only once the connection has been accepted.
    ASSERT_TRUE(emulator_->waitForSessions(1, 2s));
    // The listening socket has no peer; the emulator's end of the link shares its port.
    EXPECT_EQ(noDelayOfSockets(emulator_->port(), true), std::vector<int>{1}) << "the console's end";
    // The listening socket holds this port as well, so the list may be {0, 1}. Hence the count of
    // ones instead of a comparison with the whole list.
    const auto local = noDelayOfSockets(emulator_->port(), false);
    EXPECT_EQ(std::count(local.begin(), local.end(), 1), 1) << "the emulator's end";
}

TEST_P(CommStreamTest, RequestsGetTheirAnswers) {
    auto channel = openGreeted();
    ASSERT_NE(channel, nullptr);

    // A refused login leaves the link up: the second attempt goes out on the same channel.
    channel->sendPacket(loginRequest("dispatcher", "wrong"));
    const Packet refused = takeAnswer(*channel);
    ASSERT_EQ(refused.header.type, RecordType::Deny);
    EXPECT_EQ(wire::decodeBody<Deny>(refused).reason, 1u);

    channel->sendPacket(loginRequest("dispatcher", "radio"));
    const Packet login = takeAnswer(*channel);
    ASSERT_EQ(login.header.type, RecordType::LoginAck);
    const LoginAck ack = wire::decodeBody<LoginAck>(login);
    EXPECT_EQ(ack.privileges.level, 20u);
    EXPECT_EQ(ack.deviceName.str(), "Gateway one");
    // The 2 is radioModelId from gatewayConfig().
    EXPECT_EQ(ack.radioTypeData[1], 2u);

    // An answer of several records, and one with a variable tail.
    channel->sendPacket(makePacket(RecordType::UserListReq));
    // The list comes as a head with the count, then one record per user, and each record needs its
    // own receive. With the two configured users that makes three receives.
    const Packet head = takeAnswer(*channel);
    ASSERT_EQ(head.header.type, RecordType::UserListAck);
    ASSERT_EQ(wire::decodeBody<UserListAck>(head).count, 2);
    for (const char* login : {"admin", "dispatcher"}) {
        const Packet entry = takeAnswer(*channel);
        ASSERT_EQ(entry.header.type, RecordType::UserListEntry);
        EXPECT_EQ(wire::decodeBody<UserListEntry>(entry).login.str(), login);
    }

    ParameterOpData mac;
    // The name and the value share one data field. The request carries 13 bytes of name; the
    // answer puts the 6 bytes of value right behind them, at offset 13, so 19 bytes are in use.
    mac.head.length1 = 13;
    std::copy_n(gateway::MacParameter, 13, mac.data.begin());
    channel->sendPacket(makePacket(RecordType::ParameterOpReq, mac));
    const Packet answer = takeAnswer(*channel);
    ASSERT_EQ(answer.header.type, RecordType::ParameterOpAck);
    const ParameterOpData value = wire::decodeBody<ParameterOpData>(answer);
    EXPECT_EQ(value.head.length2, 6);
    const auto address = gatewayConfig().mac;
    EXPECT_TRUE(std::equal(address.begin(), address.end(), value.data.begin() + 13));

    // Four requests went out: two logins, the user list and the parameter. So index 1 is the
    // accepted login and index 3 the parameter request.
    ASSERT_TRUE(emulator_->waitForReceived(4, 2s));
    const std::vector<Packet> sent = emulator_->received();
    EXPECT_EQ(sent[0].header.type, RecordType::LoginReq);
    EXPECT_EQ(wire::decodeBody<LoginReq>(sent[1]).password.str(), "radio");
    EXPECT_EQ(sent[3].header.type, RecordType::ParameterOpReq);
}

TEST_P(CommStreamTest, FirmwareImageGoesOutRawBetweenItsTwoAnswers) {
    auto channel = openGreeted();
    ASSERT_NE(channel, nullptr);
    FlashUpgrade head;
    // The image length is the sum of the positive sections: 100 + 20 = 120. The zero and the
    // negative section add nothing, and if they did the emulator would expect a different number
    // of bytes.
    head.sectionSize = {100, 0, -5, 20};
    std::vector<std::uint8_t> image(120);
    // The pattern wraps at 256, so i = 37 gives 259 - 256 = 3, yet no value repeats within 120
    // bytes. A lost, doubled or swapped byte therefore shows in the comparison.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);

    channel->sendPacket(makePacket(RecordType::FlashUpgrade, head));
    EXPECT_EQ(takeAnswer(*channel).header.type, RecordType::Ack);
    // The raw bytes carry no record header, so they may follow only after the first Ack shows that
    // the gateway has taken the head.
    channel->sendRaw(image);
    EXPECT_EQ(takeAnswer(*channel).header.type, RecordType::Ack);
    // The upgrade status is a notice and goes to the sink, not to receivePacket, so it has to be
    // waited for separately from the second Ack.
    ASSERT_TRUE(sink_.waitFor(1));
    EXPECT_EQ(sink_.packets()[0].header.type, RecordType::AsyncUpgradeStatus);
    EXPECT_EQ(emulator_->receivedImage(), image);
}

TEST_P(CommStreamTest, UnansweredRequestWaitsTheReplyWaitThenDropsTheLink) {
    auto channel = openGreeted();
    ASSERT_NE(channel, nullptr);
    // The emulator still reads the request but sends nothing back, so the reply wait is what ends
    // the call.
    emulator_->setAnswer(RecordType::GpioReadReq, Answer::none());

    channel->sendPacket(makePacket(RecordType::GpioReadReq));
    Packet answer;
    const auto took = timed([&] { answer = takeAnswer(*channel); });
    EXPECT_EQ(answer.header.type, RecordType::NoAnswer);
    EXPECT_GE(took, channelTimeouts().replyWait);
    // The upper bound of 3.4 s leaves room for a slow machine and still catches a wait that does
    // not end by itself.
    EXPECT_LT(took, channelTimeouts().replyWait + 3s);

    // The channel is out of step, so the link is gone, and the sink hears of it.
    ASSERT_TRUE(sink_.waitFor(1));
    EXPECT_EQ(sink_.packets().back().header.type, RecordType::ConnectionLost);
    EXPECT_TRUE(emulator_->waitForDisconnect(2s));
}

TEST_P(CommStreamTest, LateAnswerIsNeverTakenForTheNextRequest) {
    auto channel = openGreeted();
    ASSERT_NE(channel, nullptr);
    const auto wait = channelTimeouts().replyWait;
    // The answer is due 600 ms after the request, 200 ms after the channel has given up at 400 ms.
    emulator_->setAnswer(RecordType::GpioReadReq,
                         Answer::with(makePacket(RecordType::GpioPins, GpioPins{0x55})).delayed(wait + 200ms).once());

    channel->sendPacket(makePacket(RecordType::GpioReadReq));
    EXPECT_EQ(takeAnswer(*channel).header.type, RecordType::NoAnswer);
    // Counted from the request this ends at about 800 ms, some 200 ms after the late answer was
    // due.
    std::this_thread::sleep_for(400ms);  // past the moment the late answer was due

    // The next request does not get the late answer: it gets none at all, at once.
    channel->sendPacket(makePacket(RecordType::UnlockSquelch, UnlockSquelch{-1}));
    Packet next;
    const auto took = timed([&] { next = takeAnswer(*channel); });
    EXPECT_EQ(next.header.type, RecordType::NoAnswer);
    // Less than a full reply wait shows that the request failed because the link was already gone,
    // not because a new wait ran out.
    EXPECT_LT(took, wait);
    EXPECT_EQ(sink_.count(RecordType::ConnectionLost), 1u);
    // The late answer must not turn up as a notice either.
    EXPECT_EQ(sink_.count(RecordType::GpioPins), 0u);
}

TEST_P(CommStreamTest, AnswersLeftQueuedAreNotTakenForTheNextRequest) {
    auto channel = openGreeted();
    ASSERT_NE(channel, nullptr);
    // A user list whose walk ends early leaves entries behind.
    channel->sendPacket(makePacket(RecordType::UserListReq));
    ASSERT_EQ(takeAnswer(*channel).header.type, RecordType::UserListAck);
    ASSERT_TRUE(emulator_->waitForReceived(1, 2s));
    // Without the pause the next request could go out before the entries arrive, and the case of
    // answers already queued would not be tested.
    std::this_thread::sleep_for(100ms);  // the entries reach the queue

    // Two entries, for admin and dispatcher, are still untaken at this point. The next answer must
    // be the pins and neither of them.
    channel->sendPacket(makePacket(RecordType::GpioReadReq));
    EXPECT_EQ(takeAnswer(*channel).header.type, RecordType::GpioPins);
}

TEST_P(CommStreamTest, NoticesReachTheSinkInOrderBesideTheAnswers) {
    auto channel = openGreeted();
    ASSERT_NE(channel, nullptr);
    const std::vector<std::uint8_t> serial{1, 2, 3};
    AsyncPttChanged ptt;
    ptt.state = 1;
    ptt.user.assign("other");
    // SerialGetParamsAck is named like an answer, but no request asked for it here, so it is
    // expected at the sink with the others.
    const std::vector<Packet> notices{
        makePacket(RecordType::AsyncPttChanged, ptt),
        makePacket(RecordType::AsyncSquelchChanged, AsyncSquelchChanged{1}),
        makePacket(RecordType::AsyncGpioChanged, AsyncGpioChanged{0x10, 0xFF}),
        makePacket(RecordType::AsyncUpgradeStatus, AsyncUpgradeStatus{}),
        gateway::serialDataPacket(RecordType::SerialSendData, 1, serial),
        gateway::serialDataPacket(RecordType::PassThroughData, 2, serial),
        gateway::uploadConfigPacket(1, serial),
        makePacket(RecordType::SerialGetParamsAck, SerialGetParamsAck{}),
    };
    for (const Packet& notice : notices) ASSERT_TRUE(emulator_->sendNotice(notice));
    // An answer in the middle of the notices still goes to the requester.
    channel->sendPacket(makePacket(RecordType::GpioReadReq));
    EXPECT_EQ(takeAnswer(*channel).header.type, RecordType::GpioPins);

    ASSERT_TRUE(sink_.waitFor(notices.size()));
    const std::vector<Packet> got = sink_.packets();
    // An exact count: the GpioPins answer must not have been copied to the sink.
    ASSERT_EQ(got.size(), notices.size());
    for (std::size_t i = 0; i < notices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].header.type, notices[i].header.type);
    }
    EXPECT_EQ(wire::decodeBody<AsyncPttChanged>(got[0]).user.str(), "other");
    // Index 5 is the PassThroughData notice, built with port 2 and the three serial bytes, so the
    // port, the length and the last byte can be told apart from the notice before it.
    const SerialData data = wire::decodeBody<SerialData>(got[5]);
    EXPECT_EQ(data.head.port, 2u);
    EXPECT_EQ(data.head.length, 3u);
    EXPECT_EQ(data.data[2], 3u);
}

TEST_P(CommStreamTest, NoticesWithoutASinkAreDropped) {
    auto channel = openGreeted();
    ASSERT_NE(channel, nullptr);
    // openGreeted() attached the fixture's sink, so it has to be detached first.
    channel->setAsyncPacketsSink(nullptr);
    ASSERT_TRUE(emulator_->sendNotice(makePacket(RecordType::AsyncSquelchChanged, AsyncSquelchChanged{1})));
    // A request round trip shows that the notice was read.
    channel->sendPacket(makePacket(RecordType::GpioReadReq));
    ASSERT_EQ(takeAnswer(*channel).header.type, RecordType::GpioPins);

    channel->setAsyncPacketsSink(&sink_);
    // This state is 0 where the dropped notice had 1. Finding 0 in the sink's first packet proves
    // that the earlier notice was not kept and delivered later.
    ASSERT_TRUE(emulator_->sendNotice(makePacket(RecordType::AsyncSquelchChanged, AsyncSquelchChanged{0})));
    ASSERT_TRUE(sink_.waitFor(1));
    EXPECT_EQ(wire::decodeBody<AsyncSquelchChanged>(sink_.packets()[0]).state, 0u);
}

// The cause runs just before a GpioReadReq is sent. It either breaks the link at once or sets up
// the answer to that request so that the answer breaks it.
struct LossCase {
    const char* name;
    std::function<void(GatewayEmulator&)> cause;
};

TEST_P(CommStreamTest, ALostLinkIsReportedOnceAndRequestsFailAtOnce) {
    const Packet pins = makePacket(RecordType::GpioPins, GpioPins{1});
    // A parameter answer whose lengths, 4000 and 200, add up to more than its field.
    const std::vector<std::uint8_t> oversizeHead{19, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x0F, 0, 0, 0xC8, 0, 0, 0};
    const LossCase cases[] = {
        {"gateway closes", [](GatewayEmulator& e) { e.closeSession(); }},
        {"closes in the middle of a record",
         [&](GatewayEmulator& e) { e.setAnswer(RecordType::GpioReadReq, Answer::cut(pins, 6).thenClose()); }},
        {"stalls in the middle of a record longer than the record time-out",
         [&](GatewayEmulator& e) { e.setAnswer(RecordType::GpioReadReq, Answer::cut(pins, 6)); }},
        {"garbage", [](GatewayEmulator& e) { ASSERT_TRUE(e.sendBytes(std::vector<std::uint8_t>{0xEE, 0xEE, 0, 0, 9})); }},
        {"a length beyond its field",
         [&](GatewayEmulator& e) { e.setAnswer(RecordType::GpioReadReq, Answer::bytes(oversizeHead)); }},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A sink per case starts the counts at zero. It is declared before the channel, so it
        // outlives the channel that reports to it.
        RecordingSink sink;
        // Not openGreeted(), which would attach the fixture's sink instead of this one.
        auto channel = open();
        ASSERT_NE(channel, nullptr);
        ASSERT_EQ(takeAnswer(*channel).header.type, RecordType::ProtocolInfo);
        channel->setAsyncPacketsSink(&sink);

        c.cause(*emulator_);
        channel->sendPacket(makePacket(RecordType::GpioReadReq));
        EXPECT_EQ(takeAnswer(*channel).header.type, RecordType::NoAnswer);
        ASSERT_TRUE(sink.waitFor(1));

        // Whatever happens next, the loss is not reported again.
        channel->sendPacket(makePacket(RecordType::GpioReadReq));
        // Sending on a lost link has no return value to check. It must come back without an
        // exception and without a second report.
        channel->sendRaw(std::vector<std::uint8_t>{1, 2});
        Packet after;
        const auto took = timed([&] { after = takeAnswer(*channel); });
        EXPECT_EQ(after.header.type, RecordType::NoAnswer);
        EXPECT_LT(took, channelTimeouts().replyWait);
        // Leaves a second report time to arrive before the counts are taken.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(sink.count(RecordType::ConnectionLost), 1u);
        EXPECT_EQ(sink.packets().size(), 1u);
        // isConnected() does not tell whether the link still works: it stays true after a loss
        // until close(). A user of the channel learns of the loss from the sink or from NoAnswer.
        EXPECT_TRUE(channel->isConnected());  // until it is closed

        channel->close();
        EXPECT_FALSE(channel->isConnected());
        // The same emulator serves all the cases, so an answer set for this one would otherwise
        // spoil the next.
        emulator_->clearAnswers();
        // Waits for the old session to end, so that the next cause, such as closeSession(), acts
        // on the new channel's session.
        ASSERT_TRUE(emulator_->waitForDisconnect(2s));
    }
}

TEST_P(CommStreamTest, AnAnswerReadBeforeTheLossIsStillTaken) {
    auto channel = openGreeted();
    ASSERT_NE(channel, nullptr);
    // The login data is right, so the refusal comes from this preset answer, which also closes the
    // link straight after it.
    emulator_->setAnswer(RecordType::LoginReq,
                         Answer::with(makePacket(RecordType::Deny, Deny{1})).thenClose());
    channel->sendPacket(loginRequest("admin", "secret"));
    ASSERT_TRUE(sink_.waitFor(1));  // the loss came after the refusal
    EXPECT_EQ(takeAnswer(*channel).header.type, RecordType::Deny);
    // The queue is empty now, and the lost link gives nothing more.
    EXPECT_EQ(takeAnswer(*channel).header.type, RecordType::NoAnswer);
}

TEST_P(CommStreamTest, ASinkThatThrowsDropsTheLink) {
    auto channel = openGreeted();
    ASSERT_NE(channel, nullptr);
    sink_.throwOnNotice();
    ASSERT_TRUE(emulator_->sendNotice(makePacket(RecordType::AsyncSquelchChanged, AsyncSquelchChanged{1})));
    // Two packets: the notice, stored before the sink threw, and then the loss report.
    ASSERT_TRUE(sink_.waitFor(2));
    EXPECT_EQ(sink_.packets()[1].header.type, RecordType::ConnectionLost);
    EXPECT_TRUE(emulator_->waitForDisconnect(2s));
    // There is no check after this; the request on the dropped link just has to return without
    // throwing.
    channel->sendPacket(makePacket(RecordType::GpioReadReq));
}

TEST_P(CommStreamTest, CloseStaysBoundedWhileTheGatewayStallsInTheMiddleOfARecord) {
    CommStreamTimeouts timeouts = channelTimeouts();
    timeouts.record = 30s;  // the reader would wait for the rest of the record that long
    // Both waits are far beyond the 2 s allowed below, so a close that relied on either of them
    // running out would fail the test.
    timeouts.replyWait = 30s;
    auto channel = openGreeted(timeouts);
    ASSERT_NE(channel, nullptr);
    // Sends the first 6 bytes of the record and leaves the link open, which holds the reader in
    // the middle of it.
    emulator_->setAnswer(RecordType::GpioReadReq, Answer::cut(makePacket(RecordType::GpioPins, GpioPins{1}), 6));
    channel->sendPacket(makePacket(RecordType::GpioReadReq));
    ASSERT_TRUE(emulator_->waitForReceived(1, 2s));
    std::this_thread::sleep_for(100ms);  // the reader is inside the record now

    // A requester waiting for the answer is released by the close as well.
    auto waiting = std::async(std::launch::async, [&] { return takeAnswer(*channel); });
    // Gives the other thread time to enter its wait, so that the close has a waiting requester to
    // release.
    std::this_thread::sleep_for(50ms);
    const auto took = timed([&] { channel->close(); });
    EXPECT_LT(took, 2s);
    ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(waiting.get().header.type, RecordType::NoAnswer);

    // Closing is not a loss, and a closed channel forgets its gateway.
    EXPECT_EQ(sink_.count(RecordType::ConnectionLost), 0u);
    EXPECT_FALSE(channel->isConnected());
    EXPECT_EQ(channel->getPort(), 0);
    EXPECT_EQ(channel->getIP().s_addr, 0u);
    // A request after the close must be harmless, as must the second close.
    channel->sendPacket(makePacket(RecordType::GpioReadReq));
    channel->close();  // again: nothing more to do
    EXPECT_TRUE(emulator_->waitForDisconnect(2s));
}

TEST_P(CommStreamTest, AWriteTheGatewayDoesNotTakeLosesTheLink) {
    auto channel = openGreeted();
    ASSERT_NE(channel, nullptr);
    // The emulator stops reading, so the bytes pile up in the socket buffers until the channel's
    // write can go no further.
    ASSERT_TRUE(emulator_->setStalled(true));
    // More than the socket buffers hold, so the write stalls for the write time-out.
    const std::vector<std::uint8_t> image(64 * 1024 * 1024, 0xA5);
    // Returns nothing, so the failed write is known only through the loss report.
    channel->sendRaw(image);
    ASSERT_TRUE(sink_.waitFor(1));
    EXPECT_EQ(sink_.packets()[0].header.type, RecordType::ConnectionLost);
    // Lets the emulator read again before the fixture is torn down.
    emulator_->setStalled(false);
}

TEST_P(CommStreamTest, RecordsTheConsoleDoesNotSendAreRefusedAndTheLinkStays) {
    auto channel = openGreeted();
    ASSERT_NE(channel, nullptr);
    ParameterOpData oversize;
    // One byte beyond the largest length the data field can carry, so the channel must reject the
    // request before writing any of it.
    oversize.head.length1 = 4097;
    channel->sendPacket(makePacket(RecordType::ParameterOpReq, oversize));
    // This type is an answer, which comes from the gateway and is not the console's to send.
    channel->sendPacket(makePacket(RecordType::UserListAck));
    channel->sendPacket(makePacket(107));

    channel->sendPacket(makePacket(RecordType::GpioReadReq));
    EXPECT_EQ(takeAnswer(*channel).header.type, RecordType::GpioPins);
    ASSERT_TRUE(emulator_->waitForReceived(1, 2s));
    // Four records were handed to the channel and one arrived. The valid one was sent last, so had
    // any of the others gone out, it would have been received ahead of it and counted here.
    EXPECT_EQ(emulator_->received().size(), 1u);
}

TEST_P(CommStreamTest, AChannelThatDidNotConnectFailsEveryRequestAtOnce) {
    // Read before the reset, because the port cannot be asked of an emulator that is gone.
    const std::uint16_t port = emulator_->port();
    emulator_.reset();  // nothing listens there any more
    auto channel = NoxVoIPCommStream::create(loopback(), port, tls(), channelTimeouts(), trust_);
    // A failed connection still gives a channel object. The reason is in connectResult(), and
    // requests on it end in NoAnswer at once.
    ASSERT_NE(channel, nullptr);
    EXPECT_FALSE(channel->isConnected());
    // The same over TLS, since the TCP connection is refused before a handshake can begin.
    EXPECT_EQ(channel->connectResult().status, ConnectStatus::Refused);
    channel->sendPacket(makePacket(RecordType::GpioReadReq));
    Packet answer;
    const auto took = timed([&] { answer = takeAnswer(*channel); });
    EXPECT_EQ(answer.header.type, RecordType::NoAnswer);
    EXPECT_LT(took, channelTimeouts().replyWait);
    channel->close();
}

// TLS only: what the channel does with the gateway's certificate.
class CommStreamTlsTest : public testing::Test {
protected:
    // The order of these members matters: the certificates are written to dir_, and tlsGateway_ is
    // built from the files of served_.
    RecordingMessages messages_;
    TempDir dir_;
    TestCertificate served_ = makeSelfSignedCertificate(dir_.path(), "served");
    // No gateway presents this certificate; it supplies a fingerprint that does not match.
    TestCertificate other_ = makeSelfSignedCertificate(dir_.path(), "other");
    GatewayEmulator tlsGateway_{gatewayConfig(), gateway::TlsIdentity{served_.certificateFile, served_.keyFile}, 0,
                                emulatorTimeouts()};
    GatewayEmulator plainGateway_{gatewayConfig(), std::nullopt, 0, emulatorTimeouts()};
};

TEST_F(CommStreamTlsTest, TheGatewaysCertificateDecides) {
    enum class Trust { None, PinServed, PinOther, CaFile };
    struct Case {
        const char* name;
        Trust trust;
        ConnectStatus expected;
    };
    const Case cases[] = {
        {"unknown certificate", Trust::None, ConnectStatus::UnknownCertificate},
        {"pinned", Trust::PinServed, ConnectStatus::Connected},
        {"pin of another certificate", Trust::PinOther, ConnectStatus::CertificateMismatch},
        {"CA file vouches", Trust::CaFile, ConnectStatus::Connected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store per case, so that a pin or CA file does not carry over to the next.
        TrustStore trust;
        if (c.trust == Trust::PinServed) trust.pin(loopback(), tlsGateway_.port(), fingerprintOfDer(served_.der));
        if (c.trust == Trust::PinOther) trust.pin(loopback(), tlsGateway_.port(), fingerprintOfDer(other_.der));
        // The served certificate is self-signed, so the same file can act as the CA that vouches
        // for it.
        if (c.trust == Trust::CaFile) trust.setCaFile(served_.certificateFile);

        auto channel = NoxVoIPCommStream::create(loopback(), tlsGateway_.port(), true, channelTimeouts(), trust);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->connectResult().status, c.expected);
        EXPECT_EQ(channel->isConnected(), c.expected == ConnectStatus::Connected);
        if (c.expected == ConnectStatus::Connected) {
            EXPECT_EQ(takeAnswer(*channel).header.type, RecordType::ProtocolInfo);
        } else {
            // The fingerprint to show the operator, in the result and in the store.
            ASSERT_TRUE(channel->connectResult().fingerprint);
            // With the pin of another certificate too, the fingerprint reported is that of the
            // certificate presented, not the pinned one.
            EXPECT_EQ(*channel->connectResult().fingerprint, fingerprintOfDer(served_.der));
            const auto refused = trust.refusedCertificate(loopback(), tlsGateway_.port());
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->fingerprint, fingerprintOfDer(served_.der));
            EXPECT_EQ(takeAnswer(*channel).header.type, RecordType::NoAnswer);
        }
        channel->close();
        ASSERT_TRUE(tlsGateway_.waitForDisconnect(2s));
    }
}

TEST_F(CommStreamTlsTest, NeverFallsBackToPlainTcp) {
    TrustStore trust;
    // The pin rules out a missing trust entry as the reason for the failure; what is left is that
    // the gateway does not speak TLS.
    trust.pin(loopback(), plainGateway_.port(), fingerprintOfDer(served_.der));
    auto channel = NoxVoIPCommStream::create(loopback(), plainGateway_.port(), true, channelTimeouts(), trust);
    ASSERT_NE(channel, nullptr);
    EXPECT_FALSE(channel->isConnected());
    const ConnectStatus status = channel->connectResult().status;
    // Either outcome will do: the plain gateway may break the handshake with bytes that are not
    // TLS, or leave it without a usable reply until the time runs out.
    EXPECT_TRUE(status == ConnectStatus::HandshakeFailed || status == ConnectStatus::HandshakeTimedOut)
        << static_cast<int>(status);
    EXPECT_EQ(takeAnswer(*channel).header.type, RecordType::NoAnswer);
    // A failed handshake is reported through the status alone, unlike the failed set-up in the
    // next test.
    EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(CommStreamTlsTest, AFailedSslSetUpIsShownAndNotConnected) {
    TrustStore trust;
    // The file does not exist, so the set-up fails on the console's side and the gateway's
    // certificate plays no part.
    trust.setCaFile((dir_.path() / "missing.pem").string());
    auto channel = NoxVoIPCommStream::create(loopback(), tlsGateway_.port(), true, channelTimeouts(), trust);
    ASSERT_NE(channel, nullptr);
    EXPECT_FALSE(channel->isConnected());
    EXPECT_EQ(channel->connectResult().status, ConnectStatus::TrustSetupFailed);
    const std::vector<LibraryMessage> shown = messages_.shown();
    // Exactly one message, so the same failure is not shown to the user twice.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].captionId, MessageId::SslInitError);
    EXPECT_EQ(shown[0].textId, MessageId::SslLibrariesMissing);
    EXPECT_FALSE(shown[0].text.empty());
}

}  // namespace
}  // namespace nox::test
