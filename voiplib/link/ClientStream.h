#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "link/ByteStream.h"
#include "nox/TrustStore.h"

namespace nox {

inline constexpr std::chrono::milliseconds kConnectTimeout{5000};
inline constexpr std::chrono::milliseconds kHandshakeTimeout{5000};
/// How long a write may go without the peer taking a byte.
inline constexpr std::chrono::milliseconds kWriteStallTimeout{5000};
/// How long closing waits to hand the TLS close notice to the system.
inline constexpr std::chrono::milliseconds kCloseNoticeTimeout{200};

struct SocketTimeouts {
    std::chrono::milliseconds connect = kConnectTimeout;
    std::chrono::milliseconds handshake = kHandshakeTimeout;
    std::chrono::milliseconds writeStall = kWriteStallTimeout;
    std::chrono::milliseconds closeNotice = kCloseNoticeTimeout;
};

enum class ConnectStatus {
    Connected,
    Refused,              ///< nothing listens at the address and port
    TimedOut,             ///< no TCP connection within the connect time-out
    NetworkError,         ///< any other failure to reach the gateway
    HandshakeTimedOut,    ///< the TLS handshake did not finish within its time-out
    HandshakeFailed,      ///< the peer does not speak TLS, or the handshake broke
    UnknownCertificate,   ///< not vouched for by the CA file and no pin for the server
    CertificateMismatch,  ///< the server's pin does not match the certificate
    TrustSetupFailed,     ///< the CA file cannot be loaded, or TLS could not be set up
    AlreadyUsed,          ///< connect was called before on this socket
};

struct ConnectResult {
    ConnectStatus status;
    /// The certificate the gateway presented, once a TLS handshake got that far.
    std::optional<CertificateFingerprint> fingerprint;
    /// For UnknownCertificate and CertificateMismatch: the refusal, as the trust store keeps it.
    std::optional<RefusedCertificate> refusal = std::nullopt;
};

/// A byte stream that connects itself to a gateway, once.
class ClientStream : public ByteStream {
public:
    /// Connects to the IPv4 address (network byte order) and port; bounded by the
    /// connect (and handshake) time-outs. Not to be called while another thread uses
    /// the stream.
    virtual ConnectResult connect(const in_addr& address, std::uint16_t port) = 0;
};

}  // namespace nox
