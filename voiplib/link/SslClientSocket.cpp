#include "link/SslClientSocket.h"

#include <openssl/evp.h>
#include <openssl/x509_vfy.h>

namespace nox {

namespace {

/// A client context that verifies against the CA file alone (never the system's
/// authorities). Verification does not stop the handshake: the certificate is judged
/// afterwards, so that an unknown one can still be reported with its fingerprint.
SslCtxPtr makeClientContext(const std::string& caFile) {
    SslCtxPtr context(SSL_CTX_new(TLS_client_method()));
    if (!context) return nullptr;
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    // The TLS layer works on memory buffers, where a write must never need a read.
    SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    if (!caFile.empty() && SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr) != 1)
        return nullptr;
    return context;
}

}  // namespace

std::optional<CertificateFingerprint> fingerprintOf(X509* certificate) {
    CertificateFingerprint fingerprint{};
    unsigned int length = 0;
    // A digest that failed must not leave zeros that a pin of zeros would match.
    if (X509_digest(certificate, EVP_sha256(), fingerprint.data(), &length) != 1 || length != fingerprint.size()) {
        return std::nullopt;
    }
    return fingerprint;
}

SslClientSocket::SslClientSocket(TrustStore& trust, SocketTimeouts timeouts) : trust_(trust), timeouts_(timeouts) {}

SslClientSocket::~SslClientSocket() = default;

ConnectResult SslClientSocket::connect(const in_addr& address, std::uint16_t port) {
    if (used_) return {ConnectStatus::AlreadyUsed, std::nullopt};
    used_ = true;

    const std::string caFile = trust_.caFile();
    const SslCtxPtr context = makeClientContext(caFile);
    if (!context) return {ConnectStatus::TrustSetupFailed, std::nullopt};
    SslPtr ssl(SSL_new(context.get()));
    if (!ssl) return {ConnectStatus::TrustSetupFailed, std::nullopt};
    SSL_set_connect_state(ssl.get());
    // The gateway is reached by address, so the CA's certificate must name that address.
    if (X509_VERIFY_PARAM_set1_ip(SSL_get0_param(ssl.get()), reinterpret_cast<const unsigned char*>(&address),
                                  sizeof address) != 1)
        return {ConnectStatus::TrustSetupFailed, std::nullopt};

    auto tcp = std::make_unique<TcpClientSocket>(timeouts_);
    if (const ConnectResult reached = tcp->connect(address, port); reached.status != ConnectStatus::Connected)
        return reached;

    auto tls = std::make_unique<TlsStream>(std::move(tcp), std::move(ssl), timeouts_);
    switch (tls->handshake(timeouts_.handshake)) {
        case TlsStream::Handshake::Done:
            break;
        case TlsStream::Handshake::TimedOut:
            return {ConnectStatus::HandshakeTimedOut, std::nullopt};
        case TlsStream::Handshake::Failed:
            return {ConnectStatus::HandshakeFailed, std::nullopt};
    }

    const X509Ptr certificate = tls->peerCertificate();
    if (!certificate) return {ConnectStatus::HandshakeFailed, std::nullopt};
    const std::optional<CertificateFingerprint> digest = fingerprintOf(certificate.get());
    if (!digest) return {ConnectStatus::HandshakeFailed, std::nullopt};
    const CertificateFingerprint& fingerprint = *digest;

    // Either trust anchor is enough: the operator's CA file, or the pin for this gateway.
    const bool vouched = !caFile.empty() && tls->verifyResult() == X509_V_OK;
    const std::optional<CertificateFingerprint> pin = trust_.pinned(address, port);
    if (vouched || pin == fingerprint) {
        trust_.clearRefusal(address, port);
        tls_ = std::move(tls);
        return {ConnectStatus::Connected, fingerprint};
    }
    const CertificateRefusal reason = pin ? CertificateRefusal::Mismatch : CertificateRefusal::Unknown;
    const RefusedCertificate refusal{reason, fingerprint, pin};
    trust_.recordRefusal(address, port, refusal);
    return {reason == CertificateRefusal::Mismatch ? ConnectStatus::CertificateMismatch
                                                   : ConnectStatus::UnknownCertificate,
            fingerprint, refusal};
}

ReadResult SslClientSocket::read(std::span<std::byte> buffer, std::chrono::milliseconds timeout) {
    return tls_ ? tls_->read(buffer, timeout) : ReadResult{IoStatus::Failed, 0};
}

bool SslClientSocket::writeAll(std::span<const std::byte> data) { return tls_ && tls_->writeAll(data); }

void SslClientSocket::shutdown() noexcept {
    if (tls_) tls_->shutdown();
}

void SslClientSocket::close() noexcept {
    if (tls_) tls_->close();
}

bool SslClientSocket::isConnected() const noexcept { return tls_ && tls_->isConnected(); }

}  // namespace nox
