/*
 * Tests the noxresampler element, which converts mono 16-bit audio between 8000 and 48000 Hz,
 * through a GStreamer harness. The conversion tests check sizes, times, caps and a restart over 20
 * ms buffers in both directions. The quality tests send pure tones through a fresh element for
 * each measurement and hold the results against fixed limits and against audioresample. levelDb
 * does the measuring; passbandDeviationDb and the probes from unwantedProbes build on it. Rates
 * that the element does not convert must fail at the push.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "AudioSignals.h"
#include "FilterHarness.h"
#include "GstTestSupport.h"
#include "MediaTypes.h"

namespace {

using nox::test::Harness;

constexpr const char* kBothRates =
    "audio/x-raw, format=S16LE, layout=interleaved, channels=1, rate=8000; "
    "audio/x-raw, format=S16LE, layout=interleaved, channels=1, rate=48000";

TEST(NoxResampler, IsRegisteredAtRankNoneWithBothRatesOnEachPad) {
    nox::test::expectFactory("noxresampler", "Nox Resampler", kBothRates);
}

TEST(NoxResampler, OffersBothOutputRatesWhileUnconnected48000First) {
    nox::test::initGstreamer();
    GstElement* element = gst_element_factory_make("noxresampler", nullptr);
    ASSERT_NE(element, nullptr);
    GstPad* src = gst_element_get_static_pad(element, "src");
    GstCaps* caps = gst_pad_query_caps(src, nullptr);
    ASSERT_EQ(gst_caps_get_size(caps), 2u) << gst_caps_to_string(caps);
    int first = 0;
    int second = 0;
    gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &first);
    gst_structure_get_int(gst_caps_get_structure(caps, 1), "rate", &second);
    // The order is a preference, since fixating caps keeps the first structure; it is the reverse
    // of the order in the template.
    EXPECT_EQ(first, 48000);
    EXPECT_EQ(second, 8000);
    gst_caps_unref(caps);
    gst_object_unref(src);
    gst_object_unref(element);
}

struct Conversion {
    const char* name;
    int inputRate;
    int outputRate;
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.inputRate << " to " << c.outputRate << " Hz"; }

class NoxResamplerConversion : public testing::TestWithParam<Conversion> {};

TEST_P(NoxResamplerConversion, ConvertsTwentyMillisecondBuffersKeepingTheirTimes) {
    const Conversion c = GetParam();
    Harness h = nox::test::makePcmHarness("noxresampler", c.inputRate, c.outputRate);
    // 20 ms is a fiftieth of a second: 160 samples at 8000 Hz and 960 at 48000 Hz.
    const std::size_t inSamples = static_cast<std::size_t>(c.inputRate) / 50;
    const std::size_t outSamples = static_cast<std::size_t>(c.outputRate) / 50;
    const auto tone = nox::test::cosine(1000.0, c.inputRate, 10000.0, inSamples * 10);
    for (std::size_t i = 0; i < 10; ++i) {
        const GstClockTime pts = i * 20 * GST_MSECOND;
        ASSERT_EQ(gst_harness_push(h.get(), nox::test::makeBuffer(std::span(tone).subspan(i * inSamples, inSamples),
                                                                  pts, 20 * GST_MSECOND)),
                  GST_FLOW_OK);
        nox::test::Buffer out(gst_harness_try_pull(h.get()));
        ASSERT_NE(out, nullptr) << "buffer " << i;
        // The first output is exempt from the size check, though it must exist; from the second
        // on, each push has to yield a full 20 ms at two bytes per sample.
        if (i > 0) {
            EXPECT_EQ(gst_buffer_get_size(out.get()), outSamples * 2) << "buffer " << i;
        }
        // The output carries exactly the input's times, with no shift for any delay in the filter.
        EXPECT_EQ(GST_BUFFER_PTS(out.get()), pts);
        EXPECT_EQ(GST_BUFFER_DURATION(out.get()), 20 * GST_MSECOND);
    }
    GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
    GstCaps* expected = nox::media::createPcmCaps(c.outputRate);
    EXPECT_TRUE(gst_caps_is_equal(caps, expected)) << gst_caps_to_string(caps);
    gst_caps_unref(expected);
    gst_caps_unref(caps);
}

TEST_P(NoxResamplerConversion, StartsAFreshResamplerWhenStreamingRestarts) {
    const Conversion c = GetParam();
    Harness h = nox::test::makePcmHarness("noxresampler", c.inputRate, c.outputRate);
    const auto tone = nox::test::cosine(700.0, c.inputRate, 10000.0, static_cast<std::size_t>(c.inputRate) / 5);
    const std::size_t chunk = static_cast<std::size_t>(c.inputRate) / 50;
    const auto first = nox::test::pushThrough(h.get(), tone, chunk, c.inputRate);
    // Two empty runs would compare equal at the end, so the first must have produced something.
    ASSERT_FALSE(first.empty());
    // Carried-over history would change the start of the second run.
    ASSERT_EQ(gst_element_set_state(h->element, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    gst_harness_play(h.get());
    // Going to NULL drops the negotiated format, so the caps have to be sent again after play; the
    // harness takes ownership of them.
    gst_harness_set_src_caps(h.get(), nox::media::createPcmCaps(c.inputRate));
    const auto second = nox::test::pushThrough(h.get(), tone, chunk, c.inputRate);
    EXPECT_EQ(first, second);
}

INSTANTIATE_TEST_SUITE_P(BothWays, NoxResamplerConversion,
                         testing::Values(Conversion{"up", 8000, 48000}, Conversion{"down", 48000, 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Quality beside GStreamer's own audioresample at its default quality: one second
// of a tone through a fresh element in 20 ms buffers, the output measured over its
// middle half second, past the start-up and in whole periods of every probe.
struct Probe {
    double toneHz;      ///< at the input rate
    double measuredHz;  ///< at the output rate
};

constexpr double kProbeAmplitude = 16000.0;
constexpr double kSpeechBandTop = 3400.0;

// The level of `measuredHz` in the output for a tone of `toneHz` at the input, in dB
// of the tone's own level.
double levelDb(const char* element, const Conversion& c, double toneHz, double measuredHz) {
    Harness h = nox::test::makePcmHarness(element, c.inputRate, c.outputRate);
    const auto tone = nox::test::cosine(toneHz, c.inputRate, kProbeAmplitude, static_cast<std::size_t>(c.inputRate));
    const auto out = nox::test::pushThrough(h.get(), tone, static_cast<std::size_t>(c.inputRate) / 50, c.inputRate);
    // Skips a quarter of a second and keeps half a second: samples 12000 to 35999 at 48000 Hz,
    // 2000 to 5999 at 8000 Hz. The output must be at least three quarters of a second long, or
    // subspan goes out of range.
    const auto steady = std::span(out).subspan(static_cast<std::size_t>(c.outputRate) / 4,
                                               static_cast<std::size_t>(c.outputRate) / 2);
    // Below the last bit counts as the last bit, not as minus infinity.
    const double amplitude = std::max(nox::test::toneAmplitude(steady, measuredHz, c.outputRate), 0.5);
    // With the floor of 0.5 the lowest possible result is 20 × log10(0.5 / 16000), about -90.1 dB.
    return 20.0 * std::log10(amplitude / kProbeAmplitude);
}

// The largest departure, in dB, of a speech-band tone's level from that of 1 kHz.
double passbandDeviationDb(const char* element, const Conversion& c) {
    // Measuring against 1 kHz takes out a constant gain, so only the unevenness across the band
    // counts.
    const double reference = levelDb(element, c, 1000.0, 1000.0);
    double worst = 0.0;
    for (double hz = 300.0; hz <= kSpeechBandTop; hz += 100.0)
        worst = std::max(worst, std::abs(levelDb(element, c, hz, hz) - reference));
    return worst;
}

// What must stay out of the speech band at the output: down, the tones above 4 kHz
// that fold into it; up, the images of speech-band tones around 8 and 16 kHz.
std::vector<Probe> unwantedProbes(const Conversion& c) {
    std::vector<Probe> probes;
    if (c.inputRate > c.outputRate) {
        for (double hz = 5000.0; hz < 24000.0; hz += 500.0) {
            // Sampling at 8000 Hz cannot tell apart tones that lie 8000 Hz from each other, and
            // the upper half of that range mirrors onto the lower: 5000 folds to 3000, 9000 to
            // 1000 and 23500 to 500.
            double folded = std::fmod(hz, 8000.0);
            if (folded > 4000.0) folded = 8000.0 - folded;
            // Tones that fold outside 300 to 3400 Hz are dropped: 11500 lands on 3500 Hz, above
            // the band to be protected.
            if (folded >= 300.0 && folded <= kSpeechBandTop) probes.push_back({hz, folded});
        }
    } else {
        // The spectrum of an 8000 Hz signal repeats around the multiples of 8000, so a 300 Hz tone
        // can leave images at 7700, 8300 and 15700 Hz. Eleven tones give 33 probes.
        for (double hz = 300.0; hz <= kSpeechBandTop; hz += 300.0)
            for (double image : {8000.0 - hz, 8000.0 + hz, 16000.0 - hz}) probes.push_back({hz, image});
    }
    return probes;
}

class NoxResamplerQuality : public testing::TestWithParam<Conversion> {};

TEST_P(NoxResamplerQuality, IsFlatTo3400HzAtLeastAsAudioresample) {
    const Conversion c = GetParam();
    const double ours = passbandDeviationDb("noxresampler", c);
    const double theirs = passbandDeviationDb("audioresample", c);
    // RecordProperty puts both figures into the test report, so they can be compared even when the
    // test passes.
    RecordProperty("deviation_db", std::to_string(ours) + " (audioresample " + std::to_string(theirs) + ")");
    EXPECT_LE(ours, 0.1);
    EXPECT_LE(ours, theirs);
}

TEST_P(NoxResamplerQuality, KeepsAliasesAndImagesAtLeast60dBDownAndNoWorseThanAudioresample) {
    const Conversion c = GetParam();
    // Lies below the -90.1 dB floor of levelDb, so the first probe is sure to replace it.
    double oursWorst = -200.0;
    double theirsWorst = -200.0;
    for (const Probe& p : unwantedProbes(c)) {
        const double ours = levelDb("noxresampler", c, p.toneHz, p.measuredHz);
        EXPECT_LE(ours, -60.0) << p.toneHz << " Hz in, " << p.measuredHz << " Hz out";
        oursWorst = std::max(oursWorst, ours);
        theirsWorst = std::max(theirsWorst, levelDb("audioresample", c, p.toneHz, p.measuredHz));
    }
    RecordProperty("worst_db", std::to_string(oursWorst) + " (audioresample " + std::to_string(theirsWorst) + ")");
    EXPECT_LE(oursWorst, theirsWorst);
}

INSTANTIATE_TEST_SUITE_P(BothWays, NoxResamplerQuality,
                         testing::Values(Conversion{"up", 8000, 48000}, Conversion{"down", 48000, 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoxResampler, RefusesRatesOtherThan8000And48000) {
    for (int rate : {44100, 16000}) {
        Harness h = nox::test::makePcmHarness("noxresampler", rate);
        const auto tone = nox::test::cosine(1000.0, rate, 10000.0, 441);
        EXPECT_EQ(gst_harness_push(h.get(), nox::test::makeBuffer(tone)), GST_FLOW_NOT_NEGOTIATED) << rate;
    }
}

TEST(NoxResampler, RefusesTheSameRateOnBothSides) {
    Harness h = nox::test::makePcmHarness("noxresampler", 8000, 8000);
    const auto tone = nox::test::cosine(1000.0, 8000, 10000.0, 160);
    // 8000 Hz is accepted on either pad; it is the pair of equal rates that is refused, so the
    // element does not serve as a pass-through.
    EXPECT_EQ(gst_harness_push(h.get(), nox::test::makeBuffer(tone)), GST_FLOW_NOT_NEGOTIATED);
}

}  // namespace
