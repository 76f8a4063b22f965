/*
 * Joins a client socket to a gateway listener over loopback, in plain TCP or TLS, and hands both
 * ends to a test. The constructor prepares the listener and, for TLS, its certificate and pin;
 * each `connect` then adds a new client to that same listener.
 */
#include "SocketTestSupport.h"

#include <future>
#include <stdexcept>

#include "link/SslClientSocket.h"
#include "link/TcpClientSocket.h"

namespace nox::test {

PairMaker::PairMaker(StreamKind kind, SocketTimeouts timeouts) : kind_(kind), timeouts_(timeouts) {
    std::optional<gateway::TlsIdentity> identity;
    if (kind == StreamKind::Tls) {
        const TestCertificate certificate = makeSelfSignedCertificate(dir_.path(), "gateway");
        identity = gateway::TlsIdentity{certificate.certificateFile, certificate.keyFile};
        listener_ = std::make_unique<gateway::GatewayListener>(identity, 16, timeouts);
        // The pin is filed under the listener's port, so the listener must exist first.
        trust_.pin(loopback(), listener_->port(), fingerprintOfDer(certificate.der));
    } else {
        listener_ = std::make_unique<gateway::GatewayListener>(identity, 16, timeouts);
    }
}

ConnectedPair PairMaker::connect() {
    ConnectedPair pair;
    if (kind_ == StreamKind::Tls)
        pair.client = std::make_unique<SslClientSocket>(trust_, timeouts_);
    else
        pair.client = std::make_unique<TcpClientSocket>(timeouts_);
    // The gateway's handshake needs a thread of its own while the client runs its half.
    auto accepted = std::async(std::launch::async, [this] { return listener_->accept(5s); });
    const ConnectResult result = pair.client->connect(loopback(), listener_->port());
    // Collected before the check below, so a failed client may wait out the five seconds of
    // `accept` before the throw.
    pair.server = accepted.get();
    if (result.status != ConnectStatus::Connected || !pair.server)
        throw std::runtime_error("test pair did not connect");
    return pair;
}

}  // namespace nox::test
