/*
 * Plays the gateway's RTP side on a loopback UDP socket: it records the packets that arrive and
 * can send a sine tone back. One thread receives for the object's whole life, and a second one
 * exists only while a tone is started. Accepted packets also give the console's address, which
 * startTone uses when the caller names none. Both threads and the callers share the lists, that
 * address and the expected size under mutex_, and changed_ wakes those who wait for a packet.
 */
#include "GatewayRtp.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "GsmEncoder.h"

namespace nox::gateway {

namespace {

// 160 samples at 8000 a second are 20 ms of sound in each packet.
constexpr int kSamplesPerPacket = 160;
constexpr int kRate = 8000;
constexpr int kHeaderBytes = 12;
// The receiver looks for a stop request between polls, so this bounds how long an idle receiver
// delays the destructor.
constexpr int kPollMs = 20;

// Writes the 12-byte RTP header with its numbers in network byte order, highest byte first, and
// puts the payload behind it.
std::vector<std::uint8_t> rtpPacket(std::uint16_t sequence, std::uint32_t timestamp, std::uint32_t ssrc,
                                    const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> packet(kHeaderBytes);
    // Version 2 in the top two bits; no padding, no extension and no CSRCs.
    packet[0] = 0x80;
    packet[1] = GatewayRtp::kPayloadType;
    packet[2] = static_cast<std::uint8_t>(sequence >> 8);
    packet[3] = static_cast<std::uint8_t>(sequence);
    for (int i = 0; i < 4; ++i) {
        packet[4 + i] = static_cast<std::uint8_t>(timestamp >> (24 - 8 * i));
        packet[8 + i] = static_cast<std::uint8_t>(ssrc >> (24 - 8 * i));
    }
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

/// When the datagram reached the socket, on the steady clock: the kernel's stamp
/// (on the wall clock) carried back from now; now itself without one.
std::chrono::steady_clock::time_point arrivalTime(msghdr& message) {
    // The two clocks are read right after each other, so that an age measured on the wall clock
    // can be subtracted from the steady one.
    const auto steadyNow = std::chrono::steady_clock::now();
    const auto wallNow = std::chrono::system_clock::now();
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        const auto kernel = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
        const auto age = wallNow - kernel;
        // A stamp 3 ms before wallNow gives steadyNow less 3 ms. A negative age or one of a second
        // or more, as after a change of the wall clock, is ignored, and the time falls back to
        // now.
        if (age >= std::chrono::system_clock::duration::zero() && age < std::chrono::seconds(1))
            return steadyNow - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
    }
    return steadyNow;
}

}  // namespace

// Undoes the bit inversion (0x55), then splits the code into 3 bits of segment and 4 of mantissa.
// The top bit set means positive: 0xD5 gives 8 and 0x55 gives -8.
std::int16_t alawToLinear(std::uint8_t code) {
    const int b = (code & 0x7F) ^ 0x55;
    const int segment = b >> 4;
    const int mantissa = b & 0x0F;
    // The 8 puts the result in the middle of its step. Segments 0 and 1 both have steps of 16, and
    // each later segment doubles them; the largest value is (240 + 264) << 6 = 32256, which fits
    // 16 bits.
    const int magnitude = segment == 0 ? 16 * mantissa + 8 : (16 * mantissa + 264) << (segment - 1);
    return static_cast<std::int16_t>((code & 0x80) ? magnitude : -magnitude);
}

// The sample 1000 becomes 125 after the shift, which is segment 2 with mantissa 15. That gives the
// code 0xFA, which alawToLinear turns back into 1008.
std::uint8_t linearToAlaw(std::int16_t sample) {
    int value = sample;
    const std::uint8_t sign = value >= 0 ? 0x80 : 0x00;
    // Taking one off maps -1 to 0 and -32768 to 32767, so the largest negative sample stays within
    // the seven segments.
    if (value < 0) value = -value - 1;
    value >>= 3;  // 13-bit magnitude
    int segment = 0;
    while (segment < 7 && value >= (32 << segment)) ++segment;
    // Segments 0 and 1 have the same step size, so both shift by one.
    const int mantissa = segment < 2 ? (value >> 1) & 0x0F : (value >> segment) & 0x0F;
    return static_cast<std::uint8_t>((sign | (segment << 4) | mantissa) ^ 0x55);
}

GatewayRtp::GatewayRtp(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("no UDP socket for the gateway's RTP side");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof(address);
    // With port 0 the system picks a free port, and getsockname tells which. The socket is closed
    // here on failure because the destructor does not run when the constructor throws.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd_);
        throw std::runtime_error("the gateway's RTP port cannot be bound");
    }
    port_ = ntohs(address.sin_port);
    // The kernel's time of arrival, not this thread's: a gateway is a machine of its
    // own, and the spacing it sees must not carry the wake-up of a test's thread.
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // Started last, since the thread uses the socket at once.
    receiver_ = std::jthread([this](std::stop_token stop) { receive(stop); });
}

