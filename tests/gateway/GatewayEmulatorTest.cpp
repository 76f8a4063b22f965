// The emulator's overrides, stall and sessions, seen from the library's command channel.
#include "GatewayEmulator.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <thread>

#include "link/NoxVoIPCommStream.h"
#include "link/wire/RecordLayouts.h"

namespace nox::gateway {
namespace {

using namespace std::chrono_literals;
using T = RecordType;
using wire::makePacket;

Packet takeAnswer(NoxVoIPCommStream& channel) {
    Packet answer;
    channel.receivePacket(answer);
    return answer;
}

class GatewayEmulatorTest : public testing::Test {
protected:
    static EmulatorTimeouts timeouts() {
        EmulatorTimeouts t;
        t.poll = 20ms;
        return t;
    }

    std::unique_ptr<NoxVoIPCommStream> open() {
        CommStreamTimeouts t;
        t.replyWait = 2s;
        t.readerPoll = 20ms;
        auto channel = NoxVoIPCommStream::create(emulator_.address(), emulator_.port(), false, t);
        if (channel && takeAnswer(*channel).header.type != T::ProtocolInfo) return nullptr;
        return channel;
    }

    std::int32_t ask(NoxVoIPCommStream& channel, const Packet& request) {
        channel.sendPacket(request);
        return takeAnswer(channel).header.type;
    }

    GatewayEmulator emulator_{GatewayConfig{}, std::nullopt, 0, timeouts()};
};

TEST_F(GatewayEmulatorTest, OverridesReplaceTheTableUntilCleared) {
    auto channel = open();
    ASSERT_NE(channel, nullptr);
    const Packet gpioRead = makePacket(T::GpioReadReq);

    emulator_.setAnswer(T::GpioReadReq, Answer::deny(1).once());
    EXPECT_EQ(ask(*channel, gpioRead), T::Deny);
    EXPECT_EQ(ask(*channel, gpioRead), T::GpioPins);

    emulator_.setAnswer(T::GpioReadReq, Answer::with({makePacket(T::Ack), makePacket(T::Reply105)}));
    EXPECT_EQ(ask(*channel, gpioRead), T::Ack);
    EXPECT_EQ(takeAnswer(*channel).header.type, T::Reply105);
    EXPECT_EQ(ask(*channel, gpioRead), T::Ack);
    EXPECT_EQ(takeAnswer(*channel).header.type, T::Reply105);
    emulator_.clearAnswer(T::GpioReadReq);

    emulator_.setAnswer(T::GpioReadReq, Answer::standard().delayed(200ms));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(*channel, gpioRead), T::GpioPins);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

    emulator_.clearAnswers();
    EXPECT_EQ(ask(*channel, gpioRead), T::GpioPins);
    ASSERT_TRUE(emulator_.waitForReceived(6, 2s));
    EXPECT_EQ(emulator_.received().size(), 6u);
}

TEST_F(GatewayEmulatorTest, RefusedUpgradeHeadIsNotFollowedByAnImage) {
    auto channel = open();
    ASSERT_NE(channel, nullptr);
    FlashUpgrade head;
    head.sectionSize = {4, 0, 0, 0};
    emulator_.setAnswer(T::FlashUpgrade, Answer::deny(1).once());
    EXPECT_EQ(ask(*channel, makePacket(T::FlashUpgrade, head)), T::Deny);
    // The next record is read as a request, not as image bytes.
    EXPECT_EQ(ask(*channel, makePacket(T::GpioReadReq)), T::GpioPins);

    emulator_.setAnswer(UpgradeImageAnswer, Answer::deny(2));
    EXPECT_EQ(ask(*channel, makePacket(T::FlashUpgrade, head)), T::Ack);
    channel->sendRaw(std::vector<std::uint8_t>{1, 2, 3, 4});
    EXPECT_EQ(takeAnswer(*channel).header.type, T::Deny);
    EXPECT_EQ(emulator_.receivedImage(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST_F(GatewayEmulatorTest, AStalledGatewayAnswersOnceItGoesOn) {
    auto channel = open();
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(emulator_.setStalled(true));
    channel->sendPacket(makePacket(T::GpioReadReq));
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(emulator_.received().empty());
    emulator_.setStalled(false);
    EXPECT_EQ(takeAnswer(*channel).header.type, T::GpioPins);
}

TEST_F(GatewayEmulatorTest, TakesTheNextConsoleOnceASessionEnded) {
    auto first = open();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(emulator_.connected());
    first->close();
    ASSERT_TRUE(emulator_.waitForDisconnect(2s));

    auto second = open();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(emulator_.sessions(), 2u);
    emulator_.closeSession();
    ASSERT_TRUE(emulator_.waitForDisconnect(2s));
    EXPECT_FALSE(emulator_.sendNotice(makePacket(T::AsyncSquelchChanged, AsyncSquelchChanged{1})));
}

TEST_F(GatewayEmulatorTest, StopIsBoundedWithAConsoleConnected) {
    auto channel = open();
    ASSERT_NE(channel, nullptr);
    emulator_.setAnswer(T::GpioReadReq, Answer::standard().delayed(30s));
    channel->sendPacket(makePacket(T::GpioReadReq));
    ASSERT_TRUE(emulator_.waitForReceived(1, 2s));
    const auto start = std::chrono::steady_clock::now();
    emulator_.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(emulator_.connected());
}

}  // namespace
}  // namespace nox::gateway
