#pragma once

#include <chrono>

namespace nox {

using SteadyClock = std::chrono::steady_clock;

enum class WaitResult { Ready, TimedOut, Failed };

/// Waits until the socket reports one of `events` (an error or hang-up counts as ready:
/// the next call on the socket reveals it) or the deadline passes. A deadline already
/// past still looks once. Interrupted waits go on with the time that is left.
WaitResult waitForSocket(int fd, short events, SteadyClock::time_point deadline);

}  // namespace nox
