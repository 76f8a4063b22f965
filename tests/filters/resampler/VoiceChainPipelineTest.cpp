// The high-pass filter and the resampler in real pipelines, in the order the
// receiver (8 kHz to the sound card) and the sender (capture to 8 kHz) use them.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "AudioSignals.h"
#include "FilterHarness.h"
#include "GstTestSupport.h"
#include "MediaTypes.h"

namespace {

// Long enough for a loaded sanitizer build, short enough to fail a hang quickly.
constexpr GstClockTime kPullTimeout = 10 * GST_SECOND;

// The elements string is a piece of gst-launch syntax, set between an appsrc and an appsink to
// make the pipeline.
struct Chain {
    const char* name;
    const char* elements;
    int inputRate;
    int outputRate;
};

void PrintTo(const Chain& c, std::ostream* os) { *os << c.elements; }

class VoiceChain : public testing::TestWithParam<Chain> {};

TEST_P(VoiceChain, CarriesATwoSecondToneAtTheOtherRate) {
    const Chain c = GetParam();
    nox::test::initGstreamer();
    // With sync=false the sink hands over buffers as they arrive instead of waiting for their
    // timestamps, so two seconds of audio need not take two seconds.
    const std::string description = std::string("appsrc name=in format=time ! ") + c.elements +
                                    " ! appsink name=out sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // The message is evaluated only when the check fails, so a null error is not dereferenced
    // here.
    ASSERT_EQ(error, nullptr) << error->message;
    GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    // The caps fix the rate at both ends, so the pipeline can only negotiate if the chain really
    // converts between them.
    GstCaps* inCaps = nox::media::createPcmCaps(c.inputRate);
    GstCaps* outCaps = nox::media::createPcmCaps(c.outputRate);
    gst_app_src_set_caps(GST_APP_SRC(in), inCaps);
    gst_app_sink_set_caps(GST_APP_SINK(out), outCaps);
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

    const std::size_t seconds = 2;
    const auto tone = nox::test::cosine(1000.0, c.inputRate, 8000.0, seconds * c.inputRate);
    const std::size_t chunk = static_cast<std::size_t>(c.inputRate) / 50;
    for (std::size_t at = 0; at < tone.size(); at += chunk) {
        // Taken from the sample index rather than summed up, so rounding cannot build up: index
        // 160 at 8000 Hz is 20 ms.
        const GstClockTime pts = gst_util_uint64_scale(at, GST_SECOND, static_cast<guint64>(c.inputRate));
        // The push takes over the buffer, so it is not unreferenced here. An appsrc does not block
        // by default, which lets the whole tone be queued before the first pull.
        ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(in),
                                          nox::test::makeBuffer(std::span(tone).subspan(at, chunk), pts,
                                                                20 * GST_MSECOND)),
                  GST_FLOW_OK);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(in));

    std::vector<std::int16_t> received;
    // A null sample means either the end of the stream or a time-out, so the check after the loop
    // tells the two apart.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), kPullTimeout)) {
        const auto samples = nox::test::samplesOf(gst_sample_get_buffer(sample));
        received.insert(received.end(), samples.begin(), samples.end());
        gst_sample_unref(sample);
    }
    EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(out))) << "timed out before the end of the stream";
    const double expected = static_cast<double>(seconds * c.outputRate);
    // One percent is 960 of 96000 samples for the receiver and 160 of 16000 for the sender.
    EXPECT_NEAR(static_cast<double>(received.size()), expected, expected * 0.01);
    // The middle half leaves out the start, where the filters settle, and the end. The gain is
    // measured against the same part of the input.
    const auto steady = std::span(received).subspan(received.size() / 4, received.size() / 2);
    EXPECT_NEAR(nox::test::toneFrequency(steady, c.outputRate), 1000.0, 2.0);
    EXPECT_NEAR(nox::test::gainDb(std::span(tone).subspan(tone.size() / 4, tone.size() / 2), steady), 0.0, 2.0);

    // GStreamer requires an element to be in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_caps_unref(inCaps);
    gst_caps_unref(outCaps);
    gst_object_unref(in);
    gst_object_unref(out);
    gst_object_unref(pipeline);
}

// The order of the elements differs so that the high-pass filter runs at 8 kHz both ways: before
// the conversion up and after the conversion down.
INSTANTIATE_TEST_SUITE_P(
    ReceiverAndSender, VoiceChain,
    testing::Values(Chain{"receiver", "noxhighpass ! noxresampler", 8000, 48000},
                    Chain{"sender", "noxresampler ! noxhighpass", 48000, 8000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
