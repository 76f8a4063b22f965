#pragma once

#include <chrono>

#include "link/ByteStream.h"
#include "link/SocketWait.h"
#include "wire/Framing.h"

namespace nox {

/// Records read from a connection, for either end of the link. Before a record has
/// begun, a read waits at most the idle wait for its first byte (nothing in that time
/// leaves the stream in step, so the reader may look at its stop request and poll
/// again); once a record has begun, all of it must arrive within the record time-out.
class StreamRecordSource final : public wire::ByteSource {
public:
    StreamRecordSource(ByteStream& stream, std::chrono::milliseconds idleWait, std::chrono::milliseconds recordTimeout)
        : stream_(stream), idleWait_(idleWait), recordTimeout_(recordTimeout) {}

    /// The next read starts a record.
    void beginRecord() { begun_ = false; }

    wire::ReadResult readExactly(std::span<std::uint8_t> into) override;

private:
    ByteStream& stream_;
    const std::chrono::milliseconds idleWait_;
    const std::chrono::milliseconds recordTimeout_;
    bool begun_ = false;
    SteadyClock::time_point deadline_{};
};

}  // namespace nox
