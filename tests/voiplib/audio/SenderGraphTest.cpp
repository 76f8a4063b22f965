// The sender: the capture to the link's gateway and its broadcast servers.
#include <gtest/gtest.h>

#include "AudioSignals.h"
#include "BranchGraphTestBase.h"
#include "nox/VoIPSender.h"

namespace nox::test {
namespace {

class SenderGraphTest : public BranchGraphTest {};

TEST_F(SenderGraphTest, TheToneReachesTheLinkAndTwoBroadcastServersDecodable) {
    TestGateway main(1, "dispatcher");
    TestGateway alaw(1, "relay-a");
    TestGateway gsm(2, "relay-g");
    TestLink own = link(main);
    ASSERT_TRUE(own.channel);
    VoIPSender sender("dispatcher", "secret", *own.channel, *own.session);
    ASSERT_TRUE(sender.init());
    for (TestGateway* server : {&alaw, &gsm}) {
        TestLink broadcast = link(*server);
        ASSERT_TRUE(sender.addVoIPRenderer(server->login, server->password, std::move(broadcast.channel),
                                           std::move(broadcast.session)));
    }
    for (TestGateway* server : {&main, &alaw, &gsm}) server->rtp.clearReceived();
    ASSERT_TRUE(sender.start());
    EXPECT_TRUE(alaw.waitForPtt(1));
    EXPECT_TRUE(gsm.waitForPtt(1));
    const struct {
        TestGateway* gateway;
        int payload;
        std::size_t size;
    } rows[] = {{&main, 1, 160}, {&alaw, 1, 160}, {&gsm, 2, 33}};
    for (const auto& row : rows) {
        ASSERT_TRUE(row.gateway->rtp.waitForPackets(25, 5s)) << row.gateway->login;
    }
    ASSERT_TRUE(sender.stop());
    EXPECT_TRUE(alaw.waitForPtt(0));
    EXPECT_TRUE(main.pttSent().empty()) << "the link manager keys the link's own gateway";
    for (const auto& row : rows) {
        auto packets = row.gateway->rtp.received();
        for (std::size_t size : payloadSizes(packets)) EXPECT_EQ(size, row.size) << row.gateway->login;
        const auto samples = decodedAudio(packets, row.payload);
        ASSERT_GT(samples.size(), 2000u);
        const std::span<const std::int16_t> settled(samples.begin() + 800, samples.end());
        EXPECT_NEAR(toneFrequency(settled, 8000), 1000.0, 20.0) << row.gateway->login;
        EXPECT_GT(rms(settled), 1000.0) << row.gateway->login;
    }
}

}  // namespace
}  // namespace nox::test
