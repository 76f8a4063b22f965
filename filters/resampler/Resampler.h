#pragma once

// Mono 16-bit PCM rate conversion between the 8 kHz speech path and the
// 48 kHz sound card, on the Speex resampler of speexdsp.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct SpeexResamplerState_;

namespace nox::filters {

class Resampler {
public:
    /// Speech quality is plenty for radio audio and keeps the cost low.
    static constexpr int kQuality = 3;
    /// Samples in each float work buffer: one second at the higher rate.
    static constexpr std::size_t kWorkBufferSamples = 48000;

    struct Result {
        std::size_t consumed = 0;  ///< input samples taken
        std::size_t produced = 0;  ///< output samples written
    };

    /// A fresh resampler (no history); null when speexdsp refuses the rates.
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

    /// A resampled value as 16-bit PCM: clipped to the range, then truncated
    /// toward zero. NaN gives 0.
    static std::int16_t toPcm(float value);

private:
    struct Destroy {
        void operator()(SpeexResamplerState_* state) const;
    };

    Resampler(int inputRate, int outputRate, SpeexResamplerState_* state);

    int inputRate_;
    int outputRate_;
    std::unique_ptr<SpeexResamplerState_, Destroy> state_;
    std::vector<float> in_;
    std::vector<float> out_;
};

}  // namespace nox::filters
