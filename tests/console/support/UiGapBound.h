#pragma once
// How long a 20 ms UI timer may go unserved while the console talks to a gateway that
// stalls: the UI thread never waits on a link or another thread, so only its own work
// (painting, layout) stands between two ticks. Under ThreadSanitizer that work runs
// several times slower, so there the bound only catches waits on the order of a
// request's time-out; the other builds hold the UI to 200 ms.

namespace orca::test {

inline constexpr int kUiGapBoundMs =
#if defined(__SANITIZE_THREAD__)
    1000;
#else
    200;
#endif

}  // namespace orca::test
