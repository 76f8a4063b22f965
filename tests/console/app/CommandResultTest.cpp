// The stop-aware wait of a command's result: a waiter whose owner goes away leaves at
// once, and a completion still reaches it.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CommandResult.h"

namespace {

using namespace std::chrono_literals;

// The first argument of complete() is the failed flag and the second the data, so (false, 7) is a
// success carrying 7. The result is declared before the thread, whose destructor joins, so it
// outlives the completer.
TEST(CommandResultStopWait, CompletionEndsTheWait) {
    CommandResult<int> result;
    std::stop_source stop;
    std::jthread completer([&] { result.complete(false, 7); });
    EXPECT_TRUE(result.waitFor(30s, stop.get_token()));
    EXPECT_FALSE(result.failed());
    EXPECT_EQ(result.data(), 7);
}

TEST(CommandResultStopWait, StopEndsTheWaitLongBeforeItsBound) {
    CommandResult<> result;
    std::stop_source stop;
    const auto start = std::chrono::steady_clock::now();
    std::jthread stopper([&] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    EXPECT_FALSE(result.waitFor(30s, stop.get_token()));
    // Ten seconds leaves a slow machine room after the 20 ms stop, yet stays far below the 30 s
    // bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(result.failed());
}

// A completion outranks a stop: with the same stopped token the pending result gives false, the
// completed one true.
TEST(CommandResultStopWait, StopRequestedBeforeStillReportsACompletedResult) {
    std::stop_source stop;
    stop.request_stop();
    CommandResult<> pending;
    EXPECT_FALSE(pending.waitFor(30s, stop.get_token()));
    CommandResult<> done;
    done.complete(false);
    EXPECT_TRUE(done.waitFor(30s, stop.get_token()));
}

TEST(CommandResultStopWait, BoundEndsTheWaitWithoutStop) {
    CommandResult<> result;
    std::stop_source stop;
    EXPECT_FALSE(result.waitFor(20ms, stop.get_token()));
}

}  // namespace
