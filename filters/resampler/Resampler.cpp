#include "Resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>

namespace nox::filters {

void Resampler::Destroy::operator()(SpeexResamplerState_* state) const { speex_resampler_destroy(state); }

std::unique_ptr<Resampler> Resampler::create(int inputRate, int outputRate) {
    if (inputRate <= 0 || outputRate <= 0) return nullptr;
    int error = RESAMPLER_ERR_SUCCESS;
    SpeexResamplerState* state = speex_resampler_init(1, static_cast<spx_uint32_t>(inputRate),
                                                      static_cast<spx_uint32_t>(outputRate), kQuality, &error);
    if (!state || error != RESAMPLER_ERR_SUCCESS) {
        if (state) speex_resampler_destroy(state);
        return nullptr;
    }
    return std::unique_ptr<Resampler>(new Resampler(inputRate, outputRate, state));
}

Resampler::Resampler(int inputRate, int outputRate, SpeexResamplerState_* state)
    : inputRate_(inputRate),
      outputRate_(outputRate),
      state_(state),
      in_(kWorkBufferSamples),
      out_(kWorkBufferSamples) {}

Resampler::~Resampler() = default;

std::size_t Resampler::maxOutputFor(int inputRate, int outputRate, std::size_t inputSamples) {
    // The fractional phase of a down-conversion can add one sample to the
    // exact ratio; a little more leaves room for rounding inside speexdsp.
    constexpr std::size_t kSlack = 4;
    if (inputRate <= 0 || outputRate <= 0) return 0;
    const auto in = static_cast<std::uint64_t>(inputSamples);
    return static_cast<std::size_t>(in * static_cast<std::uint64_t>(outputRate) /
                                    static_cast<std::uint64_t>(inputRate)) +
           kSlack;
}

std::int16_t Resampler::toPcm(float value) {
    if (std::isnan(value)) return 0;
    if (value <= -32768.0f) return -32768;
    if (value >= 32767.0f) return 32767;
    return static_cast<std::int16_t>(value);  // truncates toward zero
}

Resampler::Result Resampler::process(std::span<const std::int16_t> input, std::span<std::int16_t> output) {
    Result result;
    // The work buffers bound each speexdsp call; longer buffers go through in
    // pieces, so nothing is dropped and nothing is written past them.
    while (result.consumed < input.size() && result.produced < output.size()) {
        const std::size_t inChunk = std::min(input.size() - result.consumed, in_.size());
        const std::size_t outRoom = std::min(output.size() - result.produced, out_.size());
        std::transform(input.begin() + static_cast<std::ptrdiff_t>(result.consumed),
                       input.begin() + static_cast<std::ptrdiff_t>(result.consumed + inChunk), in_.begin(),
                       [](std::int16_t s) { return static_cast<float>(s); });
        auto inLength = static_cast<spx_uint32_t>(inChunk);
        auto outLength = static_cast<spx_uint32_t>(outRoom);
        speex_resampler_process_float(state_.get(), 0, in_.data(), &inLength, out_.data(), &outLength);
        std::transform(out_.begin(), out_.begin() + outLength,
                       output.begin() + static_cast<std::ptrdiff_t>(result.produced), toPcm);
        result.consumed += inLength;
        result.produced += outLength;
        if (inLength == 0 && outLength == 0) break;
    }
    return result;
}

}  // namespace nox::filters
