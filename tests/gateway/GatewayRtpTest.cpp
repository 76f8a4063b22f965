// The emulator's RTP side: what it records, and the tone it streams.
#include "GatewayRtp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cmath>

#include "AlawExpander.h"

namespace nox::gateway {
namespace {

using namespace std::chrono_literals;

/// A console's UDP socket on 127.0.0.1.
class ConsoleSocket {
public:
    // The port stays zero from the value initialisation, so the system picks a free one at bind
    // and the emulator learns it from the packets that arrive.
    ConsoleSocket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }
    ~ConsoleSocket() { ::close(fd_); }

    void sendTo(std::uint16_t port, const std::vector<std::uint8_t>& datagram) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    // Waits at most 2000 ms for one datagram. A timeout, an error and an empty datagram all give
    // an empty vector, so a silent sender shows up as a failed size check and not as a hanging
    // test.
    std::vector<std::uint8_t> receive() const {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 2000) <= 0) return {};
        std::array<std::uint8_t, 2048> buffer{};
        const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
        return got > 0 ? std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got) : std::vector<std::uint8_t>{};
    }

private:
    int fd_ = -1;
};

TEST(GatewayRtpTest, RecordsWellFormedPacketsWithTheirFields) {
    GatewayRtp rtp;
    ConsoleSocket console;
    std::vector<std::uint8_t> packet{0x80, 127, 0x01, 0x02, 0, 0, 0, 20, 0xAA, 0xBB, 0xCC, 0xDD, 0x12, 0x34};
    // Sent ahead of the good packet from the same socket, so had it been recorded, the count of
    // one and the field checks below would fail.
    console.sendTo(rtp.port(), {0x40, 0x00, 0x00});  // not RTP: too short, version 1
    console.sendTo(rtp.port(), packet);
    ASSERT_TRUE(rtp.waitForPackets(1, 2s));
    const auto received = rtp.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].payloadType, 127);
    EXPECT_FALSE(received[0].marker);
    EXPECT_EQ(received[0].sequence, 0x0102);
    EXPECT_EQ(received[0].timestamp, 20u);
    EXPECT_EQ(received[0].ssrc, 0xAABBCCDDu);
    EXPECT_EQ(received[0].payload, (std::vector<std::uint8_t>{0x12, 0x34}));
}

TEST(GatewayRtpTest, CountsEveryPacketNotOfThePayloadsSizeAsAGatewayRejectsIt) {
    GatewayRtp rtp;
    ConsoleSocket console;
    rtp.expectPayloadBytes(packetPayloadBytes(1));
    // A 12-byte header followed by `bytes` bytes of filler. With 0 the packet is the bare header,
    // which must still count towards the five awaited below.
    const auto packetOf = [](std::size_t bytes) {
        std::vector<std::uint8_t> packet{0x80, 127, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
        packet.resize(packet.size() + bytes, 0xD5);
        return packet;
    };
    // A-law takes one byte a sample, so 20 ms at 8000 Hz is 160 bytes. The two packets of 160
    // pass, and 170, 320 and 0 are listed in the order they were sent.
    for (std::size_t bytes : {160u, 170u, 160u, 320u, 0u}) console.sendTo(rtp.port(), packetOf(bytes));
    ASSERT_TRUE(rtp.waitForPackets(5, 2s));
    EXPECT_EQ(rtp.wrongSizes(), (std::vector<std::size_t>{170, 320, 0}));
    rtp.clearReceived();
    EXPECT_EQ(rtp.wrongSizes().size(), 3u) << "a wrong packet stays counted";
    EXPECT_EQ(packetPayloadBytes(2), 33u);
    EXPECT_EQ(packetPayloadBytes(3), 20u);
}

TEST(GatewayRtpTest, StreamsItsToneEvery20msToWhereTheConsoleSpokeFrom) {
    GatewayRtp rtp;
    ConsoleSocket console;
    // Payload 1 can be coded, so only the lacking address can refuse it. The call waits out
    // kConsoleAddressWait first, which makes this test take about five seconds.
    EXPECT_FALSE(rtp.startTone(1, 1000.0)) << "nobody to send to yet";
    console.sendTo(rtp.port(), {0x80, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
    ASSERT_TRUE(rtp.waitForPackets(1, 2s));
    EXPECT_FALSE(rtp.startTone(3, 1000.0)) << "no Speex coding";
    ASSERT_TRUE(rtp.startTone(1, 1000.0));
    std::vector<std::vector<std::uint8_t>> packets;
    // Ten packets 20 ms apart span nine periods, about 180 ms from first to last. The bounds of
    // 150 and 400 ms leave room for scheduling, yet catch a tone sent in one burst or at half the
    // pace.
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) packets.push_back(console.receive());
    const auto took = std::chrono::steady_clock::now() - began;
    rtp.stopTone();
    EXPECT_GT(took, 150ms);
    EXPECT_LT(took, 400ms);
    std::uint16_t sequence = 0;
    int crossings = 0;
    std::int16_t last = 0;
    for (const auto& packet : packets) {
        ASSERT_EQ(packet.size(), 12u + 160u);
        EXPECT_EQ(packet[1], 127);
        // The sequence number is big-endian in bytes 2 and 3, starts at 0 for a new tone and rises
        // by one a packet, so a lost or reordered packet fails here.
        EXPECT_EQ(static_cast<std::uint16_t>(packet[2] << 8 | packet[3]), sequence++);
        for (std::size_t i = 12; i < packet.size(); ++i) {
            // Decoded by the filters' own expander: the emulator's coder is checked against it.
            const std::int16_t sample = alaw::AlawExpander::decode(packet[i]);
            // A change of sign is one crossing, and zero counts as positive. `last` lives outside
            // both loops, so a crossing between two packets is counted too.
            crossings += (sample >= 0) != (last >= 0);
            last = sample;
        }
    }
    // Two crossings make a cycle, and 10 packets of 160 samples at 8000 Hz last 0.2 s: 400
    // crossings / 2 / 0.2 gives 1000 Hz. The tolerance of 20 Hz is 8 crossings.
    EXPECT_NEAR(crossings / 2.0 / 0.2, 1000.0, 20.0);
}

TEST(GatewayRtpTest, ItsAlawCoderMatchesTheStandardExpansion) {
    for (int value = -32768; value <= 32767; value += 7) {
        const auto sample = static_cast<std::int16_t>(value);
        const std::int16_t back = alaw::AlawExpander::decode(linearToAlaw(sample));
        // A-law steps widen with the level, so the allowed error does too: 16 for a sample of 100,
        // but 1000 for one of 16000.
        EXPECT_LE(std::abs(back - value), std::max(16, std::abs(value) / 16)) << value;
        EXPECT_EQ(alawToLinear(linearToAlaw(sample)), back);
    }
}

}  // namespace
}  // namespace nox::gateway
