#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "link/ByteStream.h"
#include "link/ClientStream.h"
#include "link/OpenSslPtr.h"
#include "link/SocketWait.h"

namespace nox::gateway {

/// The certificate and key a TLS listener presents (PEM files).
struct TlsIdentity {
    std::string certificateFile;
    std::string keyFile;
};

/// The gateway's side of the transport: listens on 127.0.0.1 at a port the system picks
/// (or the one given) and hands out accepted connections, in TLS when it has an identity.
class GatewayListener {
public:
    /// Throws std::runtime_error when the socket or the identity cannot be set up.
    explicit GatewayListener(std::optional<TlsIdentity> tls = std::nullopt, int backlog = 16,
                             SocketTimeouts timeouts = {}, std::uint16_t port = 0);
    ~GatewayListener();
    GatewayListener(const GatewayListener&) = delete;
    GatewayListener& operator=(const GatewayListener&) = delete;

    in_addr address() const;
    std::uint16_t port() const { return port_; }

    /// The next connection within `timeout`, its TLS handshake done within the same
    /// time; null when none came or its handshake failed.
    std::unique_ptr<ByteStream> accept(std::chrono::milliseconds timeout);

    /// The next connection within `wait`, its TLS handshake not yet run: a server that
    /// serves many connections runs it with handshake() on the connection's own thread,
    /// so that a slow client holds up no other. shutdown() ends a handshake at once.
    std::unique_ptr<ByteStream> acceptPending(std::chrono::milliseconds wait);
    /// Runs the TLS handshake of a connection from acceptPending() within the handshake
    /// time-out; true at once for plain TCP.
    bool handshake(ByteStream& connection) const;

private:
    std::unique_ptr<ByteStream> acceptBefore(SteadyClock::time_point deadline);

    const SocketTimeouts timeouts_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    SslCtxPtr context_;  // null for plain TCP
};

}  // namespace nox::gateway
