/*
 * Checks the settings and the signal path of HighPassLevel by sending synthesised 8000 Hz signals
 * through it and comparing the output with known figures. The settings tests apply setters to
 * fresh settings and check what they then hold. The signal tests keep one chain alive across
 * consecutive buffers, because filter history and level measurement carry over from call to call,
 * and process rewrites the samples in place. The level tests read levelFactor after a buffer; a
 * block that a buffer fills exactly counts only once the next buffer arrives.
 */
#include "HighPassLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>

#include "AudioSignals.h"

namespace {

using nox::filters::HighPassLevel;
using nox::filters::HighPassSettings;

constexpr int kRate = 8000;
// Equals the default block length, 4000 / 25 = 160 samples, so with the default window one buffer
// fills exactly one block of the level measurement.
constexpr std::size_t kBuffer = 160;  // 20 ms

// Runs `samples` through `chain` in 20 ms buffers.
std::vector<std::int16_t> run(HighPassLevel& chain, std::vector<std::int16_t> samples,
                              const HighPassSettings& settings) {
    // The last slice is cut to what is left, so a length that is no multiple of 160 stays in
    // range. The vector is the function's own copy, which keeps the caller's input intact for
    // comparison.
    for (std::size_t at = 0; at < samples.size(); at += kBuffer)
        chain.process(std::span(samples).subspan(at, std::min(kBuffer, samples.size() - at)), settings);
    return samples;
}

HighPassSettings withStages(int stages) {
    HighPassSettings s;
    s.setStages(stages);
    return s;
}

// ---- settings ----

template <typename T>
struct Setting {
    const char* name;
    void (HighPassSettings::*set)(T);
    T value;
    T HighPassSettings::*field;
    T expected;
};

template <typename T>
void expectSettings(std::initializer_list<Setting<T>> cases) {
    for (const auto& c : cases) {
        HighPassSettings s;
        (s.*c.set)(c.value);
        // The exact comparison also catches a stored NaN, since NaN equals nothing, itself
        // included.
        EXPECT_EQ(s.*c.field, c.expected) << c.name;
    }
}

TEST(HighPassSettings, ClampsIntegerSettings) {
    using S = Setting<int>;
    // The window is given in samples but stored as the length of one of 25 blocks, rounded down
    // and held to at least 40: 4024 / 25 = 160.96 gives 160, and 999 / 25 = 39.96 gives 39, which
    // is raised to 40.
    expectSettings<int>({
        S{"stages 7", &HighPassSettings::setStages, 7, &HighPassSettings::stages, 3},
        S{"stages 4", &HighPassSettings::setStages, 4, &HighPassSettings::stages, 3},
        S{"stages 3", &HighPassSettings::setStages, 3, &HighPassSettings::stages, 3},
        S{"stages 1", &HighPassSettings::setStages, 1, &HighPassSettings::stages, 1},
        S{"stages 0", &HighPassSettings::setStages, 0, &HighPassSettings::stages, 0},
        S{"stages -1", &HighPassSettings::setStages, -1, &HighPassSettings::stages, 0},
        S{"target 100", &HighPassSettings::setTarget, 100, &HighPassSettings::target, 1000},
        S{"target 1000", &HighPassSettings::setTarget, 1000, &HighPassSettings::target, 1000},
        S{"target 30000", &HighPassSettings::setTarget, 30000, &HighPassSettings::target, 30000},
        S{"target 65000", &HighPassSettings::setTarget, 65000, &HighPassSettings::target, 65000},
        S{"target 70000", &HighPassSettings::setTarget, 70000, &HighPassSettings::target, 65000},
        S{"window 4000", &HighPassSettings::setWindow, 4000, &HighPassSettings::blockLength, 160},
        S{"window 4024", &HighPassSettings::setWindow, 4024, &HighPassSettings::blockLength, 160},
        S{"window 1000", &HighPassSettings::setWindow, 1000, &HighPassSettings::blockLength, 40},
        S{"window 999", &HighPassSettings::setWindow, 999, &HighPassSettings::blockLength, 40},
        S{"window -5", &HighPassSettings::setWindow, -5, &HighPassSettings::blockLength, 40},
        S{"window 25000", &HighPassSettings::setWindow, 25000, &HighPassSettings::blockLength, 1000},
    });
}

TEST(HighPassSettings, ClampsGainsAndRefusesNaN) {
    using S = Setting<float>;
    // NaN compares false with both limits, so a plain clamp would let it through and it would
    // spread into the samples. Here it must end at the lower limit, 0 for the gain and 1 for the
    // maximum gain.
    const float nan = std::nanf("");
    expectSettings<float>({
        S{"gain 1.5", &HighPassSettings::setGain, 1.5f, &HighPassSettings::gain, 1.0f},
        S{"gain 0.25", &HighPassSettings::setGain, 0.25f, &HighPassSettings::gain, 0.25f},
        S{"gain -0.5", &HighPassSettings::setGain, -0.5f, &HighPassSettings::gain, 0.0f},
        S{"gain NaN", &HighPassSettings::setGain, nan, &HighPassSettings::gain, 0.0f},
        S{"max gain 0.5", &HighPassSettings::setMaxGain, 0.5f, &HighPassSettings::maxGain, 1.0f},
        S{"max gain 4", &HighPassSettings::setMaxGain, 4.0f, &HighPassSettings::maxGain, 4.0f},
        S{"max gain NaN", &HighPassSettings::setMaxGain, nan, &HighPassSettings::maxGain, 1.0f},
    });
}

TEST(HighPassSettings, SwitchesOnForPositiveValuesAndMutesForAnyNonZero) {
    // The value -1 tells the two switches apart: level control needs a value above zero, while
    // mute takes anything but zero.
    const struct {
        int value;
        bool levelControl;
        bool muted;
    } cases[] = {{-1, false, true}, {0, false, false}, {1, true, true}, {2, true, true}};
    for (const auto& c : cases) {
        HighPassSettings s;
        s.setLevelControl(c.value);
        s.setMute(c.value);
        EXPECT_EQ(s.levelControl, c.levelControl) << c.value;
        EXPECT_EQ(s.muted, c.muted) << c.value;
    }
}

TEST(HighPassSettings, IsIdentityOnlyWithNoStageFullGainNoNormalisationAndNoMute) {
    HighPassSettings s = withStages(0);
    EXPECT_TRUE(s.isIdentity());
    // Each change is made alone on a copy of the identity settings, so each by itself has to be
    // enough to end the identity.
    const std::function<void(HighPassSettings&)> changes[] = {
        [](HighPassSettings& x) { x.setStages(1); },
        [](HighPassSettings& x) { x.setGain(0.5f); },
        [](HighPassSettings& x) { x.setLevelControl(1); },
        [](HighPassSettings& x) { x.setMute(1); },
    };
    for (const auto& change : changes) {
        HighPassSettings changed = s;
        change(changed);
        EXPECT_FALSE(changed.isIdentity());
    }
    EXPECT_FALSE(HighPassSettings{}.isIdentity());  // two stages by default
}

// ---- filtering ----

TEST(HighPassLevel, WithoutStagesGainOrNormalisationGivesTheInputBack) {
    // The fixed seed repeats the same signal on each run. -32768 stays out of the range because
    // the chain clips to ±32767 and would not give that value back.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-32767, 32767);
    std::vector<std::int16_t> input(4000);
    for (auto& s : input) s = static_cast<std::int16_t>(value(random));
    HighPassLevel chain;
    EXPECT_EQ(run(chain, input, withStages(0)), input);
}

// Level of a cosine after `stages` stages, in dB, once the filter has settled.
double responseDb(int stages, double frequency) {
    // One second for the start-up transient to die away; the second that follows is measured, and
    // it holds whole periods of a tone of whole-number frequency.
    const std::size_t settle = kRate;
    const auto input = nox::test::cosine(frequency, kRate, 16000.0, settle + kRate);
    HighPassLevel chain;
    const auto out = run(chain, input, withStages(stages));
    return nox::test::gainDb(std::span(input).subspan(settle), std::span(out).subspan(settle));
}

struct Response {
    double frequency;
    double minDb;  // relative level, negative for attenuation
    double maxDb;
};

void PrintTo(const Response& r, std::ostream* os) { *os << r.frequency << " Hz"; }

class OneStageResponse : public testing::TestWithParam<Response> {};

TEST_P(OneStageResponse, StaysWithinItsBand) {
    const Response r = GetParam();
    const double db = responseDb(1, r.frequency);
    EXPECT_GE(db, r.minDb) << r.frequency << " Hz";
    EXPECT_LE(db, r.maxDb) << r.frequency << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Band, OneStageResponse,
    testing::Values(
        // Stop band, CTCSS tones among it.
        Response{50.0, -200.0, -30.0}, Response{67.0, -200.0, -18.0}, Response{150.0, -200.0, -18.0},
        Response{250.0, -200.0, -18.0},
        // The edge.
        Response{330.0, -4.5, -2.0},
        // Pass band, up to the Nyquist frequency.
        Response{400.0, -1.5, 1.5}, Response{500.0, -1.5, 1.5}, Response{1000.0, -1.5, 1.5},
        Response{2000.0, -1.5, 1.5}, Response{3000.0, -1.5, 1.5}, Response{3900.0, -1.5, 1.5},
        Response{4000.0, -1.5, 1.5}),
    [](const auto& info) { return std::to_string(static_cast<int>(info.param.frequency)) + "Hz"; });

class CascadeResponse : public testing::TestWithParam<std::tuple<int, double>> {};

// Identical stages in series multiply their gains, so their decibels add: -3 dB from one stage
// means -6 dB from two. The tolerance is 0.4 dB for two stages and 0.6 dB for three, because an
// error in the single-stage figure is multiplied by the number of stages.
TEST_P(CascadeResponse, AddsTheDecibelsOfEachStage) {
    const auto [stages, frequency] = GetParam();
    const double one = responseDb(1, frequency);
    EXPECT_NEAR(responseDb(stages, frequency), stages * one, 0.2 * stages) << frequency << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Stages, CascadeResponse,
                         testing::Combine(testing::Values(2, 3), testing::Values(250.0, 300.0, 330.0, 400.0,
                                                                                 1000.0)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "stages_" +
                                    std::to_string(static_cast<int>(std::get<1>(info.param))) + "Hz";
                         });

TEST(HighPassLevel, StopBandAttenuationGrowsWithEachStage) {
    // The rounding of the float delay lines leaves a floor some 80 dB below a
    // loud input; deeper than that the stages cannot be told apart.
    constexpr double kFloorDb = -80.0;
    for (int stages = 1; stages <= 3; ++stages) {
        // Three stages at 50 Hz would ask for -90 dB, so the floor of -80 dB takes over; at 250 Hz
        // the limit stays at 3 × -18 = -54 dB.
        EXPECT_LE(responseDb(stages, 50.0), std::max(-30.0 * stages, kFloorDb)) << stages;
        EXPECT_LE(responseDb(stages, 250.0), std::max(-18.0 * stages, kFloorDb)) << stages;
    }
}

TEST(HighPassLevel, BlocksDc) {
    HighPassLevel chain;
    const auto out = run(chain, std::vector<std::int16_t>(kRate, 1000), withStages(2));
    // The product is 361.56, so the expected 361 has its fraction cut off, not rounded.
    EXPECT_EQ(out[0], 361);  // the step gets through at first: 1000 × 0.6013²
    // Half a second is left for the step to decay. ASSERT ends the test at the first bad sample
    // instead of reporting thousands.
    for (std::size_t n = kRate / 2; n < out.size(); ++n) ASSERT_LE(std::abs(out[n]), 1) << "sample " << n;
}

// A 16-bit sample can hold -32768 but not +32768, so the chain clips to the symmetric range. The
// minimum is compared exactly: a single -32768 in the output would fail it, and so would a signal
// that never reached the limit.
TEST(HighPassLevel, ClipsToPlusMinus32767NeverMinus32768) {
    const struct {
        const char* name;
        HighPassSettings settings;
        std::vector<std::int16_t> input;
    } cases[] = {
        {"full-scale square, no stage", withStages(0), nox::test::square(100.0, kRate, 32768, kRate)},
        // The pass band rises a little towards 4000 Hz, and edges ring.
        {"full-scale tone, three stages", withStages(3), nox::test::cosine(3900.0, kRate, 32767.0, kRate)},
        {"full-scale square, three stages", withStages(3), nox::test::square(500.0, kRate, 32768, kRate)},
    };
    for (const auto& c : cases) {
        HighPassLevel chain;
        const auto out = run(chain, c.input, c.settings);
        ASSERT_EQ(out.size(), c.input.size());
        EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767) << c.name;
        EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32767) << c.name;
    }
}

