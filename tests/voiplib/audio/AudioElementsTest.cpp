// The elements every graph makes the same way: the decoder of a payload (with
// the Speex decoder's stream headers) and the device elements from the
// library's audio-device setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AudioSignals.h"
#include "GstTestSupport.h"
#include "TestPipeline.h"
#include "audio/AudioElements.h"
#include "audio/PayloadDecoder.h"
#include "audio/SpeexHeader.h"
#include "nox/AudioDevices.h"

namespace nox::audio {
namespace {

struct DecoderRow {
    const char* label;
    int dataType;
    const char* factory;  // null: no decoder
    const char* name;
};

// GoogleTest finds this by argument type and prints the label in its messages in place of the
// row's raw bytes.
void PrintTo(const DecoderRow& row, std::ostream* out) { *out << row.label; }

class PayloadDecoderTest : public testing::TestWithParam<DecoderRow> {};

TEST_P(PayloadDecoderTest, PayloadChoosesTheDecoderAndItsGraphName) {
    test::initGstreamer();
    const DecoderRow& row = GetParam();
    GstElement* element = makePayloadDecoder(row.dataType);
    // For a code without a decoder both the table lookup and the maker must give null, and there
    // is no element to release.
    if (!row.factory) {
        EXPECT_EQ(payloadDecoder(row.dataType), nullptr);
        EXPECT_EQ(element, nullptr);
        return;
    }
    ASSERT_NE(element, nullptr);
    // Sinking the floating reference makes it the test's own, which the unref at the end gives
    // back.
    gst_object_ref_sink(element);
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(element)), row.factory);
    EXPECT_STREQ(GST_OBJECT_NAME(element), row.name);
    gst_object_unref(element);
}

INSTANTIATE_TEST_SUITE_P(Payloads, PayloadDecoderTest,
                         testing::Values(DecoderRow{"Alaw", 1, "noxalawdecoder", "Nox Alaw Decoder"},
                                         DecoderRow{"Gsm", 2, "noxdxgsmdec", "Nox Gsm Decoder"},
                                         DecoderRow{"Speex", 3, "speexdec", "Nox Speex Decoder"},
                                         DecoderRow{"Undefined", -1, nullptr, nullptr}, DecoderRow{"Code0", 0, nullptr, nullptr},
                                         DecoderRow{"Code4", 4, nullptr, nullptr}),
                         [](const testing::TestParamInfo<DecoderRow>& info) {
                             // The label becomes the last part of the test's name, so it must be
                             // unique among the rows and hold only letters, digits and
                             // underscores.
                             return std::string(info.param.label);
                         });

TEST(SpeexHeaderTest, HeaderDescribesNarrowbandMonoAt8000) {
    const auto header = speexNarrowbandHeader();
    // Reads a little-endian 32-bit field at a byte offset: 8000 is 0x1F40, stored as 40 1F 00 00.
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(header[at]) | std::uint32_t(header[at + 1]) << 8 | std::uint32_t(header[at + 2]) << 16 |
               std::uint32_t(header[at + 3]) << 24;
    };
    EXPECT_EQ(std::string(header.begin(), header.begin() + 8), "Speex   ");
    EXPECT_EQ(le32(32), 80u);    // header size
    EXPECT_EQ(le32(36), 8000u);  // rate
    EXPECT_EQ(le32(40), 0u);     // narrowband
    EXPECT_EQ(le32(48), 1u);     // channels
    EXPECT_EQ(le32(56), 160u);   // frame size
    EXPECT_EQ(le32(64), 1u);     // frames per packet
}

// Bare 20 ms Speex frames of a 1 kHz tone, as a gateway sends them: an
// encoder's stream without its two header packets.
std::vector<test::Bytes> bareSpeexFrames(int count) {
    // A buffer of 160 samples is 20 ms at 8000 Hz, one Speex narrowband frame, so `count` source
    // buffers become `count` frames.
    test::TestPipeline encoder(
        "audiotestsrc freq=1000 volume=0.5 samplesperbuffer=160 num-buffers=" + std::to_string(count) +
        " ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! speexenc quality=4 ! appsink name=sink sync=false");
    encoder.setState(GST_STATE_PLAYING);
    std::vector<test::Bytes> frames;
    for (int i = 0; auto buffer = encoder.pull(); ++i) {
        // Packets 0 and 1 are the stream's header and comment, which a gateway does not send.
        if (i >= 2) frames.push_back(buffer->bytes);
    }
    return frames;
}

