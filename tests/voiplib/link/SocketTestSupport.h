#pragma once

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "GatewayListener.h"
#include "TestCertificates.h"
#include "link/ClientStream.h"
#include "nox/TrustStore.h"

namespace nox::test {

using namespace std::chrono_literals;

inline in_addr loopback() {
    in_addr address{};
    address.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

inline std::vector<std::byte> bytesOf(std::string_view text) {
    const auto* first = reinterpret_cast<const std::byte*>(text.data());
    return {first, first + text.size()};
}

inline CertificateFingerprint fingerprintOfDer(const std::vector<unsigned char>& der) {
    const std::vector<unsigned char> digest = sha256(der);
    CertificateFingerprint fingerprint{};
    std::copy(digest.begin(), digest.end(), fingerprint.begin());
    return fingerprint;
}

/// The port of a listener that has gone: nothing listens there any more.
inline std::uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = loopback();
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

/// Time-outs short enough for tests, long enough for a loaded sanitizer build.
inline SocketTimeouts testTimeouts() {
    SocketTimeouts timeouts;
    timeouts.connect = 2s;
    timeouts.handshake = 2s;
    timeouts.writeStall = 300ms;
    return timeouts;
}

enum class StreamKind { Tcp, Tls };

inline void PrintTo(StreamKind kind, std::ostream* out) { *out << (kind == StreamKind::Tcp ? "Tcp" : "Tls"); }

/// A client connected to a gateway listener, and the gateway's end of that connection.
struct ConnectedPair {
    std::unique_ptr<ClientStream> client;
    std::unique_ptr<ByteStream> server;
};

/// Owns what a pair needs: for TLS a certificate, pinned in a store of its own.
class PairMaker {
public:
    explicit PairMaker(StreamKind kind, SocketTimeouts timeouts = testTimeouts());
    ConnectedPair connect();

private:
    StreamKind kind_;
    SocketTimeouts timeouts_;
    TempDir dir_;
    TrustStore trust_;
    std::unique_ptr<gateway::GatewayListener> listener_;
};

/// Runs a callable and tells how long it took.
template <typename F>
std::chrono::milliseconds timed(F&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace nox::test
