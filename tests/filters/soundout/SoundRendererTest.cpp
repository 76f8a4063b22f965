/*
 * Runs SoundRenderer against a fake PCM device whose pace is set by how many frames it plays
 * during a write and during a wait. Fixture hands the device to the renderer but keeps a pointer
 * to it and a shared record of configurations, waits, underruns and played frames. Blocks go in
 * through Fixture::push, which numbers the frames onwards from those already accepted, so
 * comparing the played frames with the pushed ones after drain() shows a loss, repeat or swap. The
 * tests cover ring size and start threshold, blocking, growth, reset, interruption, stalls and
 * write errors.
 */
#include "SoundRenderer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <vector>

#include "FakePcmDevice.h"

namespace nox::soundout {
namespace {

using test::FakePcmDevice;

constexpr std::size_t kChunk = 1920;  // 40 ms: two 20 ms packets at 48000 Hz

// Frames numbered from `first`, so that order, gaps and repeats show.
std::vector<std::int16_t> ramp(std::size_t frames, int first) {
    std::vector<std::int16_t> v(frames);
    // The wrap at 30000 keeps the numbers inside 16 bits. It is longer than the ring of 11520
    // frames and no multiple of a 1920-frame block, so a slip by whole blocks within a ring still
    // changes the values.
    for (std::size_t i = 0; i < frames; ++i) v[i] = static_cast<std::int16_t>((first + static_cast<int>(i)) % 30000);
    return v;
}

struct Fixture {
    // Declared before the renderer and therefore destroyed after it, since the device inside the
    // renderer reports here.
    FakePcmDevice::Record record;
    // Not owned: the renderer holds the device, so this pointer is good only while the renderer
    // lives.
    FakePcmDevice* device = nullptr;
    std::unique_ptr<SoundRenderer> renderer;
    std::vector<std::int16_t> pushed;

    explicit Fixture(FakePcmDevice::Pace pace) {
        auto fake = std::make_unique<FakePcmDevice>(record, pace);
        device = fake.get();
        renderer = std::make_unique<SoundRenderer>(std::move(fake));
        std::string error;
        // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_TRUE(renderer->open(error)) << error;
    }

    // Only a block reported as Played joins `pushed`. After a failure the next call therefore
    // starts at the same frame number again, and `pushed` stays the exact list that the device
    // should play.
    SoundRenderer::Status push(std::size_t frames, std::string* reason = nullptr) {
        const auto block = ramp(frames, static_cast<int>(pushed.size()));
        std::size_t written = 0;
        std::string error;
        const auto status = renderer->render(block.data(), block.size(), written, error);
        if (status == SoundRenderer::Status::Played) pushed.insert(pushed.end(), block.begin(), block.end());
        if (reason) *reason = error;
        return status;
    }
};

TEST(SoundRenderer, RingIsSixChunksAndPlaybackStartsOnTheFifth) {
    Fixture f({.playedPerWrite = 0, .playedPerWait = kChunk});
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(f.push(kChunk), SoundRenderer::Status::Played);
        EXPECT_FALSE(f.device->running()) << "after block " << i;
    }
    // The fifth block brings the queue to 5 × 1920 = 9600 frames, the start threshold checked
    // below; four blocks hold only 7680.
    ASSERT_EQ(f.push(kChunk), SoundRenderer::Status::Played);
    EXPECT_TRUE(f.device->running());

    ASSERT_EQ(f.record.configures.size(), 1u);
    EXPECT_EQ(f.record.configures[0].chunkFrames, kChunk);
    // Six blocks are 11520 frames, which at two bytes a frame make 23040 bytes.
    EXPECT_EQ(f.record.configures[0].ringFrames * kBytesPerFrame, 23040u);
    EXPECT_EQ(f.record.configures[0].startFrames, 5 * kChunk);
}

// Whatever the pace of the device, every frame pushed is played exactly once
// and in order: nothing is written over audio not yet played, and nothing
// stale is played again.
struct PaceCase {
    const char* name;
    FakePcmDevice::Pace pace;
    bool underrunsExpected;
    friend void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }
};