GatewayRtp::~GatewayRtp() {
    // Assigning an empty jthread asks the old one to stop and waits for its end. Both threads must
    // be gone before the socket they use is closed.
    tone_ = {};
    receiver_ = {};
    ::close(fd_);
}

void GatewayRtp::receive(std::stop_token stop) {
    std::array<std::uint8_t, 2048> datagram{};
    while (!stop.stop_requested()) {
        pollfd ready{fd_, POLLIN, 0};
        // A timeout and an error both lead back to the check for a stop.
        if (::poll(&ready, 1, kPollMs) <= 0) continue;
        sockaddr_in from{};
        iovec data{datagram.data(), datagram.size()};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> control{};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof(from);
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        // A failed call gives -1, which the length check below drops like a datagram that is too
        // short.
        const ssize_t got = ::recvmsg(fd_, &message, 0);
        const auto arrival = arrivalTime(message);
        // Only plain RTP: version 2, no CSRCs, extension or padding.
        if (got < kHeaderBytes || (datagram[0] & 0xC0) != 0x80 || (datagram[0] & 0x3F) != 0) continue;
        RtpArrival packet;
        packet.arrival = arrival;
        packet.marker = (datagram[1] & 0x80) != 0;
        packet.payloadType = datagram[1] & 0x7F;
        packet.sequence = static_cast<std::uint16_t>(datagram[2] << 8 | datagram[3]);
        for (int i = 0; i < 4; ++i) {
            packet.timestamp = packet.timestamp << 8 | datagram[4 + i];
            packet.ssrc = packet.ssrc << 8 | datagram[8 + i];
        }
        packet.payload.assign(datagram.begin() + kHeaderBytes, datagram.begin() + got);
        std::lock_guard lock(mutex_);
        // The latest accepted packet decides the address. A tone already running keeps the one it
        // was started with.
        console_ = from;
        // An expected size of 0 turns the check off. A packet of the wrong size is noted but still
        // joins the received ones.
        if (expectedBytes_ != 0 && packet.payload.size() != expectedBytes_) wrongSizes_.push_back(packet.payload.size());
        received_.push_back(std::move(packet));
        changed_.notify_all();
    }
}

