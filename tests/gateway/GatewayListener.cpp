/*
 * Listens on the loopback address and turns accepted connections into byte streams, wrapped in TLS
 * when the constructor was given an identity. Both ways of accepting go through acceptBefore,
 * which waits up to a deadline and leaves the handshake undone. accept then runs it in what is
 * left of the caller's time, while a caller of acceptPending has to call handshake itself.
 */
#include "GatewayListener.h"

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "link/SocketWait.h"
#include "link/TcpClientSocket.h"
#include "link/TlsStream.h"

namespace nox::gateway {

namespace {

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("gateway listener: " + what);
}

// Throws at the first step that fails, so a returned context holds a certificate and a key that
// fit together.
SslCtxPtr makeServerContext(const TlsIdentity& identity) {
    SslCtxPtr context(SSL_CTX_new(TLS_server_method()));
    check(context != nullptr, "TLS context");
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION);
    check(SSL_CTX_use_certificate_chain_file(context.get(), identity.certificateFile.c_str()) == 1,
          "certificate " + identity.certificateFile);
    check(SSL_CTX_use_PrivateKey_file(context.get(), identity.keyFile.c_str(), SSL_FILETYPE_PEM) == 1,
          "key " + identity.keyFile);
    check(SSL_CTX_check_private_key(context.get()) == 1, "key does not fit the certificate");
    return context;
}

}  // namespace

GatewayListener::GatewayListener(std::optional<TlsIdentity> tls, int backlog, SocketTimeouts timeouts,
                                 std::uint16_t port)
    : timeouts_(timeouts) {
    // Loaded before the socket exists: the destructor does not run when a constructor throws, so a
    // bad certificate leaves no descriptor open.
    if (tls) context_ = makeServerContext(*tls);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    check(fd_ >= 0, "socket");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(port);
    // A fixed port can be taken again at once after a restart of the emulator.
    const int reuse = 1;
    if (port != 0) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t length = sizeof local;
    // getsockname overwrites local with the bound address, which turns port 0 into the number the
    // system picked. On failure the descriptor is closed by hand, as no destructor will do it.
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(fd_, backlog) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(fd_);
        check(false, "bind or listen on 127.0.0.1");
    }
    port_ = ntohs(local.sin_port);
}

GatewayListener::~GatewayListener() { ::close(fd_); }

in_addr GatewayListener::address() const {
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    return loopback;
}

std::unique_ptr<ByteStream> GatewayListener::acceptPending(std::chrono::milliseconds wait) {
    return acceptBefore(SteadyClock::now() + wait);
}

bool GatewayListener::handshake(ByteStream& connection) const {
    auto* tls = dynamic_cast<TlsStream*>(&connection);
    return tls == nullptr || tls->handshake(timeouts_.handshake) == TlsStream::Handshake::Done;
}

std::unique_ptr<ByteStream> GatewayListener::acceptBefore(SteadyClock::time_point deadline) {
    int connection = -1;
    while (connection < 0) {
        // The deadline is a fixed point in time, so another round after a failed accept4 does not
        // extend the wait.
        if (waitForSocket(fd_, POLLIN, deadline) != WaitResult::Ready) return nullptr;
        connection = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // After these errors the listener is still usable, so the loop waits for the next
        // connection; other errors give null.
        if (connection < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
            errno != ECONNABORTED)
            return nullptr;
    }
    // A gateway answers some requests with two records, each written on its own.
    const int noDelay = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    auto tcp = TcpClientSocket::adopt(connection, timeouts_);
    if (!context_) return tcp;
    SslPtr ssl(SSL_new(context_.get()));
    if (!ssl) return nullptr;
    SSL_set_accept_state(ssl.get());
    return std::make_unique<TlsStream>(std::move(tcp), std::move(ssl), timeouts_);
}

std::unique_ptr<ByteStream> GatewayListener::accept(std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    std::unique_ptr<ByteStream> connection = acceptBefore(deadline);
    auto* tls = dynamic_cast<TlsStream*>(connection.get());
    // A null connection ends here too, because casting null gives null.
    if (tls == nullptr) return connection;
    // Rounded up so that a part of a millisecond still counts: 379.7 ms left become 380. Past the
    // deadline the value can be negative, and is raised to 0 below.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (tls->handshake(std::max(left, std::chrono::milliseconds{0})) != TlsStream::Handshake::Done) return nullptr;
    return connection;
}

}  // namespace nox::gateway