class SoundRendererPacing : public testing::TestWithParam<PaceCase> {};

TEST_P(SoundRendererPacing, PlaysEveryFrameOnceInOrder) {
    const auto& c = GetParam();
    Fixture f(c.pace);
    // Sixty blocks are 115200 frames, ten times the ring, so the write position has to wrap many
    // times.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(f.push(kChunk), SoundRenderer::Status::Played) << "block " << i;
    // Up to a ring of audio may still be queued after the last push, so the comparison has to wait
    // for the drain.
    ASSERT_TRUE(f.renderer->drain());

    EXPECT_EQ(f.record.played, f.pushed);
    EXPECT_LE(f.record.maxQueued, 6 * kChunk);
    EXPECT_EQ(f.record.underruns > 0, c.underrunsExpected);
}

// The 7 frames per wait do not divide 1920, so room opens in pieces that never line up with a
// block. SlowWrites plays 960 frames per write, half a block, and WritesSlowerThanPlayback plays
// 3840, twice what a block brings.
INSTANTIATE_TEST_SUITE_P(
    Paces, SoundRendererPacing,
    testing::Values(
        // An upstream that never waits: the renderer must block on the full ring.
        PaceCase{"FastWrites", {.playedPerWrite = 0, .playedPerWait = kChunk}, false},
        PaceCase{"FastWritesSmallWaits", {.playedPerWrite = 0, .playedPerWait = 7}, false},
        // Writes that take time while the device plays on.
        PaceCase{"SlowWrites", {.playedPerWrite = kChunk / 2, .playedPerWait = kChunk}, false},
        // Writes slower than the audio they carry: the device runs dry and warms up again.
        PaceCase{"WritesSlowerThanPlayback", {.playedPerWrite = 2 * kChunk, .playedPerWait = kChunk}, true}),
    [](const testing::TestParamInfo<PaceCase>& info) { return info.param.name; });

TEST(SoundRenderer, FastUpstreamBlocksOnTheFullRingInsteadOfOverwriting) {
    Fixture f({.playedPerWrite = 0, .playedPerWait = kChunk});
    // Twenty blocks are 38400 frames against a ring of 11520, so the renderer cannot finish
    // without waiting for room. The equality on maxQueued below also shows that the ring is filled
    // to its last frame.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(f.push(kChunk), SoundRenderer::Status::Played);
    EXPECT_GT(f.record.waits, 0);
    EXPECT_EQ(f.record.maxQueued, 6 * kChunk);
    EXPECT_EQ(f.record.underruns, 0);
}

TEST(SoundRenderer, EmptyBlockChangesNothing) {
    Fixture f({});
    std::size_t written = 0;
    std::string error;
    EXPECT_EQ(f.renderer->render(nullptr, 0, written, error), SoundRenderer::Status::Played);
    // No configuration is recorded even though open() has succeeded: the ring is sized from the
    // first block that carries audio.
    EXPECT_TRUE(f.record.configures.empty());
}

TEST(SoundRenderer, LongerBlockMakesALargerRingAfterPlayingWhatWasQueued) {
    Fixture f({.playedPerWrite = 0, .playedPerWait = kChunk});
    for (int i = 0; i < 3; ++i) ASSERT_EQ(f.push(kChunk), SoundRenderer::Status::Played);
    // A block of 3840 frames asks for a ring of 6 × 3840 = 23040 frames that starts at 5 × 3840 =
    // 19200. The three blocks before it, 5760 frames, never reached the old threshold of 9600, yet
    // they must still be played before the ring is replaced.
    ASSERT_EQ(f.push(2 * kChunk), SoundRenderer::Status::Played);
    ASSERT_EQ(f.record.configures.size(), 2u);
    EXPECT_EQ(f.record.configures[1].ringFrames, 12 * kChunk);
    EXPECT_EQ(f.record.configures[1].startFrames, 10 * kChunk);
    EXPECT_FALSE(f.device->running()) << "the new ring warms up again";

    // Shorter blocks keep the larger ring.
    ASSERT_EQ(f.push(kChunk), SoundRenderer::Status::Played);
    EXPECT_EQ(f.record.configures.size(), 2u);
    ASSERT_TRUE(f.renderer->drain());
    EXPECT_EQ(f.record.played, f.pushed);
}

