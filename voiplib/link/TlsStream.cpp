/*
 * Runs TLS over a TCP socket without letting OpenSSL touch the socket: takeInput() moves wire
 * bytes into input_, SSL calls turn them into plain data or fill output_, and sendOutput() empties
 * output_ onto the wire. sslMutex_ covers the SSL object and both buffers and is released during
 * network waits, so a reader waiting for the peer does not block a writer. writeMutex_ is taken
 * before sslMutex_, never after, and keeps records on the wire in the order they were encrypted.
 * No data moves until handshake() has succeeded.
 */
#include "link/TlsStream.h"

#include <openssl/err.h>

#include <algorithm>
#include <array>
#include <climits>

namespace nox {

namespace {

// One TLS record's worth: what moves between OpenSSL and the wire in one step.
constexpr std::size_t kChunkBytes = 16 * 1024;

}  // namespace

TlsStream::TlsStream(std::unique_ptr<TcpClientSocket> transport, SslPtr ssl, SocketTimeouts timeouts)
    : timeouts_(timeouts), transport_(std::move(transport)), ssl_(std::move(ssl)) {
    input_ = BIO_new(BIO_s_mem());
    output_ = BIO_new(BIO_s_mem());
    if (!ssl_ || !input_ || !output_) {
        BIO_free(input_);
        BIO_free(output_);
        input_ = output_ = nullptr;
        broken_ = true;
        return;
    }
    // An empty input buffer means "wait for the wire", not the end of the stream.
    BIO_set_mem_eof_return(input_, -1);
    // From here the SSL object owns both buffers; input_ and output_ are only borrowed and must
    // not be freed.
    SSL_set_bio(ssl_.get(), input_, output_);
}

TlsStream::~TlsStream() { close(); }

TlsStream::Handshake TlsStream::handshake(std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    for (;;) {
        int result = 0;
        int error = SSL_ERROR_NONE;
        {
            std::lock_guard lock(sslMutex_);
            if (broken_ || closed_) return Handshake::Failed;
            // SSL_get_error also looks at this thread's error queue, where an old entry would turn
            // a plain WANT_READ into a failure.
            ERR_clear_error();
            result = SSL_do_handshake(ssl_.get());
            error = SSL_get_error(ssl_.get(), result);
            if (result != 1 && error != SSL_ERROR_WANT_READ) broken_ = true;
        }
        // Also carries the alert of a failed handshake to the peer.
        if (!sendPendingOutput()) return Handshake::Failed;
        if (result == 1) {
            established_ = true;
            return Handshake::Done;
        }
        if (error != SSL_ERROR_WANT_READ) return Handshake::Failed;
        const IoStatus input = takeInput(deadline);
        if (input == IoStatus::TimedOut) return Handshake::TimedOut;
        if (input != IoStatus::Ok) return Handshake::Failed;
    }
}

X509Ptr TlsStream::peerCertificate() {
    std::lock_guard lock(sslMutex_);
    return X509Ptr(ssl_ ? SSL_get1_peer_certificate(ssl_.get()) : nullptr);
}

// OpenSSL reports X509_V_OK for a peer without a certificate too, so the result counts only
// together with peerCertificate().
long TlsStream::verifyResult() {
    std::lock_guard lock(sslMutex_);
    return ssl_ ? SSL_get_verify_result(ssl_.get()) : X509_V_ERR_UNSPECIFIED;
}

ReadResult TlsStream::read(std::span<std::byte> buffer, std::chrono::milliseconds timeout) {
    if (buffer.empty()) return {IoStatus::Ok, 0};
    const auto deadline = SteadyClock::now() + timeout;
    for (;;) {
        int result = 0;
        int error = SSL_ERROR_NONE;
        bool reply = false;
        {
            std::lock_guard lock(sslMutex_);
            if (!established_ || broken_ || closed_) return {IoStatus::Failed, 0};
            ERR_clear_error();
            // Tried before the wire: after a 4-byte read from a 100-byte record, the other 96 are
            // already decrypted and no more input may come.
            result = SSL_read(ssl_.get(), buffer.data(), static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX)));
            error = SSL_get_error(ssl_.get(), result);
            if (result <= 0 && error != SSL_ERROR_WANT_READ && error != SSL_ERROR_ZERO_RETURN) broken_ = true;
            // Reading may make TLS answer the peer (a key update, for one).
            reply = BIO_ctrl_pending(output_) > 0;
        }
        // Data already decrypted is still handed over when the reply cannot be sent.
        if (reply && !sendPendingOutput() && result <= 0) return {IoStatus::Failed, 0};
        if (result > 0) return {IoStatus::Ok, static_cast<std::size_t>(result)};
        if (error == SSL_ERROR_ZERO_RETURN) {
            peerEnded_ = true;
            return {IoStatus::Closed, 0};
        }
        if (error != SSL_ERROR_WANT_READ) return {IoStatus::Failed, 0};
        const IoStatus input = takeInput(deadline);
        if (input != IoStatus::Ok) return {input, 0};
    }
}

