// Renderer branches against gateway emulators, in a relay transmitter's graph.
#include <gtest/gtest.h>

#include <thread>

#include "BranchGraphTestBase.h"
#include "NamedRows.h"
#include "link/NoxVoIPCommStream.h"
#include "wire/RecordLayouts.h"
#include "nox/RtpVoIPSession.h"
#include "nox/VoIPTransmitter.h"

namespace nox::test {
namespace {

using nox::test::PrintTo;

/// A relay transmitter whose link gateway sends A-law, with room for branches.
class RendererBranchTest : public BranchGraphTest {
protected:
    // The transmitter is built from the dereferenced channel and session of own_, so the link has
    // to be up and checked first.
    void SetUp() override {
        BranchGraphTest::SetUp();
        own_ = link(main_);
        ASSERT_TRUE(own_.channel);
        relay_ = std::make_unique<VoIPTransmitter>("dispatcher", "secret", *own_.channel, *own_.session, "", 0,
                                                   nullptr, nullptr);
        ASSERT_TRUE(relay_->init());
    }
    // The relay goes first, while the link it was built on and the gateway emulators are still
    // there.
    void TearDown() override {
        relay_.reset();
        BranchGraphTest::TearDown();
    }

    // Channel and session are moved into the transmitter, so whether the branch is accepted or
    // refused, the test no longer holds them.
    bool add(TestGateway& server) {
        TestLink broadcast = link(server);
        return relay_->addVoIPRenderer(server.login, server.password, std::move(broadcast.channel),
                                       std::move(broadcast.session));
    }