std::vector<RtpArrival> GatewayRtp::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// Counts the packets since the last clearReceived, so it returns at once if enough are already
// there, and false if the time runs out first.
bool GatewayRtp::waitForPackets(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

// Applies to packets taken in from now on; sizes noted earlier stay in the list.
void GatewayRtp::expectPayloadBytes(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    expectedBytes_ = bytes;
}

std::vector<std::size_t> GatewayRtp::wrongSizes() const {
    std::lock_guard lock(mutex_);
    return wrongSizes_;
}

// Gives 0 for an unknown payload, which switches the size check off when passed to
// expectPayloadBytes. For payload 1 it is one byte per sample.
std::size_t packetPayloadBytes(int payload) {
    switch (payload) {
        case 1:
            return 160;
        case 2:
            return 33;
        case 3:
            return 20;
        default:
            return 0;
    }
}

// The console's address and the wrong sizes are kept, so a tone can still be started afterwards.
void GatewayRtp::clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

bool GatewayRtp::startTone(int payload, double frequency, double amplitude, std::optional<sockaddr_in> to) {
    // Checked before the running tone is stopped, so a refused payload leaves that tone alone. A
    // missing address below, in contrast, ends it.
    if (payload != 1 && payload != 2) return false;
    // Must happen without mutex_ held: the tone's thread takes that mutex after each packet, and
    // waiting for its end under the lock could block both.
    stopTone();
    {
        std::unique_lock lock(mutex_);
        if (!to) {
            // The console's first packet, which tells where it listens, may still be on
            // its way when a test asks for the tone right after the login.
            changed_.wait_for(lock, kConsoleAddressWait, [this] { return console_.has_value(); });
            to = console_;
        }
        // The old thread has ended by now, so no send time of the previous tone can slip in after
        // the clearing.
        toneTimes_.clear();
    }
    if (!to) return false;
    // Everything but this is captured by value, as the thread runs on after the call returns.
    tone_ = std::jthread([this, payload, frequency, amplitude, address = *to](std::stop_token stop) {
        stream(stop, payload, frequency, amplitude, address);
    });
    return true;
}

void GatewayRtp::stopTone() { tone_ = {}; }

std::size_t GatewayRtp::toneSent() const {
    std::lock_guard lock(mutex_);
    return toneTimes_.size();
}

std::vector<std::chrono::steady_clock::time_point> GatewayRtp::toneSendTimes() const {
    std::lock_guard lock(mutex_);
    return toneTimes_;
}

void GatewayRtp::stream(std::stop_token stop, int payload, double frequency, double amplitude, sockaddr_in to) {
    auto encoder = payload == 2 ? gsm::GsmEncoder::create() : nullptr;
    // Ends the thread without a packet, so toneSent() stays at 0 although startTone returned true.
    if (payload == 2 && !encoder) return;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    // Runs on across packets, so the sine has no jump where one packet ends and the next begins.
    long sample = 0;
    auto next = std::chrono::steady_clock::now();
    std::mutex sleepMutex;
    std::condition_variable_any sleeper;
    while (!stop.stop_requested()) {
        std::array<std::int16_t, kSamplesPerPacket> pcm{};
        for (auto& value : pcm) {
            // The amplitude is the peak in 16-bit units and has to stay within 32767 to fit the
            // sample. At 400 Hz one period takes 20 samples.
            value = static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2.0 * std::numbers::pi * frequency * sample++ / kRate)));
        }
        std::vector<std::uint8_t> coded;
        if (payload == 1) {
            for (const std::int16_t value : pcm) coded.push_back(linearToAlaw(value));
        } else {
            // The encoder gets each sample as two bytes, low one first: -2 becomes 0xFE, 0xFF.
            std::array<std::uint8_t, kSamplesPerPacket * 2> bytes{};
            for (int i = 0; i < kSamplesPerPacket; ++i) {
                bytes[2 * i] = static_cast<std::uint8_t>(pcm[i]);
                bytes[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(pcm[i]) >> 8);
            }
            std::array<std::uint8_t, gsm::kFrameBytes> frame{};
            encoder->encodeFrame(bytes, frame);
            coded.assign(frame.begin(), frame.end());
        }
        const auto packet = rtpPacket(sequence++, timestamp, 0x0A7E3A7E, coded);
        // The timestamp counts samples, so it goes 0, 160, 320, while the sequence number rises by
        // one and wraps after 65535.
        timestamp += kSamplesPerPacket;
        ::sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        // Taken before the lock, so that waiting for mutex_ does not shift the noted time.
        const auto sent = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex_);
            toneTimes_.push_back(sent);
        }
        // Counted from the planned time and not from now, so a late wake-up does not delay all the
        // packets after it.
        next += kPacketPeriod;
        std::unique_lock lock(sleepMutex);
        // The condition stays false, so the wait ends only at the planned time or on a stop
        // request, which makes stopTone quick. The mutex is there only because the wait needs one.
        sleeper.wait_until(lock, stop, next, [] { return false; });
    }
}

}  // namespace nox::gateway
