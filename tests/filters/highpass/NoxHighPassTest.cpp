/*
 * Drives the noxhighpass element through a GStreamer harness, from its registration and properties
 * to the buffers it returns. A test that streams builds its own harness, so settings and filter
 * history start fresh. Properties are set between pushes and act on the buffers that follow, while
 * filter state and measured level carry over within a harness. Buffers pushed with an extra
 * reference let a test see whether the element forwarded, copied or altered them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "AudioSignals.h"
#include "FilterHarness.h"
#include "GstTestSupport.h"
#include "MediaTypes.h"

namespace {

using nox::test::Harness;

constexpr int kRate = 8000;
constexpr std::size_t kBuffer = 160;

Harness makeHarness() { return nox::test::makePcmHarness("noxhighpass", kRate); }

std::vector<std::int16_t> pushThrough(GstHarness* h, const std::vector<std::int16_t>& samples) {
    return nox::test::pushThrough(h, samples, kBuffer, kRate);
}

TEST(NoxHighPass, IsRegisteredAtRankNoneFor8000HzMonoPcm) {
    nox::test::expectFactory("noxhighpass", "Nox HighPass", nox::media::kPcm8000TemplateCaps);
}

TEST(NoxHighPass, StartsWithItsDefaults) {
    Harness h = makeHarness();
    // The variables start out at values other than the expected defaults, so a property that is
    // not written back cannot pass.
    gint stages = 0;
    gint window = 0;
    gint target = 0;
    gfloat gain = 0;
    gfloat maxGain = 0;
    gboolean agc = TRUE;
    gboolean mute = TRUE;
    // g_object_get writes through untyped pointers, so each variable must have the exact C type of
    // its property, and the list must end in a null pointer.
    g_object_get(h->element, "stages", &stages, "gain", &gain, "agc", &agc, "agc-max-gain", &maxGain, "agc-window",
                 &window, "agc-target", &target, "mute", &mute, nullptr);
    EXPECT_EQ(stages, 2);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    EXPECT_FALSE(agc);
    EXPECT_FLOAT_EQ(maxGain, 1.0f);
    EXPECT_EQ(window, 4000);  // 25 blocks of 160 samples
    EXPECT_EQ(target, 50000);
    EXPECT_FALSE(mute);
}

template <typename T>
struct Property {
    const char* name;
    T value;
    T expected;
};

template <typename T>
void expectClamped(std::initializer_list<Property<T>> cases) {
    for (const auto& p : cases) {
        Harness h = makeHarness();
        g_object_set(h->element, p.name, p.value, nullptr);
        T got{};
        g_object_get(h->element, p.name, &got, nullptr);
        EXPECT_EQ(got, p.expected) << p.name << " = " << p.value;
    }
}

TEST(NoxHighPass, ClampsIntegerProperties) {
    // The window reads back as 25 times the stored block length: 8010 / 25 = 320.4 becomes 320,
    // hence 8000, and 999 gives 39, raised to 40, hence 1000.
    expectClamped<int>({{"stages", 7, 3},
                        {"stages", -1, 0},
                        {"stages", 1, 1},
                        {"agc-target", 100, 1000},
                        {"agc-target", 70000, 65000},
                        {"agc-window", 4000, 4000},
                        {"agc-window", 999, 1000},  // 40-sample blocks below 1000 samples
                        {"agc-window", 8010, 8000}});
}

TEST(NoxHighPass, ClampsGainProperties) {
    expectClamped<float>({{"gain", 1.5f, 1.0f},
                          {"gain", -1.0f, 0.0f},
                          {"gain", 0.5f, 0.5f},
                          {"agc-max-gain", 0.5f, 1.0f},
                          {"agc-max-gain", 4.0f, 4.0f}});
}

TEST(NoxHighPass, RefusesOtherRates) {
    Harness h = nox::test::makePcmHarness("noxhighpass", 48000);
    const auto tone = nox::test::cosine(1000.0, 48000, 1000.0, 960);
    EXPECT_EQ(gst_harness_push(h.get(), nox::test::makeBuffer(tone)), GST_FLOW_NOT_NEGOTIATED);
}

TEST(NoxHighPass, BlocksDcAndPassesSpeechWithItsDefaultTwoStages) {
    Harness h = makeHarness();
    const auto dc = pushThrough(h.get(), std::vector<std::int16_t>(kRate, 1000));
    ASSERT_EQ(dc.size(), static_cast<std::size_t>(kRate));
    EXPECT_TRUE(std::all_of(dc.end() - kRate / 2, dc.end(), [](std::int16_t s) { return std::abs(s) <= 1; }));

    const auto tone = nox::test::cosine(1000.0, kRate, 10000.0, kRate);
    const auto out = pushThrough(h.get(), tone);
    ASSERT_EQ(out.size(), tone.size());
    const double db = nox::test::gainDb(std::span(tone).subspan(kRate / 2), std::span(out).subspan(kRate / 2));
    // Two stages, each allowed 1.5 dB either way at 1000 Hz, add up to the 3 dB. The first half of
    // the tone is left out, as the filter still carries the end of the constant signal.
    EXPECT_NEAR(db, 0.0, 3.0);
}

TEST(NoxHighPass, PassesBuffersThroughUntouchedWhenItHasNothingToDo) {
    Harness h = makeHarness();
    g_object_set(h->element, "stages", 0, nullptr);
    // -32768 comes back only if the samples are not processed, because the chain clips to -32767.
    const std::vector<std::int16_t> input = {-32768, -1, 0, 1, 32767};
    GstBuffer* pushed = nox::test::makeBuffer(input);
    // The push takes over one reference, so the extra one keeps the buffer alive for the
    // comparisons and is dropped at the end.
    ASSERT_EQ(gst_harness_push(h.get(), gst_buffer_ref(pushed)), GST_FLOW_OK);
    nox::test::Buffer out(gst_harness_try_pull(h.get()));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out.get(), pushed);  // not even copied
    EXPECT_EQ(nox::test::samplesOf(out.get()), input);
    gst_buffer_unref(pushed);
}

TEST(NoxHighPass, KeepsMeasuringTheLevelWhilePassingThrough) {
    Harness h = makeHarness();
    g_object_set(h->element, "stages", 0, "agc-max-gain", 10.0f, nullptr);
    const auto tone = nox::test::cosine(500.0, kRate, 5000.0, kBuffer * 5);  // peak-to-peak 10000
    pushThrough(h.get(), tone);
    g_object_set(h->element, "agc", TRUE, nullptr);
    // The five buffers went by with nothing to do to them, yet their level must be known by now:
    // 50000 / 10000 = 5, and 5 × 5000 = 25000 for the first sample.
    const auto out = pushThrough(h.get(), std::vector(tone.begin(), tone.begin() + kBuffer));
    ASSERT_EQ(out.size(), kBuffer);
    EXPECT_NEAR(out[0], 25000, 1);  // the target over the level already measured
}

TEST(NoxHighPass, NeverWritesIntoABufferItShares) {
    Harness h = makeHarness();
    g_object_set(h->element, "mute", TRUE, nullptr);
    const auto tone = nox::test::cosine(1000.0, kRate, 10000.0, kBuffer);
    GstBuffer* shared = nox::test::makeBuffer(tone);
    // The second reference makes the buffer not writable, so the element has to silence a copy and
    // leave this one as it was.
    ASSERT_EQ(gst_harness_push(h.get(), gst_buffer_ref(shared)), GST_FLOW_OK);
    nox::test::Buffer out(gst_harness_try_pull(h.get()));
    ASSERT_NE(out, nullptr);
    const auto silent = nox::test::samplesOf(out.get());
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](std::int16_t s) { return s == 0; }));
    EXPECT_EQ(nox::test::samplesOf(shared), tone);
    gst_buffer_unref(shared);
}

TEST(NoxHighPass, TakesSettingsFromTheNextBufferOn) {
    Harness h = makeHarness();
    const auto tone = nox::test::cosine(1000.0, kRate, 10000.0, kBuffer * 10);
    const auto loud = pushThrough(h.get(), tone);
    g_object_set(h->element, "mute", TRUE, nullptr);
    const auto muted = pushThrough(h.get(), tone);
    g_object_set(h->element, "mute", FALSE, "gain", 0.5f, nullptr);
    const auto half = pushThrough(h.get(), tone);
    EXPECT_GT(nox::test::rms(loud), 5000.0);
    EXPECT_EQ(nox::test::rms(muted), 0.0);
    // Halving the samples gives 20 × log10(0.5) = -6.02 dB. Only the last five of ten buffers are
    // compared, past the differing starts of the two runs.
    EXPECT_NEAR(nox::test::gainDb(std::span(loud).last(kBuffer * 5), std::span(half).last(kBuffer * 5)), -6.02, 0.1);
}

}  // namespace
