#include "Resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace nox::filters {

namespace {

// The float that stands for the largest 16-bit magnitude.
constexpr float kFullScale = 32768.0f;

}  // namespace

void Resampler::Free::operator()(SwrContext* context) const { swr_free(&context); }

std::unique_ptr<Resampler> Resampler::create(int inputRate, int outputRate) {
    if (inputRate <= 0 || outputRate <= 0) return nullptr;
    SwrContext* raw = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;  // taken by a pointer to non-const
    // 16-bit samples in, floats out: the filter runs in float and the rounding
    // to 16 bits is ours. The floats are full scale at 1.0.
    if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, outputRate, &mono, AV_SAMPLE_FMT_S16, inputRate, 0,
                            nullptr) < 0) {
        return nullptr;
    }
    std::unique_ptr<SwrContext, Free> context(raw);
    if (av_opt_set_int(context.get(), "filter_size", kFilterLength, 0) < 0 ||
        av_opt_set_double(context.get(), "cutoff", kCutoff, 0) < 0 || swr_init(context.get()) < 0) {
        return nullptr;
    }
    // The filter holds back half its length of input for look-ahead. A fresh
    // converter would give that much less output for its first buffer (140 samples
    // for the first 20 ms at 8 kHz), still stamped as a whole buffer: the network
    // sink would send a short packet. Silence of that length in front makes every
    // buffer, the first one too, the exact ratio of its input.
    if (swr_inject_silence(context.get(), primingSamples(inputRate, outputRate)) < 0) return nullptr;
    return std::unique_ptr<Resampler>(new Resampler(inputRate, outputRate, std::move(context)));
}

Resampler::Resampler(int inputRate, int outputRate, std::unique_ptr<SwrContext, Free> context)
    : inputRate_(inputRate), outputRate_(outputRate), context_(std::move(context)), out_(kWorkBufferSamples) {}

Resampler::~Resampler() = default;

int Resampler::primingSamples(int inputRate, int outputRate) {
    if (inputRate <= 0 || outputRate <= 0) return 0;
    const auto lowerRate = static_cast<std::int64_t>(std::min(inputRate, outputRate));
    return static_cast<int>(kFilterLength / 2 * static_cast<std::int64_t>(inputRate) / lowerRate);
}

std::size_t Resampler::maxOutputFor(int inputRate, int outputRate, std::size_t inputSamples) {
    // The fractional phase of a down-conversion can add one sample to the
    // exact ratio; a little more leaves room for rounding.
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
    // The work buffer bounds each conversion; longer buffers go through in pieces,
    // so nothing is dropped and nothing is written past it.
    while (result.consumed < input.size() && result.produced < output.size()) {
        const std::size_t room = std::min(output.size() - result.produced, out_.size());
        // Only input whose output fits the room (exactly, for a whole-number ratio);
        // were one sample more to come, the converter keeps it for the next call.
        const std::size_t take = std::min<std::uint64_t>(
            input.size() - result.consumed,
            static_cast<std::uint64_t>(room) * static_cast<std::uint64_t>(inputRate_) /
                static_cast<std::uint64_t>(outputRate_));
        if (take == 0) break;
        const auto* in = reinterpret_cast<const std::uint8_t*>(input.data() + result.consumed);
        auto* out = reinterpret_cast<std::uint8_t*>(out_.data());
        const int produced =
            swr_convert(context_.get(), &out, static_cast<int>(room), &in, static_cast<int>(take));
        if (produced < 0) break;
        std::transform(out_.begin(), out_.begin() + produced,
                       output.begin() + static_cast<std::ptrdiff_t>(result.produced),
                       [](float value) { return toPcm(value * kFullScale); });
        result.consumed += take;
        result.produced += static_cast<std::size_t>(produced);
    }
    return result;
}

}  // namespace nox::filters
