#pragma once

// A plain UDP peer for the session's tests: it builds and parses RTP by hand, so
// that the session's own packet code is checked against an independent reading.

#include <netinet/in.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace nox::test {

inline constexpr std::chrono::milliseconds kWaitLimit{5000};

struct RtpFields {
    std::uint8_t version = 2;
    bool marker = false;
    std::uint8_t payloadType = 127;
    std::uint16_t sequenceNumber = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    std::vector<std::uint8_t> payload;
};

/// A 12-byte header without CSRCs, then the payload.
std::vector<std::uint8_t> buildRtp(const RtpFields& fields);
/// Reads a datagram of at least 12 bytes that has no CSRCs, extension or padding.
std::optional<RtpFields> parseRtp(const std::vector<std::uint8_t>& datagram);

in_addr ipv4(const char* dotted);

/// A UDP socket bound to `address`:`port` (0 for any free port).
class UdpPeer {
public:
    explicit UdpPeer(const char* address = "127.0.0.1", std::uint16_t port = 0);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    /// False when the address and port could not be bound.
    bool isBound() const { return fd_ >= 0; }
    std::uint16_t port() const;
    void sendTo(const std::vector<std::uint8_t>& datagram, std::uint16_t port,
                const char* address = "127.0.0.1");
    /// The next datagram, or nothing when none came within `limit`.
    std::optional<std::vector<std::uint8_t>> receive(std::chrono::milliseconds limit = kWaitLimit);

private:
    int fd_ = -1;
};

/// What the kernel tells of the UDP socket bound to `port` (/proc/net/udp).
struct UdpSocketCounters {
    long queuedBytes = -1;  ///< bytes waiting in its receive queue
    long drops = -1;        ///< datagrams dropped because the queue was full
};
/// The counters of the socket bound to `port`; both -1 when no such socket is listed.
UdpSocketCounters udpSocketCounters(std::uint16_t port);
/// Bytes waiting in the receive queue of the UDP socket bound to `port`; -1 when
/// no such socket is listed.
long udpReceiveQueueBytes(std::uint16_t port);

/// The resident memory of this process, in bytes (/proc/self/statm).
long residentBytes();

/// Polls `condition` until it holds or `limit` has passed; its last answer.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kWaitLimit);

}  // namespace nox::test
