/*
 * Turns a deadline into poll calls on one descriptor, working out the time left again on each
 * pass.
 */
#include "link/SocketWait.h"

#include <poll.h>

#include <cerrno>

namespace nox {

WaitResult waitForSocket(int fd, short events, SteadyClock::time_point deadline) {
    for (;;) {
        // Rounded up: 0.4 ms left becomes 1 ms, where 0 would end the wait before the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        const int timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready > 0) return (entry.revents & POLLNVAL) ? WaitResult::Failed : WaitResult::Ready;
        if (ready == 0) {
            if (timeoutMs == 0) return WaitResult::TimedOut;
            continue;  // poll may wake a little early; look again with what is left
        }
        if (errno != EINTR) return WaitResult::Failed;
    }
}

}  // namespace nox