// Pushes `frames` through speexdec, with or without the stream headers; the
// samples it decoded.
std::vector<std::int16_t> decode(const std::vector<test::Bytes>& frames, bool withHeader, std::size_t perBuffer = 1) {
    test::TestPipeline decoder(
        "appsrc name=src format=time caps=audio/x-speex,rate=8000,channels=1 ! speexdec name=dec ! "
        "appsink name=sink sync=false");
    // The headers go in before the pipeline plays, so they reach the decoder ahead of the first
    // frame.
    if (withHeader) {
        EXPECT_TRUE(feedSpeexHeader(decoder.element("dec")));
    }
    decoder.setState(GST_STATE_PLAYING);
    GstClockTime pts = 0;
    for (std::size_t at = 0; at < frames.size(); at += perBuffer) {
        test::Bytes buffer;
        // The inner bound lets the last buffer be shorter when the frames do not divide evenly by
        // `perBuffer`.
        for (std::size_t i = at; i < std::min(at + perBuffer, frames.size()); ++i)
            buffer.insert(buffer.end(), frames[i].begin(), frames[i].end());
        // Each frame lasts 20 ms, so a buffer of two is stamped 40 ms and the next one starts
        // where it ends.
        const GstClockTime duration = (buffer.size() / kSpeexFrameBytes) * 20 * GST_MSECOND;
        // A decoder that refuses the data ends the pushing but not the function: what was decoded
        // until then, perhaps nothing, is still collected. The test without headers relies on
        // this.
        if (decoder.push(buffer, pts, duration) != GST_FLOW_OK) break;
        pts += duration;
    }
    decoder.endOfStream();
    std::vector<std::int16_t> samples;
    while (auto buffer = decoder.pull(2 * GST_SECOND)) {
        const auto* s = reinterpret_cast<const std::int16_t*>(buffer->bytes.data());
        // The samples are S16, two bytes each, so the byte count is halved.
        samples.insert(samples.end(), s, s + buffer->bytes.size() / 2);
    }
    return samples;
}

TEST(SpeexHeaderTest, BareFramesDecodeOnlyWithTheHeader) {
    test::initGstreamer();
    const auto frames = bareSpeexFrames(25);
    ASSERT_EQ(frames.size(), 25u);
    ASSERT_EQ(frames[0].size(), kSpeexFrameBytes);  // the links' 8 kbit/s

    const auto samples = decode(frames, true);
    ASSERT_EQ(samples.size(), 25u * 160);
    // Skips the first 800 samples, 100 ms or five frames, so the codec's start does not blur the
    // measured frequency and level.
    const std::span<const std::int16_t> settled(samples.begin() + 800, samples.end());
    EXPECT_NEAR(test::toneFrequency(settled, 8000), 1000.0, 20.0);
    EXPECT_GT(test::rms(settled), 1000.0);

    // The counterpart that shows the headers matter: the same frames without them give no samples
    // at all.
    EXPECT_TRUE(decode(frames, false).empty());
}

TEST(SpeexHeaderTest, BufferOfTwoFramesDecodesBoth) {
    test::initGstreamer();
    const auto frames = bareSpeexFrames(24);
    ASSERT_EQ(frames.size(), 24u);
    // Compares every sample, so a second frame that was dropped, or decoded from a reset state,
    // would fail.
    EXPECT_EQ(decode(frames, true, 2), decode(frames, true, 1));
}

// The network source conceals a lost packet with a frame of zeros: what the
// decoder makes of a loss after speech must fade out, not go on as noise at the
// level of the speech, and must still fill the loss's time.
TEST(SpeexHeaderTest, ConcealmentFramesFadeToSilenceAndKeepTheirTime) {
    test::initGstreamer();
    // An even number, so with two frames a buffer no buffer mixes tone and concealment: 12 buffers
    // of tone, then 13 of zeros.
    constexpr std::size_t kTone = 24;
    constexpr std::size_t kLost = 26;
    auto frames = bareSpeexFrames(kTone);
    ASSERT_EQ(frames.size(), kTone);
    frames.insert(frames.end(), kLost, test::Bytes(kSpeexFrameBytes, 0));

    const auto samples = decode(frames, true, 2);  // as the source gives them: two a buffer
    // Each lost frame must still give its 160 samples: 50 frames make 8000 samples, one second. A
    // decoder that skipped the zeros would shorten the stream.
    ASSERT_EQ(samples.size(), (kTone + kLost) * 160);
    const std::span<const std::int16_t> tone(samples.begin() + 800, samples.begin() + kTone * 160);
    // The last ten frames, 200 ms. They begin 16 frames (320 ms) into the loss, so the decoder has
    // that long to fade before its level is held under 10.
    const std::span<const std::int16_t> late(samples.end() - 10 * 160, samples.end());
    EXPECT_GT(test::rms(tone), 1000.0);
    EXPECT_LT(test::rms(late), 10.0);
}

