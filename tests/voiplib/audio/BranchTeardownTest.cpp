// Removal and destruction while a branch reconnects to a server that stalls: the
// reconnection's wait is cut short, nothing waits for the server's time-out.
#include <gtest/gtest.h>

#include <thread>

#include "BranchGraphTestBase.h"
#include "manager/ManagerCore.h"
#include "nox/VoIPSender.h"
#include "nox/VoIPTransmitter.h"

namespace nox::test {
namespace {

using Clock = std::chrono::steady_clock;

/// Longer than any bound below: a reconnection left to its own would wait this long.
constexpr int kStalledReplyMs = 6000;
// A quarter of the stalled reply wait: a teardown that sat out the whole 6000 ms would miss this
// bound by 4.5 s, so a slow machine is not mistaken for a stall.
constexpr auto kBound = 1500ms;

class BranchTeardownTest : public BranchGraphTest {
protected:
    void SetUp() override {
        BranchGraphTest::SetUp();
        // The wait is shared by the whole process, so the old value is kept here and put back in
        // TearDown; otherwise later tests would run with the long one.
        savedReplyMs_ = ManagerTimeouts::replyWaitMs.load();
        ManagerTimeouts::replyWaitMs.store(kStalledReplyMs);
        own_ = link(main_);
        // A fatal failure in SetUp keeps the test body from running, and the bodies dereference
        // own_.channel and own_.session without a check.
        ASSERT_TRUE(own_.channel);
    }
    void TearDown() override {
        ManagerTimeouts::replyWaitMs.store(savedReplyMs_);
        BranchGraphTest::TearDown();
    }

    template <class Graph>
    bool add(Graph& graph, TestGateway& server) {
        TestLink broadcast = link(server);
        return graph.addVoIPRenderer(server.login, server.password, std::move(broadcast.channel),
                                     std::move(broadcast.session));
    }

    /// Breaks the server's link and lets the watch begin a reconnection that the
    /// stalled server never answers past its greeting.
    void stallDuringReconnection(TestGateway& server) {
        // The silence must be set before the session is closed, or a quick reconnection could
        // still get its login answered and nothing would stall.
        server.control.setAnswer(RecordType::LoginReq, gateway::Answer::none());
        server.control.closeSession();
        // The first session is the login made by add(), the second is the reconnection.
        ASSERT_TRUE(server.control.waitForSessions(2, 5s)) << "the watch logs in again";
        ASSERT_TRUE(eventually([&] {
            // A recorded LoginReq counts as the reconnection's only if the caller cleared the
            // records after add(); the first login's would match at once.
            for (const Packet& record : server.control.received()) {
                if (record.header.type == RecordType::LoginReq) return true;
            }
            return false;
        }));
    }

    // Declared before own_, so the link to this gateway is destroyed before the gateway itself.
    TestGateway main_{1, "dispatcher"};
    TestLink own_;
    int savedReplyMs_ = 0;
};

TEST_F(BranchTeardownTest, DestroyingTheTransmitterEndsAStalledReconnectionWithinItsBound) {
    // Declared before the transmitter, so the server is still there while the graph is torn down.
    TestGateway server(1, "relay");
    auto relay = std::make_unique<VoIPTransmitter>("dispatcher", "secret", *own_.channel, *own_.session, "", 0,
                                                   nullptr, nullptr);
    ASSERT_TRUE(relay->init());
    ASSERT_TRUE(add(*relay, server));
    relay->start();
    server.control.clearReceived();
    stallDuringReconnection(server);
    const auto began = Clock::now();
    relay.reset();
    EXPECT_LT(Clock::now() - began, kBound);
}

TEST_F(BranchTeardownTest, RemovingTheBranchEndsAStalledReconnectionWithinItsBound) {
    TestGateway server(1, "relay");
    TestGateway other(2, "other");
    VoIPSender sender("dispatcher", "secret", *own_.channel, *own_.session);
    ASSERT_TRUE(sender.init());
    ASSERT_TRUE(add(sender, server));
    ASSERT_TRUE(add(sender, other));
    server.control.clearReceived();
    stallDuringReconnection(server);
    const auto began = Clock::now();
    // Login, address and port together name the branch to remove, which is why the two gateways
    // have different logins.
    EXPECT_TRUE(sender.removeVoIPRenderer("relay", server.hostAddress(), server.control.port()));
    EXPECT_LT(Clock::now() - began, kBound);
    // Returning quickly is not enough: the server must also see the connection go, within a
    // further 1500 ms.
    EXPECT_TRUE(server.control.waitForDisconnect(kBound)) << "the reconnection gave up its channel";

    // The other branch goes on.
    other.rtp.clearReceived();
    ASSERT_TRUE(sender.start());
    EXPECT_TRUE(other.rtp.waitForPackets(5, 3s));
    EXPECT_TRUE(other.waitForPtt(1));
}

TEST_F(BranchTeardownTest, DestroyingTheSenderWhileBranchesKeyAndTheWatchRunsEndsWithinItsBound) {
    std::vector<std::unique_ptr<TestGateway>> servers;
    auto sender = std::make_unique<VoIPSender>("dispatcher", "secret", *own_.channel, *own_.session);
    ASSERT_TRUE(sender->init());
    for (int i = 0; i < 3; ++i) {
        // The payload types come out as 1, 2, 1, so A-law and GSM branches are torn down together.
        servers.push_back(std::make_unique<TestGateway>(1 + i % 2, "relay" + std::to_string(i)));
        ASSERT_TRUE(add(*sender, *servers.back()));
    }
    servers[1]->control.setAnswer(RecordType::SetPtt, gateway::Answer::none());  // a PTT that stays unanswered
    std::jthread toggler([&](std::stop_token stop) {
        for (int i = 0; !stop.stop_requested() && i < 20; ++i) {
            // Three branches against two actions makes each branch alternate: branch 1 is started
            // at i = 0, stopped at i = 3 and started again at i = 6.
            auto branch = sender->branchAt(1 + i % 3);
            if (branch) i % 2 ? branch->stop() : branch->start();
            std::this_thread::sleep_for(5ms);
        }
    });
    std::this_thread::sleep_for(300ms);
    toggler.request_stop();
    // The toggler reaches the sender through the same unique_ptr that is reset below, so it must
    // have ended first.
    toggler.join();
    const auto began = Clock::now();
    sender.reset();
    // The extra second matches the pttReleaseMs of 1000 set by the base fixture; the sum of 2500
    // ms is still far below the stalled wait.
    EXPECT_LT(Clock::now() - began, kBound + 1000ms) << "the PTT release is given its time, then cut";
}

}  // namespace
}  // namespace nox::test
