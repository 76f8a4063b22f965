/*
 * Makes test signals as 16-bit samples, measures level and pitch of such samples, and converts
 * them to and from little-endian bytes. The functions keep no state and the same arguments give
 * the same samples, so a test can generate an input, run it through a filter and compare the
 * measurements of both sides. Frequencies and rates are in hertz, and sample n stands for the time
 * n / rate.
 */
#include "AudioSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Pcm16.h"

namespace nox::test {

std::vector<std::int16_t> cosine(double frequency, int rate, double amplitude, std::size_t count, double offset) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t n = 0; n < count; ++n) {
        const double v = amplitude * std::cos(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate) +
                         offset;
        // Clamping comes before the narrowing cast, so a peak of 40000 flattens at 32767 instead
        // of wrapping to a negative value.
        samples[n] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return samples;
}

std::vector<std::int16_t> square(double frequency, int rate, int amplitude, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    // Both levels are clamped separately because the 16-bit range is lopsided: an amplitude of
    // 32768 gives 32767 and -32768.
    const auto high = static_cast<std::int16_t>(std::clamp(amplitude, -32768, 32767));
    const auto low = static_cast<std::int16_t>(std::clamp(-amplitude, -32768, 32767));
    // The fraction of the period decides the level: 1000 Hz at a rate of 8000 gives four high
    // samples, then four low ones.
    for (std::size_t n = 0; n < count; ++n)
        samples[n] = std::fmod(frequency * static_cast<double>(n) / rate, 1.0) < 0.5 ? high : low;
    return samples;
}

double rms(std::span<const std::int16_t> samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Halving the amplitude gives about -6 dB. The input must not be silent when the output is not, as
// the ratio then divides by zero.
double gainDb(std::span<const std::int16_t> input, std::span<const std::int16_t> output) {
    const double out = rms(output);
    // Silence counts as far below anything measurable, not as minus infinity.
    if (out == 0.0) return -200.0;
    return 20.0 * std::log10(out / rms(input));
}

double toneAmplitude(std::span<const std::int16_t> samples, double frequency, int rate) {
    if (samples.empty()) return 0.0;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate;
        re += samples[n] * std::cos(phase);
        im -= samples[n] * std::sin(phase);
    }
    // A cosine of amplitude A over N samples in whole periods sums to N × A / 2, hence the factor
    // 2 / N. At frequency 0 this reports twice the constant offset.
    return 2.0 * std::hypot(re, im) / static_cast<double>(samples.size());
}

double toneFrequency(std::span<const std::int16_t> samples, int rate) {
    std::size_t crossings = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t n = 1; n < samples.size(); ++n) {
        // Zero counts as positive, so a sample of exactly zero cannot add a crossing of its own
        // between two positive ones.
        if ((samples[n - 1] < 0) == (samples[n] < 0)) continue;
        if (crossings == 0) first = n;
        last = n;
        ++crossings;
    }
    // One crossing gives no distance to measure. With three crossings at samples 4, 8 and 12 and a
    // rate of 8000, the result is 2 / 2 × 8000 / 8 = 1000 Hz.
    if (crossings < 2) return 0.0;
    // Two sign changes per period, measured between the first and the last.
    return static_cast<double>(crossings - 1) / 2.0 * rate / static_cast<double>(last - first);
}

std::vector<std::int16_t> speechLikeSignal(std::size_t samples) {
    std::vector<std::int16_t> signal(samples);
    std::uint32_t noise = 12345;
    for (std::size_t n = 0; n < samples; ++n) {
        const double t = static_cast<double>(n) / 8000.0;
        const double envelope = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * 4.0 * t);
        const double tones = 0.5 * std::sin(2 * std::numbers::pi * 220.0 * t) +
                             0.3 * std::sin(2 * std::numbers::pi * 660.0 * t + 1.0) +
                             0.15 * std::sin(2 * std::numbers::pi * 1800.0 * t + 2.0);
        // The fixed seed and the well-defined unsigned wrap make the noise identical on each run.
        // The upper 16 bits are used because the low bits of such a generator repeat after short
        // periods.
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 16) / 65535.0 - 0.5) * 0.1;
        // No clamp is needed: the envelope peaks at 1.0, the tones add up to at most 0.95 and the
        // hiss to 0.05, so the peak stays within 20000.
        signal[n] = static_cast<std::int16_t>(std::lround(20000.0 * (envelope * tones + hiss)));
    }
    return signal;
}

Bytes toS16LE(std::span<const std::int16_t> samples) {
    Bytes bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) media::writeS16LE(bytes.data() + 2 * i, samples[i]);
    return bytes;
}

std::vector<std::int16_t> fromS16LE(std::span<const std::uint8_t> bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    // The bytes are joined as int and then narrowed, which restores the sign: FE FF becomes 65534
    // and then -2.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

}  // namespace nox::test
