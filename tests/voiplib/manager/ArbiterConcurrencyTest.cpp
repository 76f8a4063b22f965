// The arbiter's hand-off, its play threads and its locks under threads that
// race it, on managers logged in to gateway emulators.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ArbiterRig.h"
#include "wire/RecordLayouts.h"

namespace nox::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ArbiterConcurrency : public testing::Test {
protected:
    static void SetUpTestSuite() { useTestSoundDevices(); }
};

TEST_F(ArbiterConcurrency, EveryWaitingRequestIsServedWhileTheWorkerGoesIdle) {
    CArbiter arbiter({5ms, CArbiter::kPlayAllowance});
    ArbiterLink first(arbiter, 3, ReceiverKind::None);
    ArbiterLink second(arbiter, 5, ReceiverKind::None);
    ASSERT_TRUE(first.loggedIn() && second.loggedIn());
    first.receive("", true);
    second.receive("", true);

    constexpr int kThreads = 8;
    constexpr int kRequests = 25;
    std::atomic<int> answered{0};
    {
        std::vector<std::jthread> askers;
        for (int t = 0; t < kThreads; ++t) {
            askers.emplace_back([&, t] {
                for (int i = 0; i < kRequests; ++i) {
                    ArbiterLink& link = (t + i) % 2 ? first : second;
                    if (arbiter.requestPlayback(link.manager(), i % 3 != 0, true, i % 5 == 0) ==
                        ReturnValue(Done, NoState)) {
                        ++answered;
                    }
                    // Gaps let the worker fall idle between bursts.
                    if (i % 7 == 0) std::this_thread::sleep_for(15ms);
                }
            });
        }
    }
    EXPECT_EQ(answered.load(), kThreads * kRequests);
    // A last request with wait sees what it asked for carried out.
    ASSERT_EQ(arbiter.requestPlayback(first.manager(), true, true, true), ReturnValue(Done, NoState));
    for (ArbiterLink* link : {&first, &second}) {
        EXPECT_EQ(link->manager().isPlaying(), link->manager().isPlayingRequested());
    }
    EXPECT_TRUE(first.manager().isPlaying());
}

TEST_F(ArbiterConcurrency, AWaiterReturnsWhileAnotherLinkKeepsTheWorkerFromGoingIdle) {
    constexpr auto kPass = 5ms;
    CArbiter arbiter({kPass, CArbiter::kPlayAllowance});
    ArbiterLink waiting(arbiter, 3, ReceiverKind::None);
    ArbiterLink asking(arbiter, 5, ReceiverKind::None);
    ASSERT_TRUE(waiting.loggedIn() && asking.loggedIn());
    waiting.receive("", true);
    asking.receive("", true);

    // Requests without wait come faster than passes: the worker never idles
    // while they go on, so a waiter that waited for it to idle would hang.
    std::atomic<bool> flooding{true};
    std::atomic<bool> waited{false};
    std::jthread flood([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            arbiter.requestPlayback(asking.manager(), true, false, false);
            std::this_thread::sleep_for(kPass / 5);
        }
        flooding = false;
    });
    std::this_thread::sleep_for(20 * kPass);

    std::jthread waiter([&] {
        EXPECT_EQ(arbiter.requestPlayback(waiting.manager(), true, true, true), ReturnValue(Done, NoState));
        waited = true;
    });
    EXPECT_TRUE(waitFor([&] { return waited.load(); }, 1s));
    EXPECT_TRUE(flooding.load());  // it returned while the worker was still busy
    EXPECT_TRUE(waiting.manager().isPlayingRequested());
    EXPECT_TRUE(waiting.manager().isPlaying());  // its pass was carried out
    flood.request_stop();
}

TEST_F(ArbiterConcurrency, APlayThreadBeyondItsAllowanceIsLeftToFinishAndWaitedForAtDeletion) {
    constexpr auto kAllowance = 300ms;
    CArbiter arbiter({10ms, kAllowance});
    ArbiterLink link(arbiter, 5, ReceiverKind::Blocking);
    ASSERT_TRUE(link.loggedIn());
    link.receive("", true);

    auto began = Clock::now();
    ASSERT_EQ(arbiter.requestPlayback(link.manager(), true, true, false), ReturnValue(Done, NoState));
    EXPECT_GE(Clock::now() - began, kAllowance);
    EXPECT_LT(Clock::now() - began, kAllowance + 1500ms);
    ASSERT_TRUE(link.blocking()->waitUntilStarted(1s));
    ASSERT_FALSE(link.blocking()->releaseCodes().empty());
    EXPECT_EQ(link.blocking()->releaseCodes().front(), -1);

    // The worker goes on: a pause waits behind the blocked start and overruns too.
    began = Clock::now();
    ASSERT_EQ(arbiter.requestPlayback(link.manager(), false, true, true), ReturnValue(Done, NoState));
    EXPECT_LT(Clock::now() - began, kAllowance + 1500ms);

    std::atomic<bool> deleted{false};
    std::jthread deleter([&] {
        arbiter.deleteManager(&link.manager());
        deleted = true;
    });
    std::this_thread::sleep_for(kAllowance);
    EXPECT_FALSE(deleted.load());  // a play thread of it still runs
    link.blocking()->release();
    deleter.join();
    EXPECT_TRUE(deleted.load());
}

TEST_F(ArbiterConcurrency, PttUsersChangingOnTwoLinksAtOnceNeverDeadlock) {
    CArbiter arbiter({5ms, CArbiter::kPlayAllowance});
    ArbiterLink first(arbiter, 3);
    ArbiterLink second(arbiter, 5);
    ASSERT_TRUE(first.loggedIn() && second.loggedIn());
    first.manager().addMutedUser("bob");
    second.manager().addMutedUser("alice");

    auto notice = [](std::uint32_t state, const char* user) {
        return wire::makePacket(RecordType::AsyncPttChanged, AsyncPttChanged{state, FixedText<32>::of(user)});
    };
    {
        std::vector<std::jthread> gateways;
        for (ArbiterLink* link : {&first, &second}) {
            gateways.emplace_back([&, link](std::stop_token stop) {
                const char* users[] = {"alice", "bob", "carol"};
                for (int i = 0; !stop.stop_requested(); ++i) {
                    link->emulator().sendNotice(notice(i % 4 == 3 ? 0 : 1, users[i % 3]));
                    std::this_thread::sleep_for(2ms);
                }
            });
        }
        std::this_thread::sleep_for(1500ms);
    }
    // Every lock came free: the arbiter still serves a waiting request.
    const auto began = Clock::now();
    EXPECT_EQ(arbiter.requestPlayback(first.manager(), false, true, true), ReturnValue(Done, NoState));
    EXPECT_LT(Clock::now() - began, 2 * CArbiter::kPlayAllowance + 1s);
}

}  // namespace
}  // namespace nox::test
