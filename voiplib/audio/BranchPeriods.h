#pragma once

// The periods of the renderer branches and the graphs that own them. Tests shorten
// them; each is read when it is used.

#include <atomic>
#include <functional>
#include <memory>

#include "link/CommandChannel.h"

namespace nox::audio {

struct BranchPeriods {
    /// How often the transmitter's worker takes the latest request.
    static inline std::atomic<int> requestPollMs{20};
    /// How often the broadcast branches' links are tested, and a broken one reconnected.
    static inline std::atomic<int> watchMs{6000};
    /// Longest a reconnection's channel may take to come up; a slower one is given up.
    static inline std::atomic<int> connectLimitMs{15000};
    /// How long removal and destruction give a branch to release its server's PTT.
    static inline std::atomic<int> pttReleaseMs{1000};
    /// How long a recording's end of stream may take to reach its file.
    static inline std::atomic<int> recorderEndMs{1000};
};

/// Where a branch's reconnection gets its channel: the library's own factory with
/// the global trust store, unless a test replaced it.
ChannelFactory branchChannelFactory();
/// Replaces the factory (empty: back to the library's own).
void setBranchChannelFactory(ChannelFactory factory);

}  // namespace nox::audio
