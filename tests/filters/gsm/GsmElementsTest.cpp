/*
 * Runs the registered GSM elements in a GstHarness and checks their registration, the caps they
 * accept and the buffers they give out. The streaming tests push bytes and take the output; where
 * the encoder may hold an incomplete frame, they send EOS and take the rest. Expected bytes come
 * from libgsm through GsmReference.h, or from GStreamer's own GSM elements in the interop test.
 * The parameter tables are built before the tests run, so they hold plain bytes and no GstBuffer,
 * which would need GStreamer to be initialised.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioSignals.h"
#include "FilterHarness.h"
#include "GsmReference.h"
#include "MediaTypes.h"
#include "NamedRows.h"

namespace {

using nox::test::PrintTo;

using nox::test::Bytes;

constexpr const char* kPcmCaps = "audio/x-raw, format=S16LE, layout=interleaved, channels=1, rate=8000";
constexpr const char* kGsmCaps = "audio/x-gsm, rate=8000, channels=1";

// Autoplugging passes over elements of rank none, so a pipeline has to name these filters itself.
TEST(GsmElements, RegisterInTheCodecPluginAtRankNone) {
    nox::test::expectFactory({"noxdxgsmenc", "noxdxgsmcodec", "Nox Gsm Encoder", "Codec/Encoder/Audio",
                              nox::media::kPcm8000TemplateCaps, nox::media::kGsmTemplateCaps});
    // The decoder has the encoder's two templates with sink and source exchanged.
    nox::test::expectFactory({"noxdxgsmdec", "noxdxgsmcodec", "Nox Gsm Decoder", "Codec/Decoder/Audio",
                              nox::media::kGsmTemplateCaps, nox::media::kPcm8000TemplateCaps});
}

struct CapsCase {
    const char* name;
    const char* factory;
    const char* caps;
    bool accepted;
};

class GsmInputCaps : public testing::TestWithParam<CapsCase> {};

// padAcceptsCaps also returns false when the element cannot be created, so a refusal means
// something only beside the accepting row of the same factory.
TEST_P(GsmInputCaps, AcceptOnlyTheirOwnFormat) {
    EXPECT_EQ(nox::test::padAcceptsCaps(GetParam().factory, "sink", GetParam().caps), GetParam().accepted);
}

// The refused encoder rows change one field of kPcmCaps each, the rate, the channels or the
// format, so a failing row points to the field.
INSTANTIATE_TEST_SUITE_P(
    Table, GsmInputCaps,
    testing::Values(CapsCase{"encoderPcm8000", "noxdxgsmenc", kPcmCaps, true},
                    CapsCase{"encoderPcm16000", "noxdxgsmenc",
                             "audio/x-raw, format=S16LE, layout=interleaved, channels=1, rate=16000", false},
                    CapsCase{"encoderStereo", "noxdxgsmenc",
                             "audio/x-raw, format=S16LE, layout=interleaved, channels=2, rate=8000", false},
                    CapsCase{"encoderBigEndian", "noxdxgsmenc",
                             "audio/x-raw, format=S16BE, layout=interleaved, channels=1, rate=8000", false},
                    CapsCase{"decoderGsm", "noxdxgsmdec", kGsmCaps, true},
                    CapsCase{"decoderAlaw", "noxdxgsmdec", "audio/x-alaw, rate=8000, channels=1", false},
                    CapsCase{"decoderPcm", "noxdxgsmdec", kPcmCaps, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The size rules of both filters in one table: what one input buffer gives
// at once, and what the end of the stream still brings out.
struct SizeCase {
    const char* name;
    const char* factory;
    const char* inputCaps;
    Bytes input;
    std::vector<std::size_t> outputSizes;
    // Holds just what comes after EOS, because the test empties the harness before sending it.
    std::vector<std::size_t> sizesAtEos;
};

// Cuts a coded stream of 50 frames, 1650 bytes, to the wanted length, so a partial frame still
// starts like a real one. A length above 1650 would be filled up with zeros.
Bytes gsmFrames(std::size_t bytes) {
    Bytes coded = nox::test::referenceEncode(nox::test::speechLikeSignal(8000));
    coded.resize(bytes);
    return coded;
}

// Expects an even count: bytes / 2 rounds down, so 201 would give 200 bytes.
Bytes pcmBytes(std::size_t bytes) {
    return nox::test::toS16LE(nox::test::speechLikeSignal(bytes / 2));
}

class GsmSizes : public testing::TestWithParam<SizeCase> {};

std::vector<std::size_t> sizesOf(const std::vector<nox::test::OutputBuffer>& buffers) {
    std::vector<std::size_t> sizes;
    for (const auto& buffer : buffers) sizes.push_back(buffer.bytes.size());
    return sizes;
}

TEST_P(GsmSizes, FollowTheFrameRules) {
    auto h = nox::test::makeHarness(GetParam().factory, GetParam().inputCaps);
    // The push must succeed even when it yields no output, as with an empty buffer or a partial
    // frame.
    ASSERT_EQ(nox::test::push(h.get(), GetParam().input), GST_FLOW_OK);
    EXPECT_EQ(sizesOf(nox::test::takeBuffers(h.get())), GetParam().outputSizes);
    nox::test::pushEos(h.get());
    EXPECT_EQ(sizesOf(nox::test::takeBuffers(h.get())), GetParam().sizesAtEos);
}

// The encoder keeps a remainder while the decoder drops it. Of 480 PCM bytes, 320 give a frame at
// once and the other 160 come out as a padded frame at EOS. Of 70 coded bytes, 66 are two frames
// and the last 4 give nothing. The encoder sends one buffer per frame, the decoder one buffer of
// 640 bytes for both frames.
INSTANTIATE_TEST_SUITE_P(
    Table, GsmSizes,
    testing::Values(SizeCase{"decoderTwoFrames", "noxdxgsmdec", kGsmCaps, gsmFrames(66), {640}, {}},
                    SizeCase{"decoderTrailingBytesIgnored", "noxdxgsmdec", kGsmCaps, gsmFrames(70), {640}, {}},
                    SizeCase{"decoderPartialFrameOnly", "noxdxgsmdec", kGsmCaps, gsmFrames(32), {}, {}},
                    SizeCase{"decoderEmpty", "noxdxgsmdec", kGsmCaps, {}, {}, {}},
                    SizeCase{"encoderTwoFrames", "noxdxgsmenc", kPcmCaps, pcmBytes(640), {33, 33}, {}},
                    SizeCase{"encoderShortInputWaits", "noxdxgsmenc", kPcmCaps, pcmBytes(200), {}, {33}},
                    SizeCase{"encoderTenMilliseconds", "noxdxgsmenc", kPcmCaps, pcmBytes(160), {}, {33}},
                    SizeCase{"encoderFrameAndAHalf", "noxdxgsmenc", kPcmCaps, pcmBytes(480), {33}, {33}}),
    [](const auto& info) { return std::string(info.param.name); });

// However the capture splits the audio into buffers, the frames are those of
// libgsm coding the whole signal: nothing padded in between, nothing dropped.
struct SplitCase {
    const char* name;
    std::vector<std::size_t> pattern;  // buffer sizes in samples, repeated
};

class GsmEncoderSplits : public testing::TestWithParam<SplitCase> {};

TEST_P(GsmEncoderSplits, GiveLibgsmsFramesWithSteadyTimestamps) {
    const auto signal = nox::test::speechLikeSignal(8000 + 100);  // the last frame is short
    const Bytes pcm = nox::test::toS16LE(signal);
    auto h = nox::test::makeHarness("noxdxgsmenc", kPcmCaps);
    std::size_t sample = 0;
    for (std::size_t i = 0; sample < signal.size(); ++i) {
        // Repeats the pattern and cuts the last buffer to what is left: with 160 samples per
        // buffer, the 51st push carries 100.
        const std::size_t count = std::min(GetParam().pattern[i % GetParam().pattern.size()], signal.size() - sample);
        // A sample lasts exactly 125000 ns at 8000 Hz, so the stamps are free of rounding and can
        // be compared for equality below.
        const GstClockTime pts = gst_util_uint64_scale(sample, GST_SECOND, 8000);
        ASSERT_EQ(nox::test::push(h.get(), std::span(pcm).subspan(2 * sample, 2 * count), pts), GST_FLOW_OK);
        sample += count;
    }
    nox::test::pushEos(h.get());

    const auto buffers = nox::test::takeBuffers(h.get());
    const Bytes expected = nox::test::referenceEncode(signal);
    // 8100 samples make 50 whole frames and 100 samples over, which gives 51 buffers.
    ASSERT_EQ(buffers.size(), expected.size() / 33);
    Bytes coded;
    for (std::size_t f = 0; f < buffers.size(); ++f) {
        ASSERT_EQ(buffers[f].bytes.size(), 33u);
        // The stamp belongs to the frame's first sample, not to the buffer that completed the
        // frame. In unevenSizes, frame 1 covers samples 160 to 319 and is completed by the buffer
        // starting at sample 167, or 20.875 ms, yet it must be stamped 20 ms.
        EXPECT_EQ(buffers[f].pts, f * 20 * GST_MSECOND) << f;
        coded.insert(coded.end(), buffers[f].bytes.begin(), buffers[f].bytes.end());
    }
    EXPECT_EQ(coded, expected);
}

// The sizes include half a frame, a whole one, one sample less and one more than a frame, and a
// single buffer holding 50 frames.
INSTANTIATE_TEST_SUITE_P(Table, GsmEncoderSplits,
                         testing::Values(SplitCase{"tenMilliseconds", {80}}, SplitCase{"twentyMilliseconds", {160}},
                                         SplitCase{"oneSampleAtATime", {1}},
                                         SplitCase{"unevenSizes", {1, 7, 159, 161, 333, 40}},
                                         SplitCase{"wholeSecond", {8000}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GsmEncoderInput, IsOnlyRead) {
    // A tee hands the same buffer to every branch: the encoder must not pad or
    // otherwise touch it, not even past its size within its memory.
    const Bytes original = nox::test::toS16LE(nox::test::speechLikeSignal(320));
    Bytes shared = original;
    auto h = nox::test::makeHarness("noxdxgsmenc", kPcmCaps);
    // Shows the encoder 200 of the 640 bytes. The 440 behind them are real signal, so reading past
    // the size would change the coded frame. No destroy function is given: shared stays with the
    // test and has to outlive the buffer.
    GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, shared.data(), shared.size(), 0, 200,
                                                    nullptr, nullptr);
    // The push consumes one reference; the second one keeps the buffer shared, and so not
    // writable, while the encoder works on it.
    gst_buffer_ref(buffer);  // as a tee's other branch would
    ASSERT_EQ(gst_harness_push(h.get(), buffer), GST_FLOW_OK);
    nox::test::pushEos(h.get());
    const Bytes coded = nox::test::takeBytes(h.get());
    gst_buffer_unref(buffer);

    EXPECT_EQ(shared, original);
    // A shorter signal is the beginning of a longer one, so these 100 samples are the 200 visible
    // bytes.
    const auto signal = nox::test::speechLikeSignal(100);
    EXPECT_EQ(coded, nox::test::referenceEncode(signal));
}

// A stop frees the codec state and a start makes a fresh one, so the same
// input after a restart codes exactly as it did the first time.
struct RestartCase {
    const char* name;
    const char* factory;
    const char* inputCaps;
    Bytes input;
};

class GsmRestart : public testing::TestWithParam<RestartCase> {};

TEST_P(GsmRestart, StartsFromAFreshCodecState) {
    auto h = nox::test::makeHarness(GetParam().factory, GetParam().inputCaps);
    ASSERT_EQ(nox::test::push(h.get(), GetParam().input), GST_FLOW_OK);
    const Bytes first = nox::test::takeBytes(h.get());
    ASSERT_FALSE(first.empty());
    // Proves that this input can tell a used state from a fresh one. Without it, the comparison
    // after the restart could pass even if the state were never reset.
    ASSERT_EQ(nox::test::push(h.get(), GetParam().input), GST_FLOW_OK);
    EXPECT_NE(nox::test::takeBytes(h.get()), first) << "the codec keeps history while it runs";

    nox::test::restart(h.get(), GetParam().inputCaps);
    ASSERT_EQ(nox::test::push(h.get(), GetParam().input), GST_FLOW_OK);
    EXPECT_EQ(nox::test::takeBytes(h.get()), first);
}

// Three whole frames each, so the output arrives at once and nothing waits for an EOS.
INSTANTIATE_TEST_SUITE_P(
    Table, GsmRestart,
    testing::Values(RestartCase{"encoder", "noxdxgsmenc", kPcmCaps, pcmBytes(3 * 320)},
                    RestartCase{"decoder", "noxdxgsmdec", kGsmCaps, gsmFrames(3 * 33)}),
    [](const auto& info) { return std::string(info.param.name); });

// The decoder against an outside coder: what GStreamer's own gsmenc writes is
// decoded exactly as GStreamer's own gsmdec decodes it.
TEST(GsmDecoderInterop, ReadsWhatGstreamersEncoderWrites) {
    const auto signal = nox::test::speechLikeSignal(8000);
    const Bytes pcm = nox::test::toS16LE(signal);
    auto encoder = nox::test::makeHarness("gsmenc", kPcmCaps);
    // The 16000 bytes divide into exactly 50 pieces of 320; a shorter last piece would put the
    // fixed-length subspan out of range.
    for (std::size_t start = 0; start < pcm.size(); start += 320)
        ASSERT_EQ(nox::test::push(encoder.get(), std::span(pcm).subspan(start, 320)), GST_FLOW_OK);
    nox::test::pushEos(encoder.get());
    const auto frames = nox::test::takeBuffers(encoder.get());
    ASSERT_EQ(frames.size(), 50u);

    auto ours = nox::test::makeHarness("noxdxgsmdec", kGsmCaps);
    auto theirs = nox::test::makeHarness("gsmdec", kGsmCaps);
    // Both decoders need the same frames in the same order, since their output depends on the
    // frames before.
    for (const auto& frame : frames) {
        ASSERT_EQ(frame.bytes.size(), 33u);
        ASSERT_EQ(nox::test::push(ours.get(), frame.bytes), GST_FLOW_OK);
        ASSERT_EQ(nox::test::push(theirs.get(), frame.bytes), GST_FLOW_OK);
    }
    const Bytes decoded = nox::test::takeBytes(ours.get());
    ASSERT_EQ(decoded.size(), pcm.size());
    EXPECT_EQ(decoded, nox::test::takeBytes(theirs.get()));

    // And it is the signal, not silence: the energy survives the coding.
    auto energy = [](std::span<const std::uint8_t> bytes) {
        double sum = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const double s = static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8));
            sum += s * s;
        }
        return sum;
    };
    // The coding is lossy, so the energy may shift, but by less than a factor of two either way;
    // decoded silence would give 0.
    const double ratio = energy(decoded) / energy(pcm);
    EXPECT_GT(ratio, 0.5);
    EXPECT_LT(ratio, 2.0);
}

}  // namespace
