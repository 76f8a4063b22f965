#pragma once

// Test signals and measurements for the audio filters.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nox::test {

using Bytes = std::vector<std::uint8_t>;

/// `count` samples of amplitude × cos(2π f n / rate) + offset, rounded.
std::vector<std::int16_t> cosine(double frequency, int rate, double amplitude, std::size_t count,
                                 double offset = 0.0);
/// A square wave between -amplitude and +amplitude (clamped to 16 bits).
std::vector<std::int16_t> square(double frequency, int rate, int amplitude, std::size_t count);

double rms(std::span<const std::int16_t> samples);
/// Output level relative to input level in dB (negative for attenuation).
double gainDb(std::span<const std::int16_t> input, std::span<const std::int16_t> output);
/// The amplitude of the component of `samples` at `frequency`, from one bin of a
/// discrete Fourier transform; exact when the samples hold whole periods of it.
double toneAmplitude(std::span<const std::int16_t> samples, double frequency, int rate);
/// Frequency estimated from the sign changes of a tone.
double toneFrequency(std::span<const std::int16_t> samples, int rate);

/// A deterministic speech-like signal at 8000 Hz: a few tones under a
/// syllable envelope with some noise, loud enough to use a codec's range.
std::vector<std::int16_t> speechLikeSignal(std::size_t samples);

/// Samples as S16LE bytes.
Bytes toS16LE(std::span<const std::int16_t> samples);
/// S16LE bytes as samples; a last odd byte is left out.
std::vector<std::int16_t> fromS16LE(std::span<const std::uint8_t> bytes);

}  // namespace nox::test
