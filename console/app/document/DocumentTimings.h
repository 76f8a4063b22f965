#pragma once

#include <atomic>

/// The document's periods and bounds; tests shorten them.
struct DocumentTimings {
    /// How often the watchdog tests the links that have no window of their own.
    static inline std::atomic<int> watchdogPeriodMs{6000};
    /// How long the exit road waits for each link to go down before it gives up on it.
    static inline std::atomic<int> exitLinkWaitMs{12000};
    /// How often the exit road looks whether a link is down.
    static inline std::atomic<int> exitPollMs{20};
    /// The pause after the last link is down, for the library's own threads to settle.
    static inline std::atomic<int> exitSettleMs{100};
};
