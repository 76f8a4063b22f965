#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "nox/RtpVoIPPackage.h"

namespace nox::audio {

/// How much RtpSourceQueues keeps. Each source is bounded in packets and in
/// payload bytes, and the number of sources is bounded too, so that a peer
/// cannot make the queues grow without end whatever it sends.
struct RtpQueueLimits {
    std::size_t packetsPerSource;
    std::size_t bytesPerSource;
    std::size_t sources;
};

/// Received packets waiting per source (SSRC), the sources in the order they were
/// first seen. Readers are served from the first source that has data. Not
/// thread-safe: the session locks around it.
class RtpSourceQueues {
public:
    explicit RtpSourceQueues(const RtpQueueLimits& limits);

    /// Queues a packet of `ssrc`; a full queue (in packets or in bytes) drops its
    /// oldest packets until the new one fits; a packet larger than a whole queue is
    /// dropped. A new source when every slot is taken replaces the oldest source
    /// with nothing waiting, or is dropped when all of them have packets waiting.
    void push(std::uint32_t ssrc, std::unique_ptr<RtpVoIPPackage> package);

    /// The oldest packet of the first source with data; null when none waits.
    std::unique_ptr<RtpVoIPPackage> popFirst();
    /// Packets waiting at the first source with data.
    std::size_t countFirst() const;
    /// Drops every packet of the first source with data.
    void flushFirst();
    /// Payload bytes waiting in all the queues.
    std::size_t bytes() const { return bytes_; }

private:
    struct Source {
        std::uint32_t ssrc;
        std::deque<std::unique_ptr<RtpVoIPPackage>> packets;
        std::size_t bytes = 0;
    };

    Source* findSource(std::uint32_t ssrc);
    Source* addSource(std::uint32_t ssrc);
    const Source* firstWithData() const;
    Source* firstWithData();
    void dropOldest(Source& source);
    void clear(Source& source);

    RtpQueueLimits limits_;
    std::size_t bytes_ = 0;
    // A deque: a packet queue cannot be moved without the chance of a throw, so a
    // vector would copy them when it grows.
    std::deque<Source> sources_;
};

}  // namespace nox::audio
