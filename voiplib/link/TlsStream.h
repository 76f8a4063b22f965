#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "link/OpenSslPtr.h"
#include "link/SocketWait.h"
#include "link/TcpClientSocket.h"

namespace nox {

/// TLS over a TCP connection. OpenSSL works on memory buffers only; every byte on the
/// wire goes through the TCP socket's own bounded, signal-free reads and writes, so the
/// waits, time-outs and shutdown of the TCP layer hold for TLS as well. Serves both roles:
/// the SSL object decides (connect or accept state).
class TlsStream final : public ByteStream {
public:
    enum class Handshake { Done, TimedOut, Failed };

    TlsStream(std::unique_ptr<TcpClientSocket> transport, SslPtr ssl, SocketTimeouts timeouts = {});
    ~TlsStream() override;
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    /// Runs the handshake to its end, at most for `timeout`.
    Handshake handshake(std::chrono::milliseconds timeout);

    /// The peer's certificate, after the handshake; null when it presented none.
    X509Ptr peerCertificate();
    /// The outcome of OpenSSL's own chain check (X509_V_OK when it verified).
    long verifyResult();

    ReadResult read(std::span<std::byte> buffer, std::chrono::milliseconds timeout) override;
    bool writeAll(std::span<const std::byte> data) override;
    void shutdown() noexcept override;
    void close() noexcept override;
    bool isConnected() const noexcept override;

private:
    /// Waits up to the deadline for bytes from the wire and hands them to OpenSSL.
    IoStatus takeInput(SteadyClock::time_point deadline);
    /// Sends what OpenSSL has queued; the write lock must be held.
    bool sendOutput(std::chrono::milliseconds stallTimeout);
    bool sendPendingOutput();

    const SocketTimeouts timeouts_;
    std::unique_ptr<TcpClientSocket> transport_;
    // Lock order: writeMutex_, then sslMutex_. The SSL object is never used by two
    // threads at once; the write lock keeps TLS records in their order on the wire.
    std::mutex writeMutex_;
    std::mutex sslMutex_;
    SslPtr ssl_;
    BIO* input_ = nullptr;   // owned by ssl_
    BIO* output_ = nullptr;  // owned by ssl_
    std::atomic<bool> established_{false};
    std::atomic<bool> broken_{false};  // a fatal TLS error: OpenSSL forbids a close notice after one
    std::atomic<bool> closed_{false};
    std::atomic<bool> peerEnded_{false};  // the peer's close notice came
};

}  // namespace nox
