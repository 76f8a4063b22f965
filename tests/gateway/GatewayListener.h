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

namespace nox::gateway {

/// The certificate and key a TLS listener presents (PEM files).
struct TlsIdentity {
    std::string certificateFile;
    std::string keyFile;
};

/// The gateway's side of the transport: listens on 127.0.0.1 at a port the system picks
/// and hands out accepted connections, in TLS when it has an identity.
class GatewayListener {
public:
    /// Throws std::runtime_error when the socket or the identity cannot be set up.
    explicit GatewayListener(std::optional<TlsIdentity> tls = std::nullopt, int backlog = 16,
                             SocketTimeouts timeouts = {});
    ~GatewayListener();
    GatewayListener(const GatewayListener&) = delete;
    GatewayListener& operator=(const GatewayListener&) = delete;

    in_addr address() const;
    std::uint16_t port() const { return port_; }

    /// The next connection within `timeout`, its TLS handshake done within the same
    /// time; null when none came or its handshake failed.
    std::unique_ptr<ByteStream> accept(std::chrono::milliseconds timeout);

private:
    const SocketTimeouts timeouts_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    SslCtxPtr context_;  // null for plain TCP
};

}  // namespace nox::gateway
