#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "nox/AsyncPacketsSink.h"
#include "nox/Packet.h"
#include "nox/TrustStore.h"

namespace nox {

/// The request/answer channel to one gateway as a link manager uses it: one request
/// and one answer at a time, under the manager's state lock; notices go to the sink.
class CommandChannel {
public:
    virtual ~CommandChannel() = default;

    virtual bool isConnected() const = 0;
    /// Writes the packet's frame; false when it could not be written whole (the link
    /// is lost, or the record cannot be framed).
    virtual bool sendPacket(const Packet& packet) = 0;
    /// Writes raw bytes (a firmware image) whole; false when that could not be done.
    /// Nothing to write counts as done.
    virtual bool sendRaw(std::span<const std::uint8_t> data) = 0;
    /// The next answer, or type NoAnswer when none came in time or the link is gone.
    virtual void receivePacket(Packet& packet) = 0;
    /// Null detaches; once this returns the old sink is never called again.
    virtual void setAsyncPacketsSink(AsyncPacketsSink* sink) = 0;
    virtual in_addr getIP() const = 0;
    virtual int getPort() const = 0;
    /// Whether the link runs over TLS.
    virtual bool isSsl() const { return false; }
    /// Ends the link; a request waiting for its answer gets NoAnswer at once. The
    /// channel stays valid until it is destroyed.
    virtual void close() {}
    /// Why the connection was refused for the gateway's certificate, when it was.
    virtual std::optional<RefusedCertificate> refusedCertificate() const { return std::nullopt; }
};

/// Opens a channel to a gateway; null, or a channel that is not connected, when the
/// connection could not be made.
using ChannelFactory =
    std::function<std::unique_ptr<CommandChannel>(in_addr address, int port, bool ssl)>;

}  // namespace nox
