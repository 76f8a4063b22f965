#pragma once

#include <memory>

#include "link/ClientStream.h"
#include "link/TlsStream.h"
#include "nox/TrustStore.h"

namespace nox {

/// A TLS connection to a gateway whose certificate the trust store accepts. There is
/// never a fall-back to plain TCP: a peer that does not complete the handshake, or whose
/// certificate is not trusted, fails the connect.
class SslClientSocket final : public ClientStream {
public:
    explicit SslClientSocket(TrustStore& trust = TrustStore::global(), SocketTimeouts timeouts = {});
    ~SslClientSocket() override;
    SslClientSocket(const SslClientSocket&) = delete;
    SslClientSocket& operator=(const SslClientSocket&) = delete;

    /// TCP connect, TLS handshake and certificate check. A refused certificate gives
    /// UnknownCertificate or CertificateMismatch with its fingerprint, which the trust
    /// store keeps for the gateway as well.
    ConnectResult connect(const in_addr& address, std::uint16_t port) override;
    ReadResult read(std::span<std::byte> buffer, std::chrono::milliseconds timeout) override;
    bool writeAll(std::span<const std::byte> data) override;
    void shutdown() noexcept override;
    void close() noexcept override;
    bool isConnected() const noexcept override;

private:
    TrustStore& trust_;
    const SocketTimeouts timeouts_;
    bool used_ = false;
    std::unique_ptr<TlsStream> tls_;  // set only once the gateway is trusted
};

/// SHA-256 of the certificate's DER encoding; nothing when it cannot be computed.
std::optional<CertificateFingerprint> fingerprintOf(X509* certificate);

}  // namespace nox
