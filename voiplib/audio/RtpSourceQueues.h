#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "nox/RtpVoIPPackage.h"

namespace nox::audio {

/// Received packets waiting per source (SSRC), the sources in the order they were
/// first seen. Readers are served from the first source that has data. Both the
/// packets per source and the number of sources are bounded, so a peer cannot make
/// the queues grow without end. Not thread-safe: the session locks around it.
class RtpSourceQueues {
public:
    RtpSourceQueues(std::size_t maxPacketsPerSource, std::size_t maxSources);

    /// Queues a packet of `ssrc`; a full queue drops its oldest packet. A new source
    /// when every slot is taken replaces the oldest source with nothing waiting, or
    /// is dropped when all of them have packets waiting.
    void push(std::uint32_t ssrc, std::unique_ptr<RtpVoIPPackage> package);

    /// The oldest packet of the first source with data; null when none waits.
    std::unique_ptr<RtpVoIPPackage> popFirst();
    /// Packets waiting at the first source with data.
    std::size_t countFirst() const;
    /// Drops every packet of the first source with data.
    void flushFirst();

private:
    struct Source {
        std::uint32_t ssrc;
        std::deque<std::unique_ptr<RtpVoIPPackage>> packets;
    };

    Source* findSource(std::uint32_t ssrc);
    Source* addSource(std::uint32_t ssrc);
    const Source* firstWithData() const;
    Source* firstWithData();

    std::size_t maxPacketsPerSource_;
    std::size_t maxSources_;
    // A deque: a packet queue cannot be moved without the chance of a throw, so a
    // vector would copy them when it grows.
    std::deque<Source> sources_;
};

}  // namespace nox::audio
