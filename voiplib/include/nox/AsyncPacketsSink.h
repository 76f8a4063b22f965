#pragma once

#include "nox/Export.h"
#include "nox/Packet.h"

namespace nox {

/// Takes the gateway's notices from a command channel, on the channel's reader
/// thread, in the order read; once with type RecordType::ConnectionLost when the
/// link is lost.
class NOX_EXPORT AsyncPacketsSink {
public:
    AsyncPacketsSink() = default;
    AsyncPacketsSink(const AsyncPacketsSink&) = default;
    AsyncPacketsSink& operator=(const AsyncPacketsSink&) = default;
    virtual ~AsyncPacketsSink();

    virtual void onIncommingPacket(const Packet& packet) = 0;
};

}  // namespace nox