TEST(HighPassLevel, MuteSilencesTheOutputWhileTheStatisticsKeepRunning) {
    HighPassSettings muted = withStages(0);
    muted.setLevelControl(1);
    muted.setMaxGain(10.0f);
    muted.setMute(1);
    HighPassLevel chain;
    const auto tone = nox::test::cosine(500.0, kRate, 5000.0, kBuffer * 5);
    const auto out = run(chain, tone, muted);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }));
    // The target of 50000 over a peak-to-peak of 10000 gives 5, although the output was silent, so
    // the level has to be taken ahead of the muting.
    EXPECT_FLOAT_EQ(chain.levelFactor(), 5.0f);

    HighPassSettings unmuted = muted;
    unmuted.setMute(0);
    const auto after = run(chain, std::vector(tone.begin(), tone.begin() + kBuffer), unmuted);
    EXPECT_NEAR(after[0], 25000, 1);  // scaled at once by the level measured while muted
}

// ---- level normalisation ----

struct LevelCase {
    const char* name;
    bool on;
    float maxGain;
    std::vector<std::int16_t> input;  // at least three 20 ms buffers
    float firstFactor;
    float laterFactor;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class LevelFactor : public testing::TestWithParam<LevelCase> {};

TEST_P(LevelFactor, IsOneForTheFirstBufferThenTargetOverPeakToPeakWithinTheLimit) {
    const LevelCase& c = GetParam();
    HighPassSettings s = withStages(0);
    s.setLevelControl(c.on ? 1 : 0);
    s.setMaxGain(c.maxGain);
    HighPassLevel chain;
    auto samples = c.input;
    for (std::size_t i = 0; i * kBuffer < samples.size(); ++i) {
        // Takes full 160-sample slices, so the length of each input must be a multiple of 160; a
        // shorter tail would put subspan out of range.
        chain.process(std::span(samples).subspan(i * kBuffer, kBuffer), s);
        EXPECT_FLOAT_EQ(chain.levelFactor(), i == 0 ? c.firstFactor : c.laterFactor) << "buffer " << i;
    }
}

// A 500 Hz cosine of amplitude 5000 has a whole number of periods in each
// block and peaks at exactly ±5000: peak-to-peak 10000, mean 0.
const auto kTone = nox::test::cosine(500.0, kRate, 5000.0, kBuffer * 6);

// The 20000 tone spans 40000, giving 50000 / 40000 = 1.25; the 5000 tone calls for 5, which a
// limit of 3 cuts to 3. A constant or silent input has a peak-to-peak of zero, where the division
// has no usable result, and the limit stands in as the factor.
INSTANTIATE_TEST_SUITE_P(
    FirstBuffers, LevelFactor,
    testing::Values(LevelCase{"off", false, 10.0f, kTone, 1.0f, 1.0f},
                    LevelCase{"tone_below_limit", true, 10.0f, kTone, 1.0f, 5.0f},
                    LevelCase{"tone_at_limit", true, 3.0f, kTone, 1.0f, 3.0f},
                    LevelCase{"loud_tone_lowers", true, 10.0f, nox::test::cosine(500.0, kRate, 20000.0, kBuffer * 4),
                              1.0f, 1.25f},
                    LevelCase{"constant_input", true, 4.0f, std::vector<std::int16_t>(kBuffer * 4, 1000), 1.0f,
                              4.0f},
                    LevelCase{"silence", true, 4.0f, std::vector<std::int16_t>(kBuffer * 4, 0), 1.0f, 4.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HighPassLevel, NormalisesTheToneToTheTarget) {
    HighPassSettings s = withStages(0);
    s.setLevelControl(1);
    s.setMaxGain(10.0f);
    HighPassLevel chain;
    const auto out = run(chain, kTone, s);
    // Skips the first buffer, which goes out at factor 1 because no level is known yet. The margin
    // of 1 covers the rounding of the scaled sample.
    for (std::size_t n = kBuffer; n < out.size(); ++n) ASSERT_NEAR(out[n], 5 * kTone[n], 1) << "sample " << n;
}

TEST(HighPassLevel, RemovesTheDcOffsetOnlyWhileNormalising) {
    const auto offsetTone = nox::test::cosine(500.0, kRate, 5000.0, kBuffer * 10, 3000.0);
    HighPassSettings on = withStages(0);
    on.setLevelControl(1);
    const HighPassSettings off = withStages(0);
    HighPassLevel normalising;
    HighPassLevel plain;
    const auto removed = run(normalising, offsetTone, on);
    const auto kept = run(plain, offsetTone, off);
    // A buffer holds ten whole periods of the tone, so the tone sums to zero and only the offset
    // is left in the mean. The last buffer is taken so that measured blocks already exist.
    const auto meanOfLastBuffer = [](const std::vector<std::int16_t>& v) {
        double sum = 0.0;
        for (std::size_t n = v.size() - kBuffer; n < v.size(); ++n) sum += v[n];
        return sum / kBuffer;
    };
    EXPECT_NEAR(meanOfLastBuffer(removed), 0.0, 1.0);
    EXPECT_NEAR(meanOfLastBuffer(kept), 3000.0, 1.0);
}

TEST(HighPassLevel, ALouderPassageLowersTheFactorUntilItHasLeftTheRing) {
    HighPassSettings s = withStages(0);
    s.setLevelControl(1);
    s.setMaxGain(10.0f);
    HighPassLevel chain;
    const auto quiet = nox::test::cosine(500.0, kRate, 5000.0, kBuffer);
    auto loud = nox::test::cosine(500.0, kRate, 20000.0, kBuffer);
    // Thirty buffers exceed the 25 blocks of the ring, so only quiet blocks are left in it before
    // the loud one comes.
    for (int i = 0; i < 30; ++i) {
        auto buffer = quiet;
        chain.process(buffer, s);
    }
    ASSERT_FLOAT_EQ(chain.levelFactor(), 5.0f);
    chain.process(loud, s);  // its block closes with the next buffer
    ASSERT_FLOAT_EQ(chain.levelFactor(), 5.0f);
    // The loud block is in the ring for 25 buffers and overwritten by the 26th.
    for (int i = 1; i <= HighPassLevel::kRingBlocks + 1; ++i) {
        auto buffer = quiet;
        chain.process(buffer, s);
        // The loud block spans 40000, so the factor falls to 1.25 with the first quiet buffer
        // after it, which closes that block, and returns to 5 with the 26th, which overwrites it.
        EXPECT_FLOAT_EQ(chain.levelFactor(), i <= HighPassLevel::kRingBlocks ? 50000.0f / 40000.0f : 5.0f)
            << "buffer " << i << " after the loud one";
    }
}

TEST(HighPassLevel, AWindowShortenedMidBlockClosesTheBlockWithTheMeanItHolds) {
    HighPassSettings s = withStages(0);
    s.setLevelControl(1);
    s.setMaxGain(10.0f);
    HighPassLevel chain;
    std::vector<std::int16_t> constant(100, 1000);
    chain.process(constant, s);  // 100 samples into a 160-sample block
    // The open block already holds 100 samples, more than the new length of 40, so it closes as
    // soon as the next buffer comes. Its mean must be taken over the samples it holds, 100000 /
    // 100 = 1000; dividing by 40 would give 2500, and by 160 would give 625.
    s.setWindow(999);            // 40-sample blocks from now on
    for (int i = 0; i < 3; ++i) {
        std::vector<std::int16_t> buffer(40, 1000);
        chain.process(buffer, s);
        if (i == 0) {
            // Closed at once: a constant input has no range, so the limit applies.
            EXPECT_FLOAT_EQ(chain.levelFactor(), 10.0f);
        }
        // With a factor of 10, an offset wrong by even 1 would show as 10 in the output, so exact
        // zeros prove the mean.
        if (i == 2) {
            // The offset is the true mean of the input, so nothing is left.
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::int16_t v) { return v == 0; }));
        }
    }
}

// A zero-length span has no sample to start a block with, so the factor stays at its starting
// value of 1.
TEST(HighPassLevel, LeavesAnEmptyBufferAlone) {
    HighPassLevel chain;
    HighPassSettings s;
    s.setLevelControl(1);
    chain.process({}, s);
    EXPECT_FLOAT_EQ(chain.levelFactor(), 1.0f);
}

}  // namespace
