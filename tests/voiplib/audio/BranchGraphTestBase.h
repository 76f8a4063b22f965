#pragma once

// What the branch graphs' tests share: shortened periods, test devices, and the
// link's own gateway, logged in.

#include <gtest/gtest.h>

#include "BranchTestSupport.h"
#include "GstTestSupport.h"
#include "audio/BranchPeriods.h"
#include "nox/AudioDevices.h"

namespace nox::test {

/// A live test tone in 20 ms buffers, as the capture of the library's setting.
inline constexpr const char* kTestCapture = "audiotestsrc is-live=true samplesperbuffer=960 freq=1000 volume=0.3";

class BranchGraphTest : public testing::Test {
protected:
    void SetUp() override {
        initGstreamer();
        saved_ = audioDevices();
        AudioDevices devices = saved_;
        devices.captureDescription = kTestCapture;
        setAudioDevices(devices);
        audio::BranchPeriods::watchMs.store(200);
        audio::BranchPeriods::requestPollMs.store(10);
        audio::BranchPeriods::pttReleaseMs.store(1000);
        audio::BranchPeriods::connectLimitMs.store(15000);
    }
    void TearDown() override {
        setAudioDevices(saved_);
        audio::BranchPeriods::watchMs.store(6000);
        audio::BranchPeriods::requestPollMs.store(20);
        audio::BranchPeriods::connectLimitMs.store(15000);
        audio::setBranchChannelFactory({});
    }

    /// Logs in to `gateway`, failing the test when that does not work.
    TestLink link(TestGateway& gateway) {
        TestLink made = connectTo(gateway);
        EXPECT_NE(made.channel, nullptr);
        EXPECT_NE(made.session, nullptr);
        return made;
    }

private:
    AudioDevices saved_;
};

}  // namespace nox::test
