/*
 * Runs the ALSA device against the library's null device, so no sound card is needed. The calls
 * follow the order the device is used in: open, configure with a ring, then write, wait and drain.
 */
#include "AlsaPcmDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "SoundRenderer.h"

namespace nox::soundout {
namespace {

using namespace std::chrono_literals;

TEST(AlsaPcmDevice, UnknownDeviceDoesNotOpen) {
    AlsaPcmDevice device("nox_no_such_device");
    std::string error;
    EXPECT_FALSE(device.open(error));
    EXPECT_NE(error.find("nox_no_such_device"), std::string::npos) << error;
}

// The granted sizes are compared one by one because ALSA may in general grant others than were
// asked for.
TEST(AlsaPcmDevice, NullDeviceTakesTheRingItIsGiven) {
    AlsaPcmDevice device("null");
    std::string error;
    ASSERT_TRUE(device.open(error)) << error;
    const PcmRing ring = SoundRenderer::ringFor(1920);
    ASSERT_TRUE(device.configure(ring, error)) << error;
    EXPECT_EQ(device.granted().ringFrames, ring.ringFrames);
    EXPECT_EQ(device.granted().chunkFrames, ring.chunkFrames);
    EXPECT_EQ(device.granted().startFrames, ring.startFrames);

    const std::vector<std::int16_t> block(1920, 100);
    EXPECT_EQ(device.write(block.data(), block.size()), 1920);
    EXPECT_EQ(device.waitForRoom(1000ms), WaitResult::Ready);
    EXPECT_TRUE(device.drain(1000ms));
    EXPECT_EQ(device.write(block.data(), block.size()), 1920) << "ready for new audio after draining";
}

TEST(AlsaPcmDevice, WakeEndsWaitsUntilCleared) {
    AlsaPcmDevice device("null");
    std::string error;
    ASSERT_TRUE(device.open(error)) << error;
    ASSERT_TRUE(device.configure(SoundRenderer::ringFor(960), error)) << error;

    // The waker is joined before the first wait, so the wake comes while nobody is waiting and
    // must be remembered.
    std::jthread waker([&] { device.wake(); });
    waker.join();
    // The null device has room, as the last wait shows, so a pending wake must win over Ready.
    EXPECT_EQ(device.waitForRoom(5000ms), WaitResult::Woken);
    EXPECT_EQ(device.waitForRoom(5000ms), WaitResult::Woken) << "a wake lasts until cleared";
    device.clearWake();
    EXPECT_EQ(device.waitForRoom(1000ms), WaitResult::Ready);
}

// Without open, a wait must report failure and a write a negative number.
TEST(AlsaPcmDevice, WaitingOnAClosedDeviceFails) {
    AlsaPcmDevice device("null");
    EXPECT_EQ(device.waitForRoom(10ms), WaitResult::Failed);
    const std::int16_t frame = 0;
    EXPECT_LT(device.write(&frame, 1), 0);
}

}  // namespace
}  // namespace nox::soundout
