#pragma once

// Test signals and measurements for the audio filters.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nox::test {

/// `count` samples of amplitude × cos(2π f n / rate) + offset, rounded.
std::vector<std::int16_t> cosine(double frequency, int rate, double amplitude, std::size_t count,
                                 double offset = 0.0);
/// A square wave between -amplitude and +amplitude (clamped to 16 bits).
std::vector<std::int16_t> square(double frequency, int rate, int amplitude, std::size_t count);

double rms(std::span<const std::int16_t> samples);
/// Output level relative to input level in dB (negative for attenuation).
double gainDb(std::span<const std::int16_t> input, std::span<const std::int16_t> output);
/// Frequency estimated from the sign changes of a tone.
double toneFrequency(std::span<const std::int16_t> samples, int rate);

}  // namespace nox::test
