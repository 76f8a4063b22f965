/*
 * Builds and parses RTP datagrams byte by byte, moves them over a blocking IPv4 UDP socket, and
 * reads process and socket figures from Linux's /proc. A test typically fills RtpFields, encodes
 * it with buildRtp, sends it through a UdpPeer, and decodes what comes back with receive and
 * parseRtp. The peer owns one descriptor, and -1 marks a peer that failed to open or bind. The
 * counters and waitFor work without a peer, keyed only by port number or by a caller's condition.
 */
#include "RtpTestPeer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace nox::test {

std::vector<std::uint8_t> buildRtp(const RtpFields& f) {
    // Shifts write the fields in network byte order whatever the host's. Version 2 gives a first
    // byte of 0x80, leaving the padding, extension and CSRC count bits zero, as parseRtp demands.
    // The 0x7f mask keeps a payload type from spilling into the marker bit.
    const std::uint8_t header[] = {
        static_cast<std::uint8_t>(f.version << 6),
        static_cast<std::uint8_t>((f.marker ? 0x80 : 0) | (f.payloadType & 0x7f)),
        static_cast<std::uint8_t>(f.sequenceNumber >> 8),
        static_cast<std::uint8_t>(f.sequenceNumber),
        static_cast<std::uint8_t>(f.timestamp >> 24),
        static_cast<std::uint8_t>(f.timestamp >> 16),
        static_cast<std::uint8_t>(f.timestamp >> 8),
        static_cast<std::uint8_t>(f.timestamp),
        static_cast<std::uint8_t>(f.ssrc >> 24),
        static_cast<std::uint8_t>(f.ssrc >> 16),
        static_cast<std::uint8_t>(f.ssrc >> 8),
        static_cast<std::uint8_t>(f.ssrc),
    };
    // Sized once and filled, which also keeps g++ 12's bounds warning quiet.
    std::vector<std::uint8_t> d(sizeof header + f.payload.size());
    std::copy(std::begin(header), std::end(header), d.begin());
    std::copy(f.payload.begin(), f.payload.end(), d.begin() + sizeof header);
    return d;
}

std::optional<RtpFields> parseRtp(const std::vector<std::uint8_t>& d) {
    // Any of the low six bits would mean padding, an extension or CSRCs, and then the payload
    // would not simply run from byte 12 to the end. The version is reported, not checked.
    if (d.size() < 12 || (d[0] & 0x3f) != 0) return std::nullopt;
    RtpFields f;
    f.version = d[0] >> 6;
    f.marker = (d[1] & 0x80) != 0;
    f.payloadType = d[1] & 0x7f;
    f.sequenceNumber = static_cast<std::uint16_t>(d[2] << 8 | d[3]);
    // Widened before shifting, because a byte promotes to int and 0x80 << 24 does not fit in a
    // 32-bit one.
    f.timestamp = std::uint32_t{d[4]} << 24 | std::uint32_t{d[5]} << 16 | std::uint32_t{d[6]} << 8 | d[7];
    f.ssrc = std::uint32_t{d[8]} << 24 | std::uint32_t{d[9]} << 16 | std::uint32_t{d[10]} << 8 | d[11];
    f.payload.assign(d.begin() + 12, d.end());
    return f;
}

in_addr ipv4(const char* dotted) {
    in_addr address{};
    if (inet_pton(AF_INET, dotted, &address) != 1) throw std::invalid_argument(dotted);
    return address;
}

UdpPeer::UdpPeer(const char* address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = ipv4(address);
    local.sin_port = htons(port);
    // A port already taken leaves fd_ at -1 for isBound() to report; it does not throw.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

UdpPeer::~UdpPeer() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint16_t UdpPeer::port() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // After binding to port 0 this is how the number the kernel chose becomes known; 0 means
    // unbound or failed.
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

void UdpPeer::sendTo(const std::vector<std::uint8_t>& datagram, std::uint16_t port, const char* address) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = ipv4(address);
    to.sin_port = htons(port);
    const ssize_t sent =
        ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent != static_cast<ssize_t>(datagram.size())) throw std::runtime_error("sendto failed");
}

std::optional<std::vector<std::uint8_t>> UdpPeer::receive(std::chrono::milliseconds limit) {
    pollfd fds{fd_, POLLIN, 0};
    // Timeout (0) and error (-1) both come back as nothing.
    if (::poll(&fds, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    // Larger than any UDP payload, so recv cannot truncate. An empty datagram yields an empty
    // vector, which differs from nothing.
    std::vector<std::uint8_t> datagram(65536);
    const ssize_t received = ::recv(fd_, datagram.data(), datagram.size(), 0);
    if (received < 0) return std::nullopt;
    datagram.resize(static_cast<std::size_t>(received));
    return datagram;
}

UdpSocketCounters udpSocketCounters(std::uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        // "sl: local_address rem_address st tx_queue:rx_queue tr:when retrnsmt uid timeout
        // inode ref pointer drops", addresses as hex "ADDR:PORT"
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, field;
        if (!(fields >> slot >> local >> remote >> state >> queues)) continue;
        const auto colon = local.find(':');
        // The port is in hex, so 5060 is listed as 13C4. The address is not compared: the first
        // row with this port wins.
        if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
        UdpSocketCounters counters;
        // The receive queue follows the colon, in hex: "00000000:00000300" gives 768. The drops
        // column is decimal.
        counters.queuedBytes = std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
        while (fields >> field) counters.drops = std::stol(field);  // the last column
        return counters;
    }
    return {};
}

long udpReceiveQueueBytes(std::uint16_t port) { return udpSocketCounters(port).queuedBytes; }

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0, residentPages = 0;
    statm >> sizePages >> residentPages;
    return residentPages * ::sysconf(_SC_PAGESIZE);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // One more check, so a condition met during the last sleep still counts. The condition
        // must therefore tolerate repeated calls.
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace nox::test
