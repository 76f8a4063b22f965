/*
 * Drives an RTP session over loopback with plain UDP sockets in the parts of the gateway and of
 * strangers. Datagrams built here go in at the session's port and are read back as packages
 * through getData; what putData sends is received and parsed at the gateway's socket. Since the
 * session receives in the background, the tests wait on its packet or byte count, and often send a
 * last, recognisable packet: one socket keeps the order, so once that packet is in, everything
 * before it has been handled. The packet count covers just the source that is served next, which
 * many of the expected numbers depend on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "RtpTestPeer.h"
#include "nox/RtpVoIPSession.h"

namespace {

using nox::RtpVoIPSession;
using nox::VoIPDataType;
using nox::VoIPPackagePtr;
using nox::test::buildRtp;
using nox::test::ipv4;
using nox::test::parseRtp;
using nox::test::RtpFields;
using nox::test::UdpPeer;
using nox::test::waitFor;

// A run of rising byte values that wraps at 256: bytes(160, 200) goes from 200 to 255 and on from
// 0 to 103. Shifted or mixed-up payloads therefore compare unequal.
std::vector<std::uint8_t> bytes(std::size_t count, std::uint8_t first) {
    std::vector<std::uint8_t> result(count);
    for (std::size_t i = 0; i < count; ++i) result[i] = static_cast<std::uint8_t>(first + i);
    return result;
}

// The largest payload a UDP datagram over IPv4 can carry after the RTP header.
constexpr std::size_t kLargestPayload = 65507 - 12;

// Timestamps advance by 160 per sequence number, one A-law packet's worth of samples; the tests
// tell packets apart by sequence number.
RtpFields packet(std::uint32_t ssrc, std::uint16_t sequenceNumber, std::vector<std::uint8_t> payload) {
    RtpFields fields;
    fields.ssrc = ssrc;
    fields.sequenceNumber = sequenceNumber;
    fields.timestamp = 160u * sequenceNumber;
    fields.payload = std::move(payload);
    return fields;
}

// Starts `session` for `type` on loopback, sending to and taking from `gateway`.
void startOnLoopback(RtpVoIPSession& session, VoIPDataType::DataType type, const UdpPeer& gateway) {
    ASSERT_TRUE(gateway.isBound());
    session.setDataType(VoIPDataType(type));
    // The order matters: without a payload type the session does not start. The destination is
    // needed for receiving too, since packets are taken only from an address that was added as
    // one.
    session.startRunning();
    ASSERT_TRUE(session.isRunning());
    ASSERT_NE(session.getLocalPort(), 0);
    ASSERT_TRUE(session.addDestination(ipv4("127.0.0.1"), gateway.port()));
}

// A running A-law session on loopback whose destination is `gateway`.
class RtpSessionOnLoopback : public testing::Test {
protected:
    static constexpr std::size_t kPacketSize = 160;  // one A-law packet

    void SetUp() override { startOnLoopback(session, VoIPDataType::Alaw, gateway); }

    void sendFromGateway(const RtpFields& fields) {
        gateway.sendTo(buildRtp(fields), static_cast<std::uint16_t>(session.getLocalPort()));
    }

    // Waits for exactly this count, and the count is that of the first source with data, not of
    // the whole session. Packets waiting from other sources do not show in it.
    bool waitForCount(int count) {
        return waitFor([&] { return session.getPacketsCount() == count; });
    }

    // getData hands over ownership, so the package goes straight into an owning pointer; null
    // means that nothing is waiting.
    VoIPPackagePtr take() { return VoIPPackagePtr(session.getData(0)); }

    // A missing or unreadable packet is recorded as a failure and default fields are returned, so
    // the calling test runs on to its own checks.
    RtpFields receiveAtGateway() {
        auto datagram = gateway.receive();
        EXPECT_TRUE(datagram.has_value()) << "no packet reached the gateway";
        if (!datagram) return {};
        auto fields = parseRtp(*datagram);
        EXPECT_TRUE(fields.has_value()) << "not a plain RTP packet";
        return fields.value_or(RtpFields{});
    }

    // Declared before the session and so destroyed after it: the gateway's socket is there for as
    // long as the session may send.
    UdpPeer gateway;
    RtpVoIPSession session{ipv4("127.0.0.1"), 0};
};

// The timestamp step is 20 whatever the payload's length, be it 160, 33, 20 or 0 bytes, and
// whatever timestamp the caller passes. An empty payload is sent as a packet too and uses up a
// sequence number.
TEST_F(RtpSessionOnLoopback, EveryPacketCarriesPayloadType127AClearMarkerAndTimestampsTwentyApart) {
    const std::vector<std::vector<std::uint8_t>> payloads = {
        bytes(160, 1), bytes(33, 7), bytes(20, 9), {}, bytes(160, 200)};
    // Changes by a factor of three per call (12345, 37035, ...), so a session that passed it on
    // would miss the steady step of 20.
    unsigned int ignoredTimestamp = 12345;
    for (const auto& payload : payloads) {
        session.putData(ignoredTimestamp, payload.data(), static_cast<int>(payload.size()));
        ignoredTimestamp *= 3;
    }
    std::vector<RtpFields> sent;
    for (std::size_t i = 0; i < payloads.size(); ++i) sent.push_back(receiveAtGateway());
    ASSERT_EQ(sent.size(), payloads.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].version, 2);
        EXPECT_EQ(sent[i].payloadType, 127);
        EXPECT_FALSE(sent[i].marker);
        EXPECT_EQ(sent[i].payload, payloads[i]);
        EXPECT_EQ(sent[i].ssrc, sent[0].ssrc);
        if (i == 0) continue;
        // The cast keeps the difference right across a wrap of the counter: from 0xFFFFFFFA to 14
        // is still 20. The 16-bit cast below does the same for sequence numbers.
        EXPECT_EQ(static_cast<std::uint32_t>(sent[i].timestamp - sent[i - 1].timestamp), 20u);
        EXPECT_EQ(static_cast<std::uint16_t>(sent[i].sequenceNumber - sent[i - 1].sequenceNumber), 1);
    }
}

// A negative length and a null payload with a length are refused before a sequence number is used,
// so the next good packet follows the first directly. A receiver would otherwise read the gap as a
// lost packet.
TEST_F(RtpSessionOnLoopback, PacketsThatCannotBeSentConsumeNothing) {
    const auto payload = bytes(20, 1);
    session.putData(0, payload.data(), 20);
    const RtpFields first = receiveAtGateway();
    session.putData(0, payload.data(), -1);
    session.putData(0, nullptr, 20);
    session.putData(0, payload.data(), 20);
    const RtpFields next = receiveAtGateway();
    EXPECT_EQ(static_cast<std::uint16_t>(next.sequenceNumber - first.sequenceNumber), 1);
}

// Unlike a refused packet, a valid one sent while there is no destination still counts: the second
// takes a sequence number that nobody sees, so the third is 2 after the first.
TEST_F(RtpSessionOnLoopback, ARemovedDestinationIsNoLongerSentTo) {
    const auto payload = bytes(20, 1);
    const std::uint16_t port = gateway.port();
    session.putData(0, payload.data(), 20);
    const RtpFields first = receiveAtGateway();
    ASSERT_TRUE(session.remDestination(ipv4("127.0.0.1"), port));
    session.putData(0, payload.data(), 20);  // to nobody
    ASSERT_TRUE(session.addDestination(ipv4("127.0.0.1"), port));
    session.putData(0, payload.data(), 20);
    const RtpFields third = receiveAtGateway();
    EXPECT_EQ(static_cast<std::uint16_t>(third.sequenceNumber - first.sequenceNumber), 2);
}

// A doubled destination would get every packet twice. Ports outside 1 to 65535 are refused for
// adding and for removing alike.
TEST_F(RtpSessionOnLoopback, DestinationsAreCheckedAndNotDoubled) {
    const in_addr loopback = ipv4("127.0.0.1");
    EXPECT_FALSE(session.addDestination(loopback, gateway.port())) << "the same destination twice";
    EXPECT_FALSE(session.remDestination(loopback, gateway.port() + 1)) << "a destination never added";
    for (int port : {0, -1, 65536}) {
        EXPECT_FALSE(session.addDestination(loopback, port)) << port;
        EXPECT_FALSE(session.remDestination(loopback, port)) << port;
    }
}

TEST_F(RtpSessionOnLoopback, HandsOutAPacketOfTheGatewayAsAPackage) {
    EXPECT_EQ(session.getData(0), nullptr) << "nothing has come yet";
    // 65535 is the highest sequence number and must not come out as -1, the number that a package
    // without data reports.
    sendFromGateway(packet(0x1234, 65535, bytes(160, 3)));
    ASSERT_TRUE(waitForCount(1));
    VoIPPackagePtr package = take();
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->getSeqNum(), 65535);
    ASSERT_EQ(package->getDataCount(), 160u);
    EXPECT_EQ(std::vector<std::uint8_t>(package->getData(), package->getData() + 160), bytes(160, 3));
    EXPECT_EQ(session.getPacketsCount(), 0);
    EXPECT_EQ(session.getData(0), nullptr) << "one packet, taken once";
}

// The notice is bound to the address given with it: it is called with that address, and it can be
// stopped only with the same one. The test covers a stranger's packet, a stop by another reader
// and a stop by the right one.
TEST_F(RtpSessionOnLoopback, TellsItsReaderOfEachArrivalFromTheGatewayOnly) {
    struct Heard {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
        // A static function, because the session takes a plain function and a pointer to hand back
        // to it. The count is guarded by the mutex, as the notice comes from the session's side
        // while the test waits on its own thread.
        static void notice(void* self) {
            auto* heard = static_cast<Heard*>(self);
            {
                std::lock_guard lock(heard->mutex);
                ++heard->count;
            }
            heard->changed.notify_all();
        }
        // Returns the count as it stands, whether the target was reached or the five seconds ran
        // out. With 0 it returns at once and simply reads the count.
        int waitFor(int count) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(5), [&] { return this->count >= count; });
            return this->count;
        }
    } heard, other;
    session.setArrivalNotice(&Heard::notice, &heard);
    UdpPeer stranger("127.0.0.2");
    ASSERT_TRUE(stranger.isBound());
    // Sent before the gateway's packet on the same socket, so it has been dealt with once the
    // gateway's is in. A queue count of 1 then shows that it was not taken.
    stranger.sendTo(buildRtp(packet(0x1234, 1, bytes(160, 0xEE))), static_cast<std::uint16_t>(session.getLocalPort()));
    sendFromGateway(packet(0x1234, 2, bytes(160, 1)));
    ASSERT_GE(heard.waitFor(1), 1);
    ASSERT_TRUE(waitForCount(1)) << "the stranger's packet is not one";
    // A reader that is not the current one cannot stop the current one's notices.
    session.setArrivalNotice(nullptr, &other);
    sendFromGateway(packet(0x1234, 3, bytes(160, 2)));
    EXPECT_GE(heard.waitFor(2), 2);
    session.setArrivalNotice(nullptr, &heard);
    // Read after the notice was stopped, as the value that the last packet must leave unchanged.
    const int before = heard.waitFor(0);
    sendFromGateway(packet(0x1234, 4, bytes(160, 3)));
    // None of the gateway's packets has been taken, so the third arrival makes the count 3 and
    // proves that the packet was received without a notice.
    ASSERT_TRUE(waitForCount(3));
    EXPECT_EQ(heard.waitFor(0), before) << "a stopped notice is never called again";
}

// A packet without audio is still queued and counted, but its package has a null data pointer, a
// count of 0 and sequence number -1 instead of the 77 that was sent.
TEST_F(RtpSessionOnLoopback, AnEmptyPayloadYieldsAnEmptyPackage) {
    sendFromGateway(packet(0x1234, 77, {}));
    ASSERT_TRUE(waitForCount(1));
    VoIPPackagePtr package = take();
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->getData(), nullptr);
    EXPECT_EQ(package->getDataCount(), 0u);
    EXPECT_EQ(package->getSeqNum(), -1);
}

// Sources are served in the order in which they were first seen: while the first has packets,
// getData and the count leave the second alone. Running empty does not cost a source its place.
TEST_F(RtpSessionOnLoopback, ServesOnlyTheFirstSourceWithData) {
    constexpr std::uint32_t first = 0xAAAA0001, second = 0xBBBB0002;
    sendFromGateway(packet(first, 10, bytes(20, 0)));
    ASSERT_TRUE(waitForCount(1));
    // One socket keeps the order: when the first source holds 3, the second's 2 are in.
    sendFromGateway(packet(second, 500, bytes(20, 0)));
    sendFromGateway(packet(second, 501, bytes(20, 0)));
    sendFromGateway(packet(first, 11, bytes(20, 0)));
    sendFromGateway(packet(first, 12, bytes(20, 0)));
    ASSERT_TRUE(waitForCount(3));

    for (int sequence : {10, 11, 12}) {
        // The count falls with the packages taken: 3 before sequence 10, 2 before 11 and 1 before
        // 12.
        EXPECT_EQ(session.getPacketsCount(), 13 - sequence);
        VoIPPackagePtr package = take();
        ASSERT_NE(package, nullptr);
        EXPECT_EQ(package->getSeqNum(), sequence);
    }
    EXPECT_EQ(session.getPacketsCount(), 2) << "the second source's packets waited";

    // The source seen first is served first again as soon as it has data.
    sendFromGateway(packet(first, 13, bytes(20, 0)));
    // The count goes from 2 to 1 although a packet has come in: it now tells of the first source
    // again, which holds just this one.
    ASSERT_TRUE(waitForCount(1));
    EXPECT_EQ(take()->getSeqNum(), 13);
    EXPECT_EQ(take()->getSeqNum(), 500);
    EXPECT_EQ(take()->getSeqNum(), 501);
}

TEST_F(RtpSessionOnLoopback, FlushDropsOnlyTheFirstSourceWithData) {
    sendFromGateway(packet(1, 1, bytes(20, 0)));
    sendFromGateway(packet(1, 2, bytes(20, 0)));
    sendFromGateway(packet(2, 7, bytes(20, 0)));
    // Sent last, so a count of 3 for source 1 means that source 2's packet is in as well and is
    // there to survive the flush.
    sendFromGateway(packet(1, 3, bytes(20, 0)));
    ASSERT_TRUE(waitForCount(3));
    session.flushData();
    EXPECT_EQ(session.getPacketsCount(), 1);
    EXPECT_EQ(take()->getSeqNum(), 7);
}

TEST_F(RtpSessionOnLoopback, AFullQueueDropsItsOldestPackets) {
    constexpr std::uint32_t marker = 1, flooder = 2;
    // Five more than a queue holds, so sequence numbers 0 to 4 should be the ones dropped.
    constexpr int sent = static_cast<int>(RtpVoIPSession::kMaxQueuedPackets) + 5;
    // The marker source comes first, so its second packet shows when the flood is in.
    sendFromGateway(packet(marker, 0, bytes(20, 0)));
    ASSERT_TRUE(waitForCount(1));
    // Packets of the payload type's own size: the byte bound takes a full queue of them.
    for (int i = 0; i < sent; ++i)
        sendFromGateway(packet(flooder, static_cast<std::uint16_t>(i), bytes(kPacketSize, 0)));
    sendFromGateway(packet(marker, 1, bytes(20, 0)));
    ASSERT_TRUE(waitForCount(2));
    // Empties the marker source, so that the count and getData turn to the flooding source.
    take();
    take();

    EXPECT_EQ(session.getPacketsCount(), static_cast<int>(RtpVoIPSession::kMaxQueuedPackets));
    // The first number left is sent minus the queue's capacity, which is 5, and the rest must
    // follow without a gap.
    for (int expected = sent - static_cast<int>(RtpVoIPSession::kMaxQueuedPackets); expected < sent;
         ++expected) {
        VoIPPackagePtr package = take();
        ASSERT_NE(package, nullptr);
        ASSERT_EQ(package->getSeqNum(), expected);
    }
    EXPECT_EQ(session.getData(0), nullptr);
}

// The limit goes with the payload type. With four packets, A-law takes up to 640 bytes, Gsm 132
// and Speex 80, and one byte more is dropped whole, not cut short.
TEST(RtpSessionPayloads, APayloadLongerThanFourPacketsOfItsTypeIsDroppedUnread) {
    const struct {
        VoIPDataType::DataType type;
        std::size_t packetSize;
    } cases[] = {{VoIPDataType::Alaw, 160}, {VoIPDataType::Gsm, 33}, {VoIPDataType::Speex, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packetSize);
        // A fresh gateway and session per type, so nothing queued under one type is counted under
        // the next.
        UdpPeer gateway;
        RtpVoIPSession session(ipv4("127.0.0.1"), 0);
        startOnLoopback(session, c.type, gateway);
        const std::size_t longest = RtpVoIPSession::kMaxPayloadPackets * c.packetSize;
        // Covers an ordinary packet, the longest one allowed, one byte too many and the largest
        // datagram there can be. The ordinary one at the end shows that the session still receives
        // after the drops.
        const struct {
            std::size_t size;
            bool kept;
        } payloads[] = {{c.packetSize, true}, {longest, true}, {longest + 1, false}, {kLargestPayload, false},
                        {c.packetSize, true}};
        std::vector<std::size_t> keptSizes;
        for (std::size_t i = 0; i < std::size(payloads); ++i) {
            gateway.sendTo(buildRtp(packet(1, static_cast<std::uint16_t>(i), bytes(payloads[i].size, 1))),
                           static_cast<std::uint16_t>(session.getLocalPort()));
            if (payloads[i].kept) keptSizes.push_back(payloads[i].size);
        }
        // The last payload is kept, so once it is in, all of them have been dealt with.
        ASSERT_TRUE(waitFor([&] { return session.getPacketsCount() == static_cast<int>(keptSizes.size()); }));
        std::vector<std::size_t> served;
        while (VoIPPackagePtr package{session.getData(0)}) served.push_back(package->getDataCount());
        // Comparing sizes in order shows both that the right payloads were dropped and that the
        // kept ones arrived whole.
        EXPECT_EQ(served, keptSizes);
    }
}

// Fills the queue of every source past its limit in bytes and checks that the oldest packets give
// way. The limit holds per source, so a full queue takes no room from the others.
TEST_F(RtpSessionOnLoopback, EverySourceKeepsAtMostItsByteBound) {
    // The longest payload that is taken: four packets, so a queue holds a quarter
    // of its packet count.
    const std::size_t longest = RtpVoIPSession::kMaxPayloadPackets * kPacketSize;
    // As many bytes as a full queue of ordinary packets. Divided by payloads four times as long,
    // it leaves room for a quarter of the packet count.
    const std::size_t bound = RtpVoIPSession::kMaxQueuedPackets * kPacketSize;
    const std::size_t fits = bound / longest;
    const auto sources = static_cast<std::uint32_t>(RtpVoIPSession::kMaxSources);
    // Has to be more than fits, or the queues would not overflow and no packet would be dropped.
    constexpr int perSource = 40;
    for (std::uint32_t ssrc = 1; ssrc <= sources; ++ssrc) {
        for (int i = 0; i < perSource; ++i)
            sendFromGateway(packet(ssrc, static_cast<std::uint16_t>(i), bytes(longest, static_cast<std::uint8_t>(i))));
        // getQueuedBytes adds up all sources, unlike the packet count, so it grows by one full
        // bound per source.
        ASSERT_TRUE(waitFor([&] { return session.getQueuedBytes() == ssrc * bound; })) << session.getQueuedBytes();
    }
    EXPECT_EQ(session.getPacketsCount(), static_cast<int>(fits));
    // With the newest kept, the numbers run from 40 - fits up to 39.
    for (int expected = perSource - static_cast<int>(fits); expected < perSource; ++expected) {
        VoIPPackagePtr package = take();
        ASSERT_NE(package, nullptr);
        ASSERT_EQ(package->getSeqNum(), expected) << "the newest packets are kept";
        ASSERT_EQ(package->getDataCount(), longest);
        // The payload's first byte is its sequence number, so this shows that number and data
        // still belong together after the drops.
        EXPECT_EQ(package->getData()[0], static_cast<std::uint8_t>(expected));
    }
    EXPECT_EQ(session.getQueuedBytes(), (sources - 1) * bound);
    // The first source was emptied by the loop above, so the flush falls on the second and one
    // more bound is gone.
    session.flushData();
    EXPECT_EQ(session.getQueuedBytes(), (sources - 2) * bound);
}

// Sends oversized datagrams under as many sources as the session keeps, with a real stream in
// between. Neither the queues nor the process's memory may grow, and not one packet of the stream
// may be lost or altered.
TEST_F(RtpSessionOnLoopback, AFloodOfTheLargestDatagramsHoldsNoMemoryAndLeavesTheStreamWhole) {
    const auto port = static_cast<std::uint16_t>(session.getLocalPort());
    const auto sources = static_cast<std::uint32_t>(RtpVoIPSession::kMaxSources);
    constexpr std::uint32_t stream = 0x600D;
    const int rounds = static_cast<int>(RtpVoIPSession::kMaxQueuedPackets);
    // One datagram, its source and sequence number rewritten in place: the test
    // itself allocates little that could hide in the memory it measures.
    std::vector<std::uint8_t> largest = buildRtp(packet(0, 0, bytes(kLargestPayload, 0xEE)));
    // In an RTP header the sequence number is at bytes 2 and 3 and the source at bytes 8 to 11,
    // high byte first. The shifts for the source are 24, 16, 8 and 0.
    const auto rewrite = [&largest](std::uint32_t ssrc, std::uint16_t sequence) {
        largest[2] = static_cast<std::uint8_t>(sequence >> 8);
        largest[3] = static_cast<std::uint8_t>(sequence);
        for (int i = 0; i < 4; ++i) largest[8 + i] = static_cast<std::uint8_t>(ssrc >> (24 - 8 * i));
    };
    const long dropsBefore = nox::test::udpSocketCounters(port).drops;
    // Measured after the large datagram was built, so the test's own copy is not counted as
    // growth.
    const long residentBefore = nox::test::residentBytes();
    std::uint16_t streamSequence = 0;
    for (int round = 0; round < rounds; ++round) {
        for (std::uint32_t ssrc = 1; ssrc <= sources; ++ssrc, ++streamSequence) {
            rewrite(ssrc, static_cast<std::uint16_t>(round));
            gateway.sendTo(largest, port);
            // The stream's packet after each datagram of the flood: once it is in, the
            // datagram before it has been dealt with, and the socket never holds more
            // than the two (it would drop part of the flood).
            const auto payload = bytes(kPacketSize, static_cast<std::uint8_t>(streamSequence));
            sendFromGateway(packet(stream, streamSequence, payload));
            ASSERT_TRUE(waitForCount(1));
            ASSERT_EQ(session.getQueuedBytes(), kPacketSize) << "only the stream's packet is held";
            VoIPPackagePtr package = take();
            ASSERT_EQ(package->getSeqNum(), streamSequence);
            ASSERT_EQ(std::vector<std::uint8_t>(package->getData(), package->getData() + package->getDataCount()),
                      payload);
        }
    }
    // Without this the memory check could pass for the wrong reason: datagrams dropped by the
    // kernel never reach the session.
    ASSERT_EQ(nox::test::udpSocketCounters(port).drops, dropsBefore) << "the socket dropped part of the flood";
    // Kept, the flood would have been kMaxSources × kMaxQueuedPackets × 64 KiB (52 MB).
    EXPECT_LT(nox::test::residentBytes() - residentBefore, 8L << 20);
    EXPECT_EQ(session.getQueuedBytes(), 0u);
}

// A source that still holds packets keeps its slot, so a newcomer is turned away while every slot
// is in use. Once a source has been read empty, its slot can be given to a new one.
TEST_F(RtpSessionOnLoopback, SourcesAreBoundedAndAnIdleOneMakesRoom) {
    const std::uint32_t sources = static_cast<std::uint32_t>(RtpVoIPSession::kMaxSources);
    // Every slot holds a packet, so a further source finds no room and is dropped.
    for (std::uint32_t ssrc = 1; ssrc <= sources; ++ssrc) sendFromGateway(packet(ssrc, 0, bytes(20, 0)));
    sendFromGateway(packet(sources + 1, 99, bytes(20, 0)));
    // The first source's second packet comes after the others on the same socket.
    sendFromGateway(packet(1, 1, bytes(20, 0)));
    // The count of 2 belongs to the first source. Its second packet was sent last, so by now the
    // extra source has been dealt with too.
    ASSERT_TRUE(waitForCount(2));
    take();
    take();  // the first source is idle now
    std::vector<int> served;
    while (VoIPPackagePtr package = take()) served.push_back(package->getSeqNum());
    // The other sources sent one packet each, with sequence number 0; a 99 among them would be the
    // extra source's.
    EXPECT_EQ(served, std::vector<int>(sources - 1, 0)) << "the extra source was dropped";

    // With idle sources about, a new one replaces the oldest of them.
    sendFromGateway(packet(sources + 2, 42, bytes(20, 0)));
    ASSERT_TRUE(waitForCount(1));
    EXPECT_EQ(take()->getSeqNum(), 42);
}

TEST_F(RtpSessionOnLoopback, IgnoresPacketsFromAStranger) {
    UdpPeer stranger("127.0.0.2");
    ASSERT_TRUE(stranger.isBound());
    const auto port = static_cast<std::uint16_t>(session.getLocalPort());
    // The stranger even claims the gateway's own source and sends first.
    stranger.sendTo(buildRtp(packet(0x1234, 1, bytes(20, 0xEE))), port);
    stranger.sendTo(buildRtp(packet(0x9999, 2, bytes(20, 0xEE))), port);
    sendFromGateway(packet(0x1234, 3, bytes(20, 0)));
    // The stranger's two packets were sent first, so a count of 1 means that they were refused and
    // are not merely late.
    ASSERT_TRUE(waitForCount(1));
    EXPECT_EQ(take()->getSeqNum(), 3);
    EXPECT_EQ(session.getData(0), nullptr);

    // The gateway's address is trusted, whatever port it sends from.
    UdpPeer gatewayOtherPort("127.0.0.1");
    gatewayOtherPort.sendTo(buildRtp(packet(0x1234, 4, bytes(20, 0))), port);
    ASSERT_TRUE(waitForCount(1));
    EXPECT_EQ(take()->getSeqNum(), 4);
}

// Until a destination is added no sender is known, so packets are read from the socket and
// dropped. This uses a session of its own, because the fixture's already has the gateway as
// destination.
TEST_F(RtpSessionOnLoopback, NothingIsTakenBeforeADestinationIsKnown) {
    RtpVoIPSession lonely(ipv4("127.0.0.1"), 0);
    lonely.setDataType(VoIPDataType(VoIPDataType::Gsm));
    lonely.startRunning();
    ASSERT_TRUE(lonely.isRunning());
    const auto port = static_cast<std::uint16_t>(lonely.getLocalPort());
    gateway.sendTo(buildRtp(packet(5, 1, bytes(33, 0))), port);
    // Once the datagram after it has been read, the packet has been dealt with.
    gateway.sendTo({0}, port);
    ASSERT_TRUE(waitFor([&] { return nox::test::udpReceiveQueueBytes(port) == 0; }));
    EXPECT_EQ(lonely.getPacketsCount(), 0);
    ASSERT_TRUE(lonely.addDestination(ipv4("127.0.0.1"), gateway.port()));
    gateway.sendTo(buildRtp(packet(5, 2, bytes(33, 0))), port);
    ASSERT_TRUE(waitFor([&] { return lonely.getPacketsCount() == 1; }));
    // The packet sent before the destination was added does not turn up later: number 2 is the
    // first one served.
    EXPECT_EQ(VoIPPackagePtr(lonely.getData(0))->getSeqNum(), 2);
}

TEST_F(RtpSessionOnLoopback, DatagramsThatAreNotRtpAreDropped) {
    const RtpFields rtcpLike = [] {
        RtpFields f = packet(1, 0, bytes(16, 0));
        // The marker is the top bit of the byte that also holds the payload type, so 128 + 73
        // gives 201, the value that an RTCP receiver report has in that place.
        f.marker = true;
        f.payloadType = 201 - 128;  // a receiver report read as RTP
        return f;
    }();
    const RtpFields version1 = [] {
        RtpFields f = packet(1, 0, bytes(20, 0));
        f.version = 1;
        return f;
    }();
    // In a padded RTP packet the last byte tells how much of the end is padding. Here it says 200,
    // more than the 12 header bytes and 4 payload bytes together.
    std::vector<std::uint8_t> padded = buildRtp(packet(1, 0, {1, 2, 3, 200}));
    padded[0] |= 0x20;  // padding of 200 bytes in a 16-byte datagram
    // The 11 bytes of 0x80 start with the right version but are one short of the 12-byte RTP
    // header, so length has to be checked before the fields are read.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {}, bytes(11, 0x80), buildRtp(rtcpLike), buildRtp(version1), padded};
    for (const auto& datagram : bad)
        gateway.sendTo(datagram, static_cast<std::uint16_t>(session.getLocalPort()));
    // The last packet is a good one of the same source 1 that most of the bad ones claim. Its
    // arrival as the sole packet shows that none of them was queued.
    sendFromGateway(packet(1, 9, bytes(20, 0)));
    ASSERT_TRUE(waitForCount(1));
    EXPECT_EQ(take()->getSeqNum(), 9);
    EXPECT_EQ(session.getData(0), nullptr);
}

// The session binds two ports, RTP and the one above it, and must read the upper one even though
// nothing is handed out from there. Its receive queue going down to zero shows the reading.
TEST_F(RtpSessionOnLoopback, HoldsThePortAboveForRtcpAndDrainsIt) {
    const auto rtcpPort = static_cast<std::uint16_t>(session.getLocalPort() + 1);
    EXPECT_FALSE(UdpPeer("127.0.0.1", rtcpPort).isBound()) << "the RTCP port is the session's";
    for (int i = 0; i < 50; ++i) gateway.sendTo(bytes(1200, 0x80), rtcpPort);
    EXPECT_TRUE(waitFor([&] { return nox::test::udpReceiveQueueBytes(rtcpPort) == 0; }))
        << "RTCP left waiting in the socket";
    sendFromGateway(packet(1, 9, bytes(20, 0)));
    ASSERT_TRUE(waitForCount(1));
    EXPECT_EQ(take()->getSeqNum(), 9);
}

// Both timestamp getters stay at 0 even after a packet was sent, so callers cannot use them to
// follow the stream. The clock rate comes from the payload type.
TEST_F(RtpSessionOnLoopback, TimestampsReadZeroAndTheClockRateIsThePayloads) {
    const auto payload = bytes(160, 0);
    session.putData(0, payload.data(), 160);
    receiveAtGateway();
    EXPECT_EQ(session.getFirstTimestamp(), 0u);
    EXPECT_EQ(session.getCurrentTimestamp(), 0u);
    EXPECT_EQ(session.getClockRate(), 8000);
}

// Sending, taking, flushing and receiving go on at once from different threads. Nothing here
// returns early: the reader stops only when done is set, and leaving before that would have its
// jthread wait for it without end.
TEST_F(RtpSessionOnLoopback, ReadersWritersAndTheReceiverRunTogether) {
    constexpr int count = 100;  // all of them fit the gateway's socket buffer
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::jthread writer([&] {
        const auto payload = bytes(160, 0);
        for (int i = 0; i < count; ++i) session.putData(0, payload.data(), 160);
    });
    std::jthread reader([&] {
        while (!done) {
            if (VoIPPackagePtr package{session.getData(0)}) ++taken;
            // Makes flushes happen in the middle of the traffic, when the reader falls behind.
            // Flushed packets are not counted as taken.
            if (session.getPacketsCount() > 50) session.flushData();
        }
    });
    for (int i = 0; i < count; ++i) sendFromGateway(packet(7, static_cast<std::uint16_t>(i), bytes(160, 0)));
    // The writer has finished before the gateway is read, so its packets are already sent and the
    // loop just empties the socket.
    writer.join();
    int received = 0;
    while (received < count && gateway.receive()) ++received;
    done = true;
    reader.join();
    EXPECT_EQ(received, count);
    // An upper bound is all that can be checked, since packets may also be flushed or still be
    // queued. More than 100 would mean that one was handed out twice.
    EXPECT_LE(taken.load(), count);
}

// Before it runs, a session accepts its settings and a destination, while sending, reading and
// flushing do nothing. Without a payload type the clock rate is -1, and a start leaves it stopped
// with local port 0.
TEST(RtpSessionLifecycle, ASessionThatIsNotRunningHasNothing) {
    UdpPeer gateway;
    RtpVoIPSession session(ipv4("127.0.0.1"), 0);
    EXPECT_FALSE(session.getDataType().isDefined());
    EXPECT_EQ(session.getClockRate(), -1);
    session.startRunning();
    EXPECT_FALSE(session.isRunning()) << "no payload type, no clock";
    EXPECT_EQ(session.getLocalPort(), 0);

    session.setDataType(VoIPDataType(VoIPDataType::Speex));
    EXPECT_EQ(session.getDataType().getDataType(), VoIPDataType::Speex);
    EXPECT_TRUE(session.addDestination(ipv4("127.0.0.1"), gateway.port()));
    const auto payload = bytes(20, 0);
    session.putData(0, payload.data(), 20);
    EXPECT_EQ(session.getData(0), nullptr);
    EXPECT_EQ(session.getPacketsCount(), 0);
    session.flushData();
    // Nothing is expected, so this wait always runs its full length and is kept short.
    EXPECT_FALSE(gateway.receive(std::chrono::milliseconds(50))) << "sent while not running";
}

// The session needs both ports of its pair, so it must stay stopped if either the RTP port or the
// one above it is held by someone else.
TEST(RtpSessionLifecycle, APortInUseLeavesTheSessionStopped) {
    struct Case {
        const char* name;
        int portAbove;  // which of the pair the other socket holds
    };
    for (const Case& c : {Case{"rtp", 0}, Case{"rtcp", 1}}) {
        SCOPED_TRACE(c.name);
        // A free pair, learnt from a session that then lets it go.
        int port;
        {
            // The probe's scope ends before the holder binds, which frees the pair again; a probe
            // still alive would hold both ports itself.
            RtpVoIPSession probe(ipv4("127.0.0.1"), 0);
            probe.setDataType(VoIPDataType(VoIPDataType::Alaw));
            probe.startRunning();
            ASSERT_TRUE(probe.isRunning());
            port = probe.getLocalPort();
        }
        UdpPeer holder("127.0.0.1", static_cast<std::uint16_t>(port + c.portAbove));
        ASSERT_TRUE(holder.isBound());
        RtpVoIPSession session(ipv4("127.0.0.1"), port);
        session.setDataType(VoIPDataType(VoIPDataType::Alaw));
        session.startRunning();
        EXPECT_FALSE(session.isRunning());
    }
}

// A second start while running changes nothing. With port 0 a real restart could choose another
// port, and the gateway would go on sending to the old one.
TEST(RtpSessionLifecycle, StartingTwiceKeepsTheFirstPorts) {
    RtpVoIPSession session(ipv4("127.0.0.1"), 0);
    session.setDataType(VoIPDataType(VoIPDataType::Alaw));
    session.startRunning();
    ASSERT_TRUE(session.isRunning());
    const int port = session.getLocalPort();
    session.startRunning();
    EXPECT_TRUE(session.isRunning());
    EXPECT_EQ(session.getLocalPort(), port);
}

}  // namespace
