// The command queue and the worker, destruction, isAdministrator and the listener
// registry.

#include <gtest/gtest.h>

#include <thread>

#include "ConnectionTestSupport.h"
#include "ServerCommands.h"
#include "wire/RecordLayouts.h"

namespace nox::test {
namespace {

using gateway::Answer;

/// Keeps the worker inside a request until the emulator answers after `wait`.
std::shared_ptr<const CServerConnection::ParameterResult> holdWorker(ConnectionRig& rig,
                                                                     std::chrono::milliseconds wait) {
    // The delay applies to one answer only, so parameter requests that a test queues later are not
    // held up as well.
    rig.emulator().setAnswer(RecordType::ParameterOpReq, Answer::standard().delayed(wait).once());
    // The request goes through the queue like every other command. The shared result it returns
    // lets the test see later whether the held request succeeded.
    auto held = rig.connection().accessServerParameter(parameterRequest(gateway::MacParameter));
    // Returns only once the emulator has the request, so the worker is then waiting for the reply
    // and everything the test queues lines up behind it. The count of 1 relies on login() having
    // cleared the records beforehand.
    EXPECT_TRUE(rig.emulator().waitForReceived(1, 3s));
    return held;
}

TEST(CommandQueue, ADisconnectDropsTheWaitingCommandsAndRunsNext) {
    ConnectionRig rig;
    rig.loginAdministrator();
    CServerConnection& connection = rig.connection();
    // The 400 ms delay stays below the 700 ms reply wait, so the held request still gets its
    // answer in time and can succeed.
    const auto held = holdWorker(rig, 400ms);

    std::vector<std::shared_ptr<const CServerConnection::FlagResult>> waiting;
    // With the worker held, none of these five presses can start before the disconnect is queued
    // behind them.
    for (std::uint8_t key = 0; key < 5; ++key) {
        waiting.push_back(connection.sendPressKey(key, true, true));
    }
    const auto queued = std::chrono::steady_clock::now();
    connection.disconnect();
    for (const auto& result : waiting) {
        ASSERT_TRUE(result->waitFor(0ms));  // failed at once, not after the request
        EXPECT_TRUE(result->failed());
    }
    // The bound of 100 ms is well below the 400 ms hold. The presses were therefore failed by
    // disconnect() itself and not by the worker reaching them.
    EXPECT_LT(std::chrono::steady_clock::now() - queued, 100ms);
    ASSERT_TRUE(held->waitFor(3s));
    // A disconnect drops what is waiting but does not cut off the request already under way, which
    // still completes with its answer.
    EXPECT_FALSE(held->failed());
    rig.drain();
    EXPECT_EQ(connection.getManager().getStateId(), Disconnected);
    // Login cleared the earlier records, so the held parameter request is the single entry. A key
    // press that slipped through would add another.
    EXPECT_EQ(rig.received(), std::vector<std::string>{"18"});  // no key press went out
}

TEST(CommandQueue, OtherCommandsKeepTheirOrder) {
    ConnectionRig rig;
    rig.loginAdministrator();
    CServerConnection& connection = rig.connection();
    // The hold gives the test 300 ms to queue the three requests and the connection test before
    // the first of them can run.
    const auto held = holdWorker(rig, 300ms);
    std::vector<std::shared_ptr<const CServerConnection::ParameterResult>> results;
    for (const char* name : {"a.one", "b.two", "c.three"}) {
        results.push_back(connection.accessServerParameter(parameterRequest(name)));
    }
    connection.testConnection();
    rig.drain();
    std::vector<std::string> names;
    for (const Packet& record : rig.emulator().received()) {
        if (record.header.type == RecordType::ParameterOpReq) {
            // The name's length comes from the record and not from a terminator: "a.one" gives
            // length1 5, so the bytes at offsets 12 to 16 of the body are read.
            const auto length = static_cast<std::size_t>(wire::decodeBody<ParameterOp>(record).length1);
            names.emplace_back(reinterpret_cast<const char*>(record.body.data() + 12), length);
        }
    }
    // The held request is among the records too, and comes first because it was sent before the
    // others were queued.
    EXPECT_EQ(names, (std::vector<std::string>{gateway::MacParameter, "a.one", "b.two", "c.three"}));
    // The connection test was queued last, so its record has to be the last one the emulator got.
    EXPECT_EQ(rig.received().back(), "200:255");
}

TEST(CommandQueue, CommandsQueuedAsTheWorkerGoesIdleAllRun) {
    ConnectionRig rig;
    CServerConnection& connection = rig.makeConnection(UserLogin, UserPassword);
    constexpr int Threads = 4;
    constexpr int PerThread = 200;
    // All 800 slots exist before the threads start, and each thread writes only its own range:
    // thread 2 stores its press 5 in slot 405. That is why the vector needs no lock.
    std::vector<std::shared_ptr<const CServerConnection::FlagResult>> results(Threads * PerThread);
    {
        // The jthreads join when this block ends, so every slot is filled before the loop below
        // reads it.
        std::vector<std::jthread> queuers;
        for (int t = 0; t < Threads; ++t) {
            // The thread number is captured by value because the loop changes `t` while the
            // threads run. Everything else is shared by reference.
            queuers.emplace_back([&, t] {
                for (int i = 0; i < PerThread; ++i) {
                    // Disconnected: each press is carried out at once and fails, so the
                    // worker keeps finding its queue empty.
                    results[t * PerThread + i] = connection.sendPressKey(1, true, true);
                    // Giving up the processor at every eighth press varies the timing, so that
                    // presses also arrive just as the worker finds the queue empty.
                    if (i % 8 == 0) {
                        std::this_thread::yield();
                    }
                }
            });
        }
    }
    for (const auto& result : results) {
        // A command left behind in the queue while the worker sleeps would never complete, and
        // shows up here as a wait that runs out.
        ASSERT_TRUE(result->waitFor(5s));
    }
}

TEST(Destruction, ReturnsWithinTheRequestsBoundAndFailsTheCallers) {
    ConnectionRig rig;
    rig.loginAdministrator();
    // Taken while the connection is up, so the count includes its threads. The emulator's own
    // threads are there in both counts.
    const int threads = threadCount();
    const auto held = holdWorker(rig, 5s);  // beyond the reply wait
    // This request waits behind the held one and never reaches the emulator, so destruction has
    // one caller under way and one queued to fail.
    const auto waiting = rig.connection().getUserList();
    const auto start = std::chrono::steady_clock::now();
    rig.destroyConnection();
    const auto took = std::chrono::steady_clock::now() - start;
    // The limit is 700 + 1500 = 2200 ms, far below the 5 s delay, so the destructor cannot have
    // waited for the late answer.
    EXPECT_LT(took, std::chrono::milliseconds(ShortWaits::ReplyWaitMs + 1500));
    // The results are shared, so they can still be read after the connection is gone. A wait of 0
    // ms demands that they were completed before the destructor returned.
    ASSERT_TRUE(held->waitFor(0ms));
    EXPECT_TRUE(held->failed());
    ASSERT_TRUE(waiting->waitFor(0ms));
    EXPECT_TRUE(waiting->failed());
    EXPECT_LT(threadCount(), threads);  // the worker and the manager's threads are gone
}

TEST(Destruction, WhileTheLinkPlaysOrACallerWaits) {
    ConnectionRig rig;
    rig.loginUser();
    rig.emulator().setAnswer(RecordType::MainConfigReq, Answer::none());
    const auto result = rig.connection().getMainConfig();
    std::atomic<bool> waiting{false};
    // The caller would wait up to 30 s, so joining it within the 3 s limit shows that the result
    // was completed and woke it.
    std::jthread caller([&] {
        waiting.store(true);
        result->waitFor(30s);
    });
    // The flag is set just before the wait begins, so from here on the caller is at or about to
    // enter waitFor().
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));
    const auto start = std::chrono::steady_clock::now();
    rig.destroyConnection();
    caller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_TRUE(result->isComplete());
    EXPECT_TRUE(result->failed());
}