    // Members are destroyed in reverse order: the relay before the link it uses, and the link
    // before its gateway.
    TestGateway main_{1, "dispatcher"};
    TestLink own_;
    std::unique_ptr<VoIPTransmitter> relay_;
};

struct BuildRow {
    const char* name;
    std::int32_t payload;
    const char* encoder;
};

class RendererBuildTest : public RendererBranchTest, public testing::WithParamInterface<BuildRow> {};

// The first branch gets the bare names and numbering starts with the second, so two Alaw branches
// have the encoders "CCITT A-Law Coder" and "CCITT A-Law Coder 1". The second branch sits on tee
// pad 1.
TEST_P(RendererBuildTest, EachPayloadHasItsEncoderAndASecondSinkANumberedName) {
    TestGateway first(GetParam().payload, "first");
    TestGateway second(GetParam().payload, "second");
    ASSERT_TRUE(add(first));
    ASSERT_TRUE(add(second));
    EXPECT_EQ(relay_->branchAt(0)->encoderName(), GetParam().encoder);
    EXPECT_EQ(relay_->branchAt(0)->sinkName(), "Nox VoIPRenderer");
    EXPECT_EQ(relay_->branchAt(1)->encoderName(), std::string(GetParam().encoder) + " 1");
    EXPECT_EQ(relay_->branchAt(1)->sinkName(), "Nox VoIPRenderer 1");
    EXPECT_EQ(relay_->branchAt(1)->teePad(), 1);
}

INSTANTIATE_TEST_SUITE_P(Payloads, RendererBuildTest,
                         testing::Values(BuildRow{"Alaw", 1, "CCITT A-Law Coder"}, BuildRow{"Gsm", 2, "Nox GSM Coder"},
                                         BuildRow{"Speex", 3, "Nox Speex Coder"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RendererBranchTest, APayloadNoBranchSendsIsRefusedAndItsLinkFreed) {
    TestGateway server(1, "odd");
    TestLink broadcast = link(server);
    // The channel belongs to a real login and just the session is exchanged, so the refusal comes
    // from the payload type and not from a broken link.
    auto odd = std::make_unique<RtpVoIPSession>(in_addr{}, 0);
    odd->setDataType(VoIPDataType(static_cast<VoIPDataType::DataType>(0)));
    EXPECT_FALSE(relay_->addVoIPRenderer(server.login, server.password, std::move(broadcast.channel), std::move(odd)));
    EXPECT_TRUE(server.control.waitForDisconnect(2s)) << "the refused branch's channel is closed";
    EXPECT_EQ(relay_->branchAt(0), nullptr);
}

// PTT follows start() and stop() on the branch itself; the relay's graph is not started here. A
// wish that changes nothing must not reach the server, and after a quick series the server must be
// left in the state asked for last.
TEST_F(RendererBranchTest, StartAndStopKeyTheServerAndBurstsEndInTheLastWish) {
    TestGateway server(1, "relay");
    ASSERT_TRUE(add(server));
    auto branch = relay_->branchAt(0);
    ASSERT_TRUE(branch->start());
    EXPECT_TRUE(server.waitForPtt(1));
    ASSERT_TRUE(branch->stop());
    EXPECT_TRUE(server.waitForPtt(0));
    EXPECT_EQ(server.pttSent(), (std::vector<int>{1, 0}));

    // Each burst ends in the opposite of the state it begins with: from 0 to 1, from 1 to 0, from
    // 0 to 1. At least one change therefore has to go out every time.
    const struct {
        std::vector<bool> wishes;
        int last;
    } bursts[] = {{{true, false, true}, 1}, {{false, true, false}, 0}, {{true, true, false, false, true}, 1}};
    for (const auto& burst : bursts) {
        // The wishes follow one another without waiting for the server, so those in between may or
        // may not be sent. The checks below accept both.
        for (bool on : burst.wishes) on ? branch->start() : branch->stop();
        EXPECT_TRUE(server.waitForPtt(burst.last));
        std::this_thread::sleep_for(100ms);  // nothing further may follow
        const auto sent = server.pttSent();
        EXPECT_EQ(sent.back(), burst.last);
        // The record is not cleared between bursts, so this also compares the first value of a
        // burst with the last one before it.
        for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_NE(sent[i], sent[i - 1]) << "only changes go out";
    }
}

// A deny is still an answer, so it proves that the server is there. With no answer the test of the
// connection fails and the branch counts as disconnected from then on.
TEST_F(RendererBranchTest, AKeepAliveDenyMeansAlive) {
    TestGateway server(1, "relay");
    ASSERT_TRUE(add(server));
    server.control.setAnswer(RecordType::SerialGetParamsReq, gateway::Answer::deny(1));
    EXPECT_TRUE(relay_->branchAt(0)->testConnection());
    server.control.setAnswer(RecordType::SerialGetParamsReq, gateway::Answer::none());
    EXPECT_FALSE(relay_->branchAt(0)->testConnection());
    EXPECT_FALSE(relay_->branchAt(0)->isConnected());
}

// Nothing here calls reconnect(); the branch's own watch has to notice the closed session and log
// in again.
TEST_F(RendererBranchTest, AClosedSessionIsReconnectedByTheWatchAndPttKeyedAgain) {
    TestGateway server(1, "relay");
    ASSERT_TRUE(add(server));
    auto branch = relay_->branchAt(0);
    branch->start();
    ASSERT_TRUE(server.waitForPtt(1));
    // The records of the first login are cleared before the session closes. Otherwise the PTT from
    // before could pass for the one keyed after the reconnection, and a later clear could wipe out
    // the new one.
    server.control.clearReceived();
    const std::size_t packetsBefore = server.rtp.received().size();
    server.control.closeSession();
    // The second session is the new login; the first was made when the branch was added.
    EXPECT_TRUE(server.control.waitForSessions(2, 5s));
    EXPECT_TRUE(server.waitForPtt(1)) << "PTT is keyed again on the new login";
    EXPECT_TRUE(eventually([&] { return branch->isConnected(); }));
    EXPECT_TRUE(server.rtp.waitForPackets(packetsBefore + 1, 2s)) << "the new session sends its first packet";
}

// One way to make the next login fail. spoil changes the emulator's configuration or the branch's
// channel factory after the first login has succeeded.
struct RefusalRow {
    const char* name;
    std::function<void(TestGateway&)> spoil;
};

class RendererRefusalTest : public RendererBranchTest, public testing::WithParamInterface<RefusalRow> {};

// Takes a keyed branch through a failed reconnection, then removes the obstacle and expects the
// same branch object to come back with PTT keyed. A failed attempt must leave it disconnected but
// able to try again.
TEST_P(RendererRefusalTest, AFailedReconnectionGivesUpAndIsTriedAgainLater) {
    TestGateway server(1, "relay");
    ASSERT_TRUE(add(server));
    auto branch = relay_->branchAt(0);
    branch->start();
    ASSERT_TRUE(server.waitForPtt(1));
    const gateway::GatewayConfig good = server.control.config();
    audio::BranchPeriods::watchMs.store(6000);  // this test calls the branch itself
    // The obstacle is in place before the session closes, so no reconnection can find the gateway
    // as it was.
    GetParam().spoil(server);
    server.control.closeSession();
    ASSERT_TRUE(server.control.waitForDisconnect(2s));
    EXPECT_FALSE(branch->testConnection());
    EXPECT_FALSE(branch->reconnect());
    EXPECT_FALSE(branch->isConnected());
    EXPECT_FALSE(branch->testConnection()) << "the branch holds no channel now";

    // Takes back both kinds of obstacle, whichever the row used: the configuration here, the
    // channel factory on the next line. The 50 ms connection limit of the last row is left in
    // force, but the delay that exceeded it is gone.
    server.control.updateConfig([&](gateway::GatewayConfig& config) { config = good; });
    audio::setBranchChannelFactory({});
    server.control.clearReceived();
    EXPECT_TRUE(branch->reconnect());
    EXPECT_TRUE(server.waitForPtt(1));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RendererRefusalTest,
    testing::Values(RefusalRow{"Greeting12",
                               [](TestGateway& s) {
                                   s.control.updateConfig([](auto& c) { c.greeting.protocolMinor = 2; });
                               }},
                    RefusalRow{"Greeting20",
                               [](TestGateway& s) {
                                   s.control.updateConfig([](auto& c) {
                                       c.greeting.protocolMajor = 2;
                                       c.greeting.protocolMinor = 0;
                                   });
                               }},
                    RefusalRow{"AdministratorCredentials",
                               [](TestGateway& s) {
                                   s.control.updateConfig([](auto& c) { c.users.front().privileges.level = 0; });
                               }},
                    RefusalRow{"ChannelSlowerThanTheLimit",
                               [](TestGateway&) {
                                   // The factory waits 120 ms against a limit of 50 ms, so the
                                   // channel that it does deliver comes too late.
                                   audio::BranchPeriods::connectLimitMs.store(50);
                                   // Fetched before the replacement is set and captured by value:
                                   // the lambda outlives this function, and fetching the factory
                                   // inside it would return the lambda itself and recurse without
                                   // end.
                                   ChannelFactory real = audio::branchChannelFactory();
                                   audio::setBranchChannelFactory([real](in_addr address, int port, bool ssl) {
                                       std::this_thread::sleep_for(120ms);
                                       return real(address, port, ssl);
                                   });
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// The server comes back asking for another payload, which the branch's present encoder cannot
// supply. reconnect() has to exchange the encoder inside a running graph and then bring both the
// relay and PTT back to where they were.
TEST_F(RendererBranchTest, AlawToSpeexRebuildsTheBranchWithTheOwnerBackInItsState) {
    TestGateway server(1, "relay");
    ASSERT_TRUE(add(server));
    ASSERT_TRUE(relay_->start());
    ASSERT_TRUE(eventually([&] { return relay_->getGraphState() == VoIPController::kGraphRunning; }));
    // Starting the relay is what keys the server here; the test does not call start() on the
    // branch.
    ASSERT_TRUE(server.waitForPtt(1));
    auto branch = relay_->branchAt(0);
    EXPECT_EQ(branch->encoderName(), "CCITT A-Law Coder");

    // Keeps the watch from reconnecting first, so that the call below does the rebuilding and its
    // result can be checked.
    audio::BranchPeriods::watchMs.store(6000);
    // Changed while the old session is still open, so the next login is certain to meet payload 3.
    server.control.updateConfig([](auto& c) { c.payloadType = 3; });
    server.control.closeSession();
    ASSERT_TRUE(server.control.waitForDisconnect(2s));
    EXPECT_FALSE(branch->testConnection());
    server.control.clearReceived();
    // The rebuilt branch sends from within the reconnection on.
    server.rtp.expectPayloadBytes(gateway::packetPayloadBytes(3));
    EXPECT_TRUE(branch->reconnect());
    // Read through the pointer taken before the rebuild: the branch object stays and its encoder
    // changes.
    EXPECT_EQ(branch->encoderName(), "Nox Speex Coder");
    EXPECT_EQ(relay_->getGraphState(), VoIPController::kGraphRunning) << "the relay runs again";
    EXPECT_TRUE(server.waitForPtt(1));

    // The rebuilt branch sends bare 20-byte frames: the relayed tone, no stream headers.
    server.rtp.clearReceived();
    // The tone enters at the relay's own gateway and is measured at the broadcast server, so it
    // has to pass through the whole rebuilt graph.
    ASSERT_TRUE(main_.rtp.startTone(1, 1000.0));
    ASSERT_TRUE(server.rtp.waitForPackets(10, 5s));
    main_.rtp.stopTone();
    for (std::size_t size : payloadSizes(server.rtp.received())) EXPECT_EQ(size, 20u);
}

}  // namespace
}  // namespace nox::test