bool TlsStream::writeAll(std::span<const std::byte> data) {
    std::lock_guard writeLock(writeMutex_);
    while (!data.empty()) {
        {
            std::lock_guard lock(sslMutex_);
            if (!established_ || broken_ || closed_) return false;
            ERR_clear_error();
            // Memory buffers never block and renegotiation is off, so a write either
            // takes the whole piece or the connection is broken.
            const int piece = static_cast<int>(std::min(data.size(), 4 * kChunkBytes));
            // Pieces are at most 65536 bytes, so 150000 go out as 65536, 65536 and 18928, and the
            // reader can take sslMutex_ in between.
            if (SSL_write(ssl_.get(), data.data(), piece) != piece) {
                broken_ = true;
                return false;
            }
            data = data.subspan(static_cast<std::size_t>(piece));
        }
        if (!sendOutput(timeouts_.writeStall)) return false;
    }
    return true;
}

// Takes no lock of this class, so it can cut short a write that holds writeMutex_.
void TlsStream::shutdown() noexcept { transport_->shutdown(); }

void TlsStream::close() noexcept {
    std::lock_guard writeLock(writeMutex_);
    bool notify = false;
    {
        std::lock_guard lock(sslMutex_);
        // Later calls return here; reads and writes that take sslMutex_ after this see closed_ and
        // fail.
        if (closed_.exchange(true)) return;
        if (established_ && !broken_) {
            SSL_shutdown(ssl_.get());  // once: the close notice, without waiting for the peer's
            // After shutdown() the transport is no longer connected, and no close notice is sent.
            notify = transport_->isConnected();
        }
    }
    if (notify) sendOutput(timeouts_.closeNotice);
    transport_->close();
}

bool TlsStream::isConnected() const noexcept {
    return established_ && !broken_ && !closed_ && !peerEnded_ && transport_->isConnected();
}

IoStatus TlsStream::takeInput(SteadyClock::time_point deadline) {
    std::array<std::byte, kChunkBytes> chunk;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    // Past the deadline this still takes what has arrived. The bytes may end inside a record;
    // OpenSSL then asks for more and the caller loops.
    const ReadResult got = transport_->read(chunk, std::max(left, std::chrono::milliseconds{0}));
    if (got.status != IoStatus::Ok) return got.status;
    std::lock_guard lock(sslMutex_);
    if (BIO_write(input_, chunk.data(), static_cast<int>(got.bytes)) != static_cast<int>(got.bytes)) {
        broken_ = true;
        return IoStatus::Failed;
    }
    return IoStatus::Ok;
}

// The caller must hold writeMutex_, or two threads could send their chunks out of order.
bool TlsStream::sendOutput(std::chrono::milliseconds stallTimeout) {
    std::array<std::byte, kChunkBytes> chunk;
    for (;;) {
        int got = 0;
        {
            std::lock_guard lock(sslMutex_);
            if (output_) got = BIO_read(output_, chunk.data(), static_cast<int>(chunk.size()));
        }
        // An empty buffer gives -1 and a missing one leaves 0; either way nothing is left to send.
        if (got <= 0) return true;
        if (!transport_->writeAll(std::span(chunk.data(), static_cast<std::size_t>(got)), stallTimeout)) return false;
    }
}

bool TlsStream::sendPendingOutput() {
    std::lock_guard writeLock(writeMutex_);
    return sendOutput(timeouts_.writeStall);
}

}  // namespace nox
