/*
 * Feeds generated cosines and square waves through the resampler, 8 to 48 kHz and back down, and
 * checks the length, frequency, level and clipping of what comes out. The parameterised tests run
 * once per direction or per tone, and nearly all go through resampleAll, which gives the resampler
 * enough room to take its whole input in one call. A resampler carries its stream from call to
 * call, so a test that splits a stream keeps one instance throughout, and a test that compares two
 * runs makes a fresh one for each.
 */
#include "Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "AudioSignals.h"

namespace {

using nox::filters::Resampler;

// One conversion to test; the name ends up in the test's name, so it may hold only letters, digits
// and underscores.
struct Direction {
    const char* name;
    int inputRate;
    int outputRate;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Direction; without
// it a failing parameter is shown as raw bytes.
void PrintTo(const Direction& d, std::ostream* os) { *os << d.inputRate << " to " << d.outputRate << " Hz"; }

constexpr Direction kUp{"up", 8000, 48000};
constexpr Direction kDown{"down", 48000, 8000};

// Sizes the output by the upper bound from maxOutputFor, then trims it to what was produced. The
// check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
std::vector<std::int16_t> resampleAll(Resampler& r, std::span<const std::int16_t> input) {
    std::vector<std::int16_t> out(Resampler::maxOutputFor(r.inputRate(), r.outputRate(), input.size()));
    const auto result = r.process(input, out);
    EXPECT_EQ(result.consumed, input.size());
    out.resize(result.produced);
    return out;
}

// Covers both ends of the 16-bit range, infinities and NaN, for which a bare float to integer cast
// is undefined in C++. Truncation shows in 32766.9 giving 32766, and in -32767.9 giving -32767
// where rounding would give -32768.
TEST(ResamplerPcm, ClipsAndTruncatesTowardZero) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        std::int16_t expected;
    } cases[] = {
        {0.0f, 0},           {1.7f, 1},           {-1.7f, -1},         {32766.9f, 32766},
        {32767.0f, 32767},   {32767.6f, 32767},   {40000.0f, 32767},   {kInf, 32767},
        {-32767.9f, -32767}, {-32768.0f, -32768}, {-32768.7f, -32768}, {-1e9f, -32768},
        {-kInf, -32768},     {std::nanf(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Resampler::toPcm(c.value), c.expected) << c.value;
}

// A zero or negative rate on either side gives a null pointer, so callers must check the result
// before using it.
TEST(ResamplerCreate, RefusesRatesItCannotConvert) {
    EXPECT_EQ(Resampler::create(0, 48000), nullptr);
    EXPECT_EQ(Resampler::create(8000, -1), nullptr);
    EXPECT_NE(Resampler::create(8000, 48000), nullptr);
}

class ResamplerDirection : public testing::TestWithParam<Direction> {};

TEST_P(ResamplerDirection, GivesTheRatioOfSamplesInEveryBufferTheFirstToo) {
    const Direction d = GetParam();
    auto r = Resampler::create(d.inputRate, d.outputRate);
    ASSERT_NE(r, nullptr);
    const std::size_t chunk = static_cast<std::size_t>(d.inputRate) / 50;  // 20 ms
    // Multiplies before dividing, as 8000 / 48000 alone would be 0 in integers. Up: 160 * 48000 /
    // 8000 = 960 samples; down: 960 * 8000 / 48000 = 160.
    const std::size_t expected = chunk * static_cast<std::size_t>(d.outputRate) / d.inputRate;
    const auto input = nox::test::cosine(440.0, d.inputRate, 8000.0, chunk * 50);
    // A 20 ms buffer in is a 20 ms buffer out from the start: a short first one
    // would go out as a short packet to a gateway.
    for (std::size_t i = 0; i < 50; ++i) {
        const auto out = resampleAll(*r, std::span(input).subspan(i * chunk, chunk));
        EXPECT_EQ(out.size(), expected) << "buffer " << i;
    }
}

TEST_P(ResamplerDirection, TakesInputLongerThanItsWorkBuffersWithoutASeam) {
    const Direction d = GetParam();
    const std::size_t seconds = 7;  // more than a work buffer on both sides
    const auto input = nox::test::cosine(500.0, d.inputRate, 8000.0, seconds * d.inputRate);
    // Seven seconds are 56000 samples at 8 kHz and 336000 at 48 kHz. The smaller side must exceed
    // the work buffer, or the single call below would not cross its end; a larger
    // kWorkBufferSamples may need more seconds here.
    ASSERT_GT(std::min(input.size(), seconds * d.outputRate), Resampler::kWorkBufferSamples);
    auto whole = Resampler::create(d.inputRate, d.outputRate);
    const auto once = resampleAll(*whole, input);
    // The same stream in 20 ms buffers must come out sample for sample the same.
    auto split = Resampler::create(d.inputRate, d.outputRate);
    std::vector<std::int16_t> pieces;
    const std::size_t chunk = static_cast<std::size_t>(d.inputRate) / 50;
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        const auto out = resampleAll(*split, std::span(input).subspan(at, chunk));
        pieces.insert(pieces.end(), out.begin(), out.end());
    }
    // Vector equality compares the lengths too, so a sample lost or doubled at a seam fails as
    // well as a changed one.
    EXPECT_EQ(once, pieces);
}

// One second of input has far more than 100 samples to give in either direction, so the output
// space is what ends the call, and part of the input must be reported as not consumed.
TEST_P(ResamplerDirection, StopsAtTheEndOfTheOutputItWasGiven) {
    const Direction d = GetParam();
    auto r = Resampler::create(d.inputRate, d.outputRate);
    const auto input = nox::test::cosine(500.0, d.inputRate, 8000.0, static_cast<std::size_t>(d.inputRate));
    // The extra last element is a guard: 0x5555 is 21845, out of reach for a tone of amplitude
    // 8000, so a write past the span would show.
    std::vector<std::int16_t> out(100 + 1, 0x5555);
    const auto result = r->process(input, std::span(out).first(100));
    EXPECT_EQ(result.produced, 100u);
    EXPECT_LT(result.consumed, input.size());
    EXPECT_EQ(out[100], 0x5555);
}

TEST_P(ResamplerDirection, ClipsAFullScaleSquareWaveWithoutWrapping) {
    const Direction d = GetParam();
    auto r = Resampler::create(d.inputRate, d.outputRate);
    const auto out = resampleAll(*r, nox::test::square(50.0, d.inputRate, 32767, d.inputRate));
    // The ringing of the band-limited edges overshoots the range.
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
    // A wrapped sample would stand alone at the far end of the range from both neighbours.
    for (std::size_t n = 1; n + 1 < out.size(); ++n) {
        // The 16-bit operands are promoted to int before the subtraction, so a full swing of 65535
        // does not overflow.
        const int jumpIn = std::abs(out[n] - out[n - 1]);
        const int jumpOut = std::abs(out[n + 1] - out[n]);
        // Both jumps must be large, since a true edge of the square wave may jump that far on one
        // side alone.
        ASSERT_FALSE(jumpIn > 50000 && jumpOut > 50000) << "sample " << n << " = " << out[n];
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, ResamplerDirection, testing::Values(kUp, kDown),
                         [](const auto& info) { return std::string(info.param.name); });

struct ToneCase {
    Direction direction;
    double frequency;
};

void PrintTo(const ToneCase& c, std::ostream* os) {
    PrintTo(c.direction, os);
    *os << ", " << c.frequency << " Hz";
}

class ResamplerTone : public testing::TestWithParam<ToneCase> {};

// Checks tones in the speech band, all below 4000 Hz, the highest frequency that 8 kHz audio can
// carry.
TEST_P(ResamplerTone, KeepsFrequencyAndLevel) {
    const auto [d, frequency] = GetParam();
    auto r = Resampler::create(d.inputRate, d.outputRate);
    const auto input = nox::test::cosine(frequency, d.inputRate, 10000.0, static_cast<std::size_t>(d.inputRate));
    const auto out = resampleAll(*r, input);
    // Past the start-up latency, a whole number of periods.
    const auto steady = std::span(out).subspan(out.size() / 10, out.size() / 2);
    // Allows 0.2 percent, which is 0.6 Hz at 300 Hz and 6 Hz at 3000 Hz.
    EXPECT_NEAR(nox::test::toneFrequency(steady, d.outputRate), frequency, frequency * 0.002);
    // A cosine of amplitude 10000 has an RMS of about 7071; the margin of 500 is about 0.6 dB.
    EXPECT_NEAR(nox::test::rms(steady), 10000.0 / std::sqrt(2.0), 10000.0 * 0.05);
}

INSTANTIATE_TEST_SUITE_P(SpeechBand, ResamplerTone,
                         testing::Values(ToneCase{kUp, 300.0}, ToneCase{kUp, 1000.0}, ToneCase{kUp, 3000.0},
                                         ToneCase{kDown, 300.0}, ToneCase{kDown, 1000.0}, ToneCase{kDown, 3000.0}),
                         [](const auto& info) {
                             // The cast to int keeps a decimal point out of the test name, where
                             // it is not allowed: 300.0 gives up_300Hz.
                             return std::string(info.param.direction.name) + "_" +
                                    std::to_string(static_cast<int>(info.param.frequency)) + "Hz";
                         });

}  // namespace