TEST(SoundRenderer, ResetDropsQueuedAudioAndWarmsUpAgain) {
    Fixture f({.playedPerWrite = 0, .playedPerWait = kChunk});
    for (int i = 0; i < 5; ++i) ASSERT_EQ(f.push(kChunk), SoundRenderer::Status::Played);
    ASSERT_TRUE(f.device->running());
    f.renderer->reset();
    EXPECT_FALSE(f.device->running());
    // Counted after the reset, so that only frames played because of the next block could change
    // it.
    const std::size_t before = f.record.played.size();
    ASSERT_EQ(f.push(kChunk), SoundRenderer::Status::Played);
    EXPECT_FALSE(f.device->running());
    EXPECT_EQ(f.record.played.size(), before);
}

TEST(SoundRenderer, InterruptedWriteGoesOnWhereItStopped) {
    Fixture f({.playedPerWrite = 0, .playedPerWait = kChunk});
    // Six blocks fill the ring, so the next one finds no room and has to wait, which is where the
    // interruption takes hold.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(f.push(kChunk), SoundRenderer::Status::Played);

    f.renderer->interrupt();
    const auto block = ramp(kChunk, static_cast<int>(f.pushed.size()));
    std::size_t written = 0;
    std::string error;
    ASSERT_EQ(f.renderer->render(block.data(), block.size(), written, error), SoundRenderer::Status::Interrupted);
    f.renderer->resume();
    // The same block goes in again with `written` left as the interrupted call set it, and the
    // count must end at the whole block.
    ASSERT_EQ(f.renderer->render(block.data(), block.size(), written, error), SoundRenderer::Status::Played);
    EXPECT_EQ(written, kChunk);
    // This block bypassed Fixture::push, so it is added by hand to keep the comparison below
    // complete.
    f.pushed.insert(f.pushed.end(), block.begin(), block.end());

    ASSERT_TRUE(f.renderer->drain());
    EXPECT_EQ(f.record.played, f.pushed);
}

TEST(SoundRenderer, StalledDeviceFailsInsteadOfHanging) {
    // With nothing played on a write or a wait, the ring never empties: six blocks fit and the
    // seventh can only fail.
    Fixture f({.playedPerWrite = 0, .playedPerWait = 0});
    for (int i = 0; i < 6; ++i) ASSERT_EQ(f.push(kChunk), SoundRenderer::Status::Played);
    std::string reason;
    EXPECT_EQ(f.push(kChunk, &reason), SoundRenderer::Status::Failed);
    EXPECT_NE(reason.find("took no audio"), std::string::npos) << reason;
}

struct WriteErrorCase {
    const char* name;
    long error;
    // When false, the fake's recovery is made to fail as well. The -EIO case leaves recovery
    // working and must fail the block all the same.
    bool recoverable;
    friend void PrintTo(const WriteErrorCase& c, std::ostream* os) { *os << c.name; }
};

class SoundRendererWriteErrors : public testing::TestWithParam<WriteErrorCase> {};

TEST_P(SoundRendererWriteErrors, DeviceErrorsFailTheBlock) {
    const auto& c = GetParam();
    Fixture f({.playedPerWrite = 0, .playedPerWait = kChunk});
    f.device->failWritesWith(c.error);
    if (!c.recoverable) f.device->failRecovery();
    std::string reason;
    EXPECT_EQ(f.push(kChunk, &reason), SoundRenderer::Status::Failed);
    EXPECT_FALSE(reason.empty());
}

INSTANTIATE_TEST_SUITE_P(Errors, SoundRendererWriteErrors,
                         testing::Values(WriteErrorCase{"IoError", -EIO, true},
                                         WriteErrorCase{"UnrecoverableUnderrun", -EPIPE, false},
                                         WriteErrorCase{"UnrecoverableSuspend", -ESTRPIPE, false}),
                         [](const testing::TestParamInfo<WriteErrorCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nox::soundout