// Takes over a maker's floating reference.
GstElement* owned(GstElement* element) {
    // Null passes through, so a maker that failed is reported by the caller's ASSERT_NE.
    return element ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr;
}

// The audio-device setting is shared by the whole library, so each test saves it and puts it back,
// even after a failed assertion. Otherwise one test's fake devices would leak into the next.
class AudioDevicesTest : public testing::Test {
protected:
    void SetUp() override {
        test::initGstreamer();
        saved_ = audioDevices();
    }
    void TearDown() override { setAudioDevices(saved_); }

    static std::string stringProperty(GstElement* element, const char* property) {
        // g_object_get hands out a newly allocated string for a string property, which must be
        // freed here. An unset property reads as an empty string.
        gchar* value = nullptr;
        g_object_get(element, property, &value, nullptr);
        std::string result = value ? value : "";
        g_free(value);
        return result;
    }

private:
    AudioDevices saved_;
};

TEST_F(AudioDevicesTest, DefaultsArePlatformSinkAndDefaultAlsaDevices) {
    // Checks a freshly made value and not the current setting, so the result does not depend on
    // what was set before.
    const AudioDevices defaults;
    EXPECT_EQ(defaults.sinkDescription, "autoaudiosink");
    EXPECT_EQ(defaults.renderDevice, "default");
    EXPECT_EQ(defaults.captureDescription, "alsasrc");
    EXPECT_EQ(defaults.captureDevice, "default");
}

TEST_F(AudioDevicesTest, ElementsFollowTheSetting) {
    // In order: sink description, render device, capture description, capture device. The elements
    // are only made and asked for properties, never started, so "hw:7" need not exist.
    setAudioDevices({"audioconvert ! fakesink", "null", "alsasrc", "hw:7"});

    GstElement* sink = owned(makeSystemSink("AudioRender"));
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(GST_IS_BIN(sink));  // a chain, reached through its ghost sink pad
    EXPECT_STREQ(GST_OBJECT_NAME(sink), "AudioRender");
    // The lookup returns a new reference, released separately from the sink's own.
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    EXPECT_NE(pad, nullptr);
    if (pad) gst_object_unref(pad);
    gst_object_unref(sink);

    GstElement* renderer = owned(makeSoundRenderer("NOXDxSoundRender"));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(stringProperty(renderer, "device"), "null");
    gst_object_unref(renderer);

    GstElement* capture = owned(makeCaptureSource("Capture"));
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(stringProperty(capture, "device"), "hw:7");
    gst_object_unref(capture);
}

TEST_F(AudioDevicesTest, SingleElementStaysItselfAndCaptureWithoutDeviceIsKept) {
    // audiotestsrc has no "device" property, so "ignored" has nowhere to go. The maker must still
    // return the element and not treat this as a failure.
    setAudioDevices({"fakesink", "default", "audiotestsrc", "ignored"});
    GstElement* sink = owned(makeSystemSink("AudioRender"));
    ASSERT_NE(sink, nullptr);
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(sink)), "fakesink");
    gst_object_unref(sink);
    GstElement* capture = owned(makeCaptureSource("Capture"));
    ASSERT_NE(capture, nullptr);
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(capture)), "audiotestsrc");
    gst_object_unref(capture);
}

TEST_F(AudioDevicesTest, DescriptionThatDoesNotParseMakesNothing) {
    // Two kinds of bad description: an unknown element alone, and one followed by a link that
    // leads nowhere. Both makers must return null and not a partly built bin.
    setAudioDevices({"nosuchsink", "default", "nosuchsrc !", "default"});
    EXPECT_EQ(makeSystemSink("AudioRender"), nullptr);
    EXPECT_EQ(makeCaptureSource("Capture"), nullptr);
}

}  // namespace
}  // namespace nox::audio
