// The receiver's bounded teardown while another thread is inside start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "GstTestSupport.h"
#include "ReceiverRig.h"
#include "nox/AudioDevices.h"

namespace nox::test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(ReceiverConcurrency, DestructionCutsAPreBufferingStartShort) {
    initGstreamer();
    AudioDevices devices = audioDevices();
    devices.renderDevice = "null";
    setAudioDevices(devices);
    ReceiverRig rig(VoIPDataType::Alaw);
    auto receiver = rig.makeReceiver(AudioRenderer::DxSound);
    ASSERT_TRUE(receiver->init());

    std::atomic<bool> entered{false};
    std::atomic<bool> started{true};
    VoIPReceiver* const playing = receiver.get();
    std::jthread player([&] {
        entered = true;
        // No packets: would wait the whole pre-buffering. Called without a look
        // at the object's type, which its destruction rewrites meanwhile.
        started = playing->VoIPReceiver::start();
    });
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));
    std::this_thread::sleep_for(milliseconds(100));  // well inside the pre-buffering

    // The receiver waits for the start it cut short before it goes.
    const auto began = Clock::now();
    receiver.reset();
    const auto took = Clock::now() - began;
    player.join();
    EXPECT_FALSE(started.load());
    EXPECT_LT(took, VoIPReceiver::kPrebufferLimit - milliseconds(300));
}

}  // namespace
}  // namespace nox::test
