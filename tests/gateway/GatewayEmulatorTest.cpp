// The emulator's overrides, stall, sessions and record log, seen from the library's command channel.
#include "GatewayEmulator.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "SocketTestSupport.h"
#include "TestCertificates.h"

#include "link/NoxVoIPCommStream.h"
#include "wire/RecordLayouts.h"

namespace nox::gateway {
namespace {

using namespace std::chrono_literals;
using T = RecordType;
using wire::makePacket;

// A failed receive is not reported apart: the caller gets the packet as receivePacket left it.
// Tests compare the type, so a closed connection shows up as a type other than the expected one.
Packet takeAnswer(NoxVoIPCommStream& channel) {
    Packet answer;
    channel.receivePacket(answer);
    return answer;
}

/// Counts the squelch notices a channel passes on.
class SquelchNotices final : public AsyncPacketsSink {
public:
    // Other record types wake the waiters too, which does no harm because waitFor checks the count
    // again under the lock.
    void onIncommingPacket(const Packet& packet) override {
        std::lock_guard lock(mutex_);
        if (packet.header.type == T::AsyncSquelchChanged) ++count_;
        changed_.notify_all();
    }
    // Waits for at least this many, so a notice counted before the call is not missed; false after
    // two seconds. To rule out extra notices a test has to look at count() afterwards.
    bool waitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 2s, [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Each test gets a fresh emulator on plain TCP, so its sessions are numbered from 1 and its record
// log starts empty.
class GatewayEmulatorTest : public testing::Test {
protected:
    static EmulatorTimeouts timeouts() {
        EmulatorTimeouts t;
        t.poll = 20ms;
        return t;
    }

    // Takes the greeting off the channel, so that the next takeAnswer reads the reply to the
    // test's own request. Null when the connection failed or its first record was not the
    // greeting.
    std::unique_ptr<NoxVoIPCommStream> open() {
        CommStreamTimeouts t;
        t.replyWait = 2s;
        t.readerPoll = 20ms;
        auto channel = NoxVoIPCommStream::create(emulator_.address(), emulator_.port(), false, t);
        if (channel && takeAnswer(*channel).header.type != T::ProtocolInfo) return nullptr;
        return channel;
    }

    // Takes one record per request. When an override answers with two, the caller must take the
    // second itself, or the next ask would mistake it for its own answer.
    std::int32_t ask(NoxVoIPCommStream& channel, const Packet& request) {
        channel.sendPacket(request);
        return takeAnswer(channel).header.type;
    }

    static GatewayConfig config() {
        GatewayConfig c;
        c.users = {{"admin", "secret", {0, 0, 1}}, {"dispatcher", "radio", {20, 0, 1}}};
        return c;
    }

    GatewayEmulator emulator_{config(), std::nullopt, 0, timeouts()};
};

TEST_F(GatewayEmulatorTest, OverridesReplaceTheTableUntilCleared) {
    auto channel = open();
    ASSERT_NE(channel, nullptr);
    const Packet gpioRead = makePacket(T::GpioReadReq);

    // The override is used up by the first request, so the second one gets the table's answer
    // without a clearAnswer.
    emulator_.setAnswer(T::GpioReadReq, Answer::deny(1).once());
    EXPECT_EQ(ask(*channel, gpioRead), T::Deny);
    EXPECT_EQ(ask(*channel, gpioRead), T::GpioPins);

    // Without once() the override stays in force: both requests below get the two records, in the
    // order given.
    emulator_.setAnswer(T::GpioReadReq, Answer::with({makePacket(T::Ack), makePacket(T::Reply105)}));
    EXPECT_EQ(ask(*channel, gpioRead), T::Ack);
    EXPECT_EQ(takeAnswer(*channel).header.type, T::Reply105);
    EXPECT_EQ(ask(*channel, gpioRead), T::Ack);
    EXPECT_EQ(takeAnswer(*channel).header.type, T::Reply105);
    emulator_.clearAnswer(T::GpioReadReq);

    // standard() keeps the table's answer and changes only its timing, so the type is GpioPins as
    // before.
    emulator_.setAnswer(T::GpioReadReq, Answer::standard().delayed(200ms));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(*channel, gpioRead), T::GpioPins);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

    emulator_.clearAnswers();
    EXPECT_EQ(ask(*channel, gpioRead), T::GpioPins);
    // Requests are counted, not answers, and overridden ones count too: two for the single denial,
    // two for the record pair, one delayed and one after the clearing make six.
    ASSERT_TRUE(emulator_.waitForReceived(6, 2s));
    EXPECT_EQ(emulator_.received().size(), 6u);
}

TEST_F(GatewayEmulatorTest, RefusedUpgradeHeadIsNotFollowedByAnImage) {
    auto channel = open();
    ASSERT_NE(channel, nullptr);
    FlashUpgrade head;
    // Announces an image of four bytes, which is just what sendRaw delivers further down.
    head.sectionSize = {4, 0, 0, 0};
    emulator_.setAnswer(T::FlashUpgrade, Answer::deny(1).once());
    EXPECT_EQ(ask(*channel, makePacket(T::FlashUpgrade, head)), T::Deny);
    // The next record is read as a request, not as image bytes.
    EXPECT_EQ(ask(*channel, makePacket(T::GpioReadReq)), T::GpioPins);

    // This key leaves the head's own answer alone: the table still accepts the head, and the
    // denial comes after the image has been read. The image is kept although it was refused.
    emulator_.setAnswer(UpgradeImageAnswer, Answer::deny(2));
    EXPECT_EQ(ask(*channel, makePacket(T::FlashUpgrade, head)), T::Ack);
    channel->sendRaw(std::vector<std::uint8_t>{1, 2, 3, 4});
    EXPECT_EQ(takeAnswer(*channel).header.type, T::Deny);
    EXPECT_EQ(emulator_.receivedImage(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST_F(GatewayEmulatorTest, AStalledGatewayAnswersOnceItGoesOn) {
    auto channel = open();
    ASSERT_NE(channel, nullptr);
    // Returns once no record is in progress, so the request sent next cannot slip through before
    // the stall holds.
    ASSERT_TRUE(emulator_.setStalled(true));
    channel->sendPacket(makePacket(T::GpioReadReq));
    // Several poll periods of 20 ms, time enough for a session that ignored the stall to read the
    // request.
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(emulator_.received().empty());
    emulator_.setStalled(false);
    // The request waited unread in the connection during the stall, so it is answered now without
    // being sent again.
    EXPECT_EQ(takeAnswer(*channel).header.type, T::GpioPins);
}

TEST_F(GatewayEmulatorTest, ServesEveryConsoleAtOnceEachInASessionOfItsOwn) {
    auto first = open();
    ASSERT_NE(first, nullptr);
    auto second = open();  // greeted while the first is still connected
    ASSERT_NE(second, nullptr);
    // Numbers follow the order of acceptance, and open() returns only after the greeting, so first
    // is session 1 and second is session 2.
    ASSERT_EQ(emulator_.liveSessions(), (std::vector<SessionId>{1, 2}));

    EXPECT_EQ(ask(*first, loginRequest("admin", "secret")), T::LoginAck);
    EXPECT_EQ(ask(*second, loginRequest("dispatcher", "radio")), T::LoginAck);
    EXPECT_EQ(emulator_.loggedIn(1), "admin");
    EXPECT_EQ(emulator_.loggedIn(2), "dispatcher");

    // The gateway's state is one: an output set in one session is read in the other.
    EXPECT_EQ(ask(*first, makePacket(T::SetOutputs, wire::Word{0x4})), T::Ack);
    second->sendPacket(makePacket(T::GpioReadReq));
    const Packet pins = takeAnswer(*second);
    ASSERT_EQ(pins.header.type, T::GpioPins);
    EXPECT_EQ(wire::decodeBody<GpioPins>(pins).pins, 0x4u);

    const std::vector<ReceivedRecord> log = emulator_.receivedRecords();
    // Two logins, one SetOutputs and one read. No wait is needed because a request is logged
    // before it is answered, and all four answers have been taken.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].session, 1u);
    EXPECT_EQ(log[1].session, 2u);

    first->close();
    // The emulator learns of the console's close on its own thread, so the checks on session 1
    // have to wait for it.
    ASSERT_TRUE(emulator_.waitForDisconnect(1, 2s));
    EXPECT_EQ(emulator_.liveSessions(), std::vector<SessionId>{2});
    EXPECT_EQ(emulator_.loggedIn(1), "");
    EXPECT_TRUE(emulator_.connected());
    EXPECT_EQ(ask(*second, makePacket(T::GpioReadReq)), T::GpioPins);

    auto third = open();
    ASSERT_NE(third, nullptr);
    // The session counts once its greeting is written, which the console may read first.
    EXPECT_TRUE(emulator_.waitForSessions(3, 2s));
    // Counts sessions begun, including the one that ended: three here, although only 2 and 3 are
    // still connected.
    EXPECT_EQ(emulator_.sessions(), 3u);
    emulator_.closeSession();
    ASSERT_TRUE(emulator_.waitForDisconnect(2s));
    // With no session left to send to, the result is false rather than an empty success.
    EXPECT_FALSE(emulator_.sendNotice(makePacket(T::AsyncSquelchChanged, AsyncSquelchChanged{1})));
}

// The program's log: each request is seen once answered, so a login's result is known.
TEST_F(GatewayEmulatorTest, TheObserverSeesEachRequestOnceAnswered) {
    struct Seen {
        SessionId session;
        std::int32_t type;
        std::string loggedIn;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Seen> seen;
    // Runs on the session's thread. The emulator is asked before the test's mutex is taken, so the
    // two locks are not nested.
    emulator_.setRequestObserver([&](SessionId session, const Packet& request) {
        const std::string login = emulator_.loggedIn(session);
        std::lock_guard lock(mutex);
        seen.push_back({session, request.header.type, login});
        changed.notify_all();
    });
    auto channel = open();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(ask(*channel, loginRequest("dispatcher", "wrong")), T::Deny);
    EXPECT_EQ(ask(*channel, loginRequest("dispatcher", "radio")), T::LoginAck);
    EXPECT_EQ(ask(*channel, makePacket(T::SetPtt, SetPtt{1})), T::Ack);
    std::unique_lock lock(mutex);
    // The observer runs after the answer is written, so the last ask can return before the third
    // entry is there.
    ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen[0].type, T::LoginReq);
    EXPECT_EQ(seen[0].loggedIn, "");
    EXPECT_EQ(seen[1].type, T::LoginReq);
    EXPECT_EQ(seen[1].loggedIn, "dispatcher");
    EXPECT_EQ(seen[2].type, T::SetPtt);
    EXPECT_EQ(seen[2].session, 1u);
    lock.unlock();
    // The observer refers to locals of this test, while the emulator lives on until the fixture is
    // destroyed.
    emulator_.setRequestObserver({});
}

// Every fault aimed at one session leaves the other as it was; aimed at all, it hits both.
TEST_F(GatewayEmulatorTest, FaultsAimAtOneSessionOrAtAll) {
    struct Case {
        const char* name;
        // Gets the number of the aimed session; the faults meant for all ignore it.
        std::function<void(GatewayEmulator&, SessionId)> fault;
        bool hitsTheOther;
    };
    const Packet notice = makePacket(T::AsyncSquelchChanged, AsyncSquelchChanged{1});
    const Case cases[] = {
        {"answer of one session", [](GatewayEmulator& e, SessionId s) { e.setAnswer(s, T::GpioReadReq, Answer::deny(1)); },
         false},
        {"answer of all", [](GatewayEmulator& e, SessionId) { e.setAnswer(T::GpioReadReq, Answer::deny(1)); }, true},
        {"close one", [](GatewayEmulator& e, SessionId s) { e.closeSession(s); }, false},
        {"close all", [](GatewayEmulator& e, SessionId) { e.closeSession(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto aimed = open();
        auto other = open();
        ASSERT_NE(aimed, nullptr);
        ASSERT_NE(other, nullptr);
        // The list is oldest first, so live[0] belongs to aimed. Numbers go on from case to case
        // (1 and 2, then 3 and 4), which is why they are looked up and not written out.
        const std::vector<SessionId> live = emulator_.liveSessions();
        ASSERT_EQ(live.size(), 2u);
        c.fault(emulator_, live[0]);
        // A session hit answers otherwise or is gone; one spared answers by the table.
        EXPECT_NE(ask(*aimed, makePacket(T::GpioReadReq)), T::GpioPins);
        // Compares two truth values: after "close one" the other session still answers GpioPins,
        // so false must equal false; after "close all" both sides are true.
        EXPECT_EQ(ask(*other, makePacket(T::GpioReadReq)) != T::GpioPins, c.hitsTheOther);

        // Overrides for all would carry over into the next case, and sessions left open would
        // break its check for exactly two.
        emulator_.clearAnswers();
        emulator_.closeSession();
        ASSERT_TRUE(emulator_.waitForDisconnect(2s));
    }

    // Declared before the channels and so destroyed after them, which keeps each sink alive as
    // long as its channel.
    SquelchNotices aimedNotices;
    SquelchNotices otherNotices;
    auto aimed = open();
    auto other = open();
    ASSERT_NE(aimed, nullptr);
    ASSERT_NE(other, nullptr);
    aimed->setAsyncPacketsSink(&aimedNotices);
    other->setAsyncPacketsSink(&otherNotices);
    const std::vector<SessionId> live = emulator_.liveSessions();
    ASSERT_EQ(live.size(), 2u);
    // One notice goes to other alone and one to both, so other must see two and aimed one.
    ASSERT_TRUE(emulator_.sendNotice(live[1], notice));
    ASSERT_TRUE(emulator_.sendNotice(notice));
    EXPECT_TRUE(otherNotices.waitFor(2));
    EXPECT_TRUE(aimedNotices.waitFor(1));
    // waitFor(1) would also accept two notices. The pause gives a misdirected one time to arrive
    // before the exact count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(aimedNotices.count(), 1);
}

TEST_F(GatewayEmulatorTest, AStalledSessionLeavesTheOthersAnswering) {
    auto stalled = open();
    auto other = open();
    ASSERT_NE(stalled, nullptr);
    ASSERT_NE(other, nullptr);
    const SessionId first = emulator_.liveSessions().at(0);
    ASSERT_TRUE(emulator_.setStalled(first, true));
    stalled->sendPacket(makePacket(T::GpioReadReq));
    EXPECT_EQ(ask(*other, makePacket(T::GpioReadReq)), T::GpioPins);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(emulator_.received().size(), 1u);  // the other session's only
    ASSERT_TRUE(emulator_.setStalled(first, false));
    // The held request is read now, which brings the log to two records.
    EXPECT_EQ(takeAnswer(*stalled).header.type, T::GpioPins);

    // A stall of all holds a console that comes later too.
    ASSERT_TRUE(emulator_.setStalled(true));
    // A stall does not hold back the greeting, so open() succeeds and only the request that
    // follows is left waiting.
    auto late = open();
    ASSERT_NE(late, nullptr);
    late->sendPacket(makePacket(T::GpioReadReq));
    std::this_thread::sleep_for(100ms);
    // Still the two from before: the late console's request has not been read.
    EXPECT_EQ(emulator_.received().size(), 2u);
    emulator_.setStalled(false);
    EXPECT_EQ(takeAnswer(*late).header.type, T::GpioPins);
}

TEST(GatewayEmulatorLog, KeepsTheLastRecordsAndCountsThemAll) {
    EmulatorLimits limits;
    limits.records = 3;
    GatewayEmulator emulator(GatewayConfig{}, std::nullopt, 0, {}, limits);
    CommStreamTimeouts t;
    t.replyWait = 2s;
    auto channel = NoxVoIPCommStream::create(emulator.address(), emulator.port(), false, t);
    ASSERT_NE(channel, nullptr);
    takeAnswer(*channel);  // the greeting
    // Sends the values 1, 2, 4, 8 and 16. With a limit of three the log keeps 4, 8 and 16, so
    // entry i holds 1 shifted by i + 2.
    for (std::uint32_t line = 0; line < 5; ++line) {
        channel->sendPacket(makePacket(T::SetOutputs, wire::Word{1u << line}));
        EXPECT_EQ(takeAnswer(*channel).header.type, T::Ack);
    }
    // Counts records that were dropped as well; if it counted those kept, it would stop at three
    // and time out.
    ASSERT_TRUE(emulator.waitForReceived(5, 2s));
    const std::vector<Packet> kept = emulator.received();
    ASSERT_EQ(kept.size(), 3u);
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(wire::decodeBody<wire::Word>(kept[i]).value, 1u << (i + 2));
}

// A client that never finishes its TLS handshake holds up no other console.
TEST(GatewayEmulatorTls, ASilentHandshakeHoldsUpNoOtherConsole) {
    test::TempDir dir;
    const test::TestCertificate certificate = test::makeSelfSignedCertificate(dir.path(), "gateway");
    EmulatorTimeouts timeouts;
    timeouts.poll = 20ms;
    GatewayEmulator emulator(GatewayConfig{}, TlsIdentity{certificate.certificateFile, certificate.keyFile}, 0,
                             timeouts);
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = emulator.address();
    address.sin_port = htons(emulator.port());
    // Connects first and then sends nothing, so a handshake run on the accepting thread would keep
    // the channel below waiting.
    ASSERT_EQ(::connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    TrustStore trust;
    // The certificate is self-signed, so the client is told to accept it by its fingerprint for
    // this address and port.
    trust.pin(emulator.address(), emulator.port(), test::fingerprintOfDer(certificate.der));
    CommStreamTimeouts t;
    t.replyWait = 2s;
    auto channel = NoxVoIPCommStream::create(emulator.address(), emulator.port(), true, t, trust);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(takeAnswer(*channel).header.type, T::ProtocolInfo);
    // The silent connection is not listed while its handshake is unfinished.
    EXPECT_EQ(emulator.liveSessions().size(), 1u);
    ::close(silent);
}

TEST_F(GatewayEmulatorTest, StopIsBoundedWithAConsoleConnected) {
    auto channel = open();
    ASSERT_NE(channel, nullptr);
    // The delay is far longer than the two seconds allowed below, so stop() passes only if it cuts
    // the wait short.
    emulator_.setAnswer(T::GpioReadReq, Answer::standard().delayed(30s));
    channel->sendPacket(makePacket(T::GpioReadReq));
    // Once the request is logged the session has read it and still owes the delayed answer, which
    // is the state stop() has to end.
    ASSERT_TRUE(emulator_.waitForReceived(1, 2s));
    const auto start = std::chrono::steady_clock::now();
    emulator_.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(emulator_.connected());
}

}  // namespace
}  // namespace nox::gateway
