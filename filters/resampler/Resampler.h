#pragma once

// Mono 16-bit PCM rate conversion between the 8 kHz speech path and the
// 48 kHz sound card, on FFmpeg's libswresample: its polyphase filter gives the
// flatness and the rejection the speech band needs at about half the cost of
// the Speex resampler in the 48 kHz to 8 kHz direction.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct SwrContext;

namespace nox::filters {

class Resampler {
public:
    /// The windowed-sinc filter: its length in periods of the lower rate and its
    /// cut-off as a part of the lower rate's Nyquist frequency. The speech band
    /// stays flat to 3.4 kHz within a few hundredths of a dB, and what would fold
    /// or image into it stays 70 dB down or more.
    static constexpr int kFilterLength = 40;
    static constexpr double kCutoff = 0.97;
    /// Samples in the float work buffer: one second at the higher rate.
    static constexpr std::size_t kWorkBufferSamples = 48000;

    struct Result {
        std::size_t consumed = 0;  ///< input samples taken
        std::size_t produced = 0;  ///< output samples written
    };

    /// A fresh resampler (no history); null when the rates cannot be converted.
    static std::unique_ptr<Resampler> create(int inputRate, int outputRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    int inputRate() const { return inputRate_; }
    int outputRate() const { return outputRate_; }

    /// Converts as much of `input` as `output` has room for. The filter history
    /// carries over between calls, so consecutive buffers join without a seam.
    Result process(std::span<const std::int16_t> input, std::span<std::int16_t> output);

    /// Output samples that `inputSamples` can produce at most: the size an
    /// output buffer needs so that the whole input is taken.
    static std::size_t maxOutputFor(int inputRate, int outputRate, std::size_t inputSamples);

    /// Input samples of silence a fresh resampler takes in front of its input, so
    /// that its first buffer is as long as every later one: the filter's look-ahead
    /// (half its length, in periods of the lower rate).
    static int primingSamples(int inputRate, int outputRate);

    /// A resampled value as 16-bit PCM: clipped to the range, then truncated
    /// toward zero. NaN gives 0.
    static std::int16_t toPcm(float value);

private:
    struct Free {
        void operator()(SwrContext* context) const;
    };

    Resampler(int inputRate, int outputRate, std::unique_ptr<SwrContext, Free> context);

    int inputRate_;
    int outputRate_;
    std::unique_ptr<SwrContext, Free> context_;
    std::vector<float> out_;
};

}  // namespace nox::filters