TEST(Destruction, NothingIsQueuedOnceStopped) {
    ConnectionRig rig;
    CServerConnection& connection = rig.makeConnection(UserLogin, UserPassword);
    connection.setBusy(true);
    EXPECT_FALSE(connection.isAdministrator());  // at once when busy
    connection.setBusy(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection.isAdministrator());  // no login answer: after the bound
    const auto waited = std::chrono::steady_clock::now() - start;
    // With AdminWaitMs at 600, the accepted range runs from 550 ms to just under 1100 ms, which
    // leaves room for timer rounding and a loaded machine.
    EXPECT_GE(waited, std::chrono::milliseconds(ShortWaits::AdminWaitMs - 50));
    EXPECT_LT(waited, std::chrono::milliseconds(ShortWaits::AdminWaitMs + 500));
}

TEST(Destruction, TheLinkLeavesItsArbiterWhilePlaying) {
    // Declared before the rig, so it is destroyed after it. The rig and its connection only borrow
    // the pointer.
    CArbiter arbiter(ArbiterTiming{.pass = 10ms, .playAllowance = 500ms});
    ConnectionRig rig(ConnectionRig::Options{.arbiter = &arbiter});
    rig.loginUser();
    CServerConnection& connection = rig.connection();
    EXPECT_EQ(connection.getArbiter(), &arbiter);
    connection.deactivateSquelch();  // open for monitoring: the link receives and asks to play
    ASSERT_TRUE(eventually([&] { return connection.getManager().isPlayingRequested(); }));
    rig.destroyConnection();  // the arbiter must not reach the manager after this
    // Gives the arbiter several of its 10 ms passes after the manager is gone. There is nothing to
    // assert: the test passes if nothing touches the destroyed manager.
    std::this_thread::sleep_for(50ms);
}

