/*
 * Exercises VoIPController through TestGraph: how a graph is matched by login, address and port,
 * what state it starts in, how its lock is released and how its control event behaves. Releasing
 * the lock also records the state passed in, so those tests check both effects. Second threads
 * take part because owning a lock depends on the thread that asks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>

#include "TestGraph.h"

namespace nox {
namespace {

using namespace std::chrono_literals;
using test::TestGraph;

TEST(VoIPControllerIdentity, IsEqualComparesLoginAddressAndPort) {
    const TestGraph graph("audiotestsrc", "dispatcher", {0x0a000001, 5000, false});
    struct Case {
        const char* login;
        std::uint32_t address;
        int port;
        bool equal;
    };
    // Login case and a trailing space count as differences. In the last row, 5000 + 65536 would
    // become 5000 again if the port were cut to 16 bits before comparing.
    const Case cases[] = {
        {"dispatcher", 0x0a000001, 5000, true},
        {"Dispatcher", 0x0a000001, 5000, false},
        {"dispatcher ", 0x0a000001, 5000, false},
        {"dispatcher", 0x0a000002, 5000, false},
        {"dispatcher", 0x0a000001, 5001, false},
        {"dispatcher", 0x0a000001, 5000 + 65536, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(graph.isEqual(c.login, c.address, c.port), c.equal) << c.login << " " << c.address << ":" << c.port;
}

TEST(VoIPControllerIdentity, StartsStoppedAndNotInitializedWithoutPayloadForNoSession) {
    const TestGraph graph;
    EXPECT_EQ(graph.getGraphState(), VoIPController::kGraphStopped);
    EXPECT_FALSE(graph.isInitialized());
    EXPECT_EQ(graph.dataType(), -1);
}

TEST(VoIPControllerRelease, KeepsTheStateAndLeavesAFreeLockFree) {
    TestGraph graph;
    EXPECT_EQ(graph.releaseVoIPControllerMutex(-1), ReturnValue(Done, NoState));
    EXPECT_EQ(graph.getGraphState(), -1);
    bool locked = false;
    std::jthread other([&] {
        locked = graph.graphLock().try_lock();
        if (locked) graph.graphLock().unlock();
    });
    other.join();
    EXPECT_TRUE(locked);
}

TEST(VoIPControllerRelease, NeverFreesALockAnotherThreadHolds) {
    TestGraph graph;
    std::latch held(1);
    std::latch done(1);
    // The first latch makes sure the lock is taken before the release is tried, the second keeps
    // it held until the checks are over.
    std::jthread holder([&] {
        graph.graphLock().lock();
        held.count_down();
        done.wait();
        graph.graphLock().unlock();  // still its own to release
    });
    held.wait();
    EXPECT_EQ(graph.releaseVoIPControllerMutex(2), ReturnValue(Done, NoState));
    EXPECT_EQ(graph.getGraphState(), 2);
    // This must not be an ASSERT: returning before the count down would leave the holder waiting
    // and its join hanging.
    EXPECT_FALSE(graph.graphLock().try_lock()) << "the holder still holds the lock";
    done.count_down();
}

TEST(VoIPControllerControlEvent, StaysSetUntilResetAndWakesWaiters) {
    TestGraph graph;
    auto& event = graph.controlEvent();
    EXPECT_FALSE(event.waitFor(10ms));
    std::jthread setter([&] { event.set(); });
    EXPECT_TRUE(event.waitFor(5000ms));
    setter.join();
    EXPECT_TRUE(event.waitFor(0ms)) << "manual reset";
    event.reset();
    EXPECT_FALSE(event.isSet());
}

}  // namespace
}  // namespace nox