TEST(Destruction, OnceTheWorkerHasStoppedNothingWaitsForIt) {
    ConnectionRig rig;
    rig.loginAdministrator();
    CServerConnection& connection = rig.connection();
    // Queuing the stop by hand ends the worker while the connection object lives on, a state that
    // otherwise exists only inside the destructor.
    connection.enqueueCommand(std::make_unique<CServerConnection::ThreadCommand>(CServerConnection::Stop));
    ASSERT_TRUE(eventually([&] { return !connection.isAlive(); }));
    EXPECT_FALSE(connection.isConnected());  // the stop disconnected, and the flag says so
    // No worker is left to run this request, so it has to be failed at the call. Otherwise its
    // caller would wait for nothing.
    const auto late = connection.getUserList();
    ASSERT_TRUE(late->waitFor(0ms));
    EXPECT_TRUE(late->failed());
}

/// Counts its notifications, and tells when it is deleted.
class CountingListener final : public CConnectionListener {
public:
    // The counters belong to the test, so they can still be read after the listener has been
    // deleted.
    CountingListener(std::atomic<int>& calls, std::atomic<int>& deleted) : calls_(calls), deleted_(deleted) {}
    ~CountingListener() override { deleted_.fetch_add(1); }
    void onActivate() override { calls_.fetch_add(1); }
    void onDeactivate() override { calls_.fetch_add(1); }
    void onError(ReturnValue) override { calls_.fetch_add(1); }
    void onStateDestroy() override { calls_.fetch_add(1); }

private:
    std::atomic<int>& calls_;
    std::atomic<int>& deleted_;
};

TEST(StateListeners, AreHeardGivenBackAndDeletedWithTheConnection) {
    ConnectionRig rig;
    CServerConnection& connection = rig.makeConnection(UserLogin, UserPassword);
    std::atomic<int> idleCalls{0}, removedCalls{0}, deleted{0};
    // The connection takes ownership of the listener. The raw pointer it returns serves as the
    // handle for removing it later.
    CConnectionListener* idle =
        connection.addStateListener(Idle, std::make_unique<CountingListener>(idleCalls, deleted));
    CConnectionListener* removed =
        connection.addStateListener(Disconnected, std::make_unique<CountingListener>(removedCalls, deleted));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->GetConnection(), &connection);
    // No listener can be added for NoState: the call returns null and the listener handed in is
    // deleted at once, which makes the first deletion.
    EXPECT_EQ(connection.addStateListener(NoState, std::make_unique<CountingListener>(removedCalls, deleted)),
              nullptr);
    EXPECT_EQ(deleted.load(), 1);

    // Removal hands ownership back to the caller and clears the listener's connection. Removing
    // the same pointer a second time finds nothing and gives null.
    std::unique_ptr<CConnectionListener> back = connection.removeStateListener(removed);
    ASSERT_EQ(back.get(), removed);
    EXPECT_EQ(back->GetConnection(), nullptr);
    EXPECT_EQ(connection.removeStateListener(removed), nullptr);

    rig.loginUser();
    EXPECT_GE(idleCalls.load(), 1);
    EXPECT_EQ(removedCalls.load(), 0);
    const int heard = idleCalls.load();
    rig.destroyConnection();  // disconnects: the idle state is left, but no one hears it
    EXPECT_EQ(idleCalls.load(), heard);
    // The count goes from 1 for the refused listener to 2 for the idle one, deleted with the
    // connection. The listener given back is the test's, and brings it to 3 only when reset.
    EXPECT_EQ(deleted.load(), 2);
    back.reset();
    EXPECT_EQ(deleted.load(), 3);
}

}  // namespace
}  // namespace nox::test
