// Cost of converting one second of audio in 20 ms buffers: our element beside
// GStreamer's own audioresample (at the same quality and at its default), the
// bare algorithm, and an identity element for the harness's own share.
#include <benchmark/benchmark.h>

#include "AudioSignals.h"
#include "FilterBenchmark.h"
#include "FilterHarness.h"
#include "Resampler.h"

namespace {

struct Rates {
    int in;
    int out;
};

constexpr Rates kUp{8000, 48000};
constexpr Rates kDown{48000, 8000};

// quality < 0 leaves the element's default.
void runElement(benchmark::State& state, const char* element, Rates r, int quality = -1, bool convert = true) {
    nox::test::Harness h = nox::test::makePcmHarness(element, r.in, convert ? r.out : 0);
    if (quality >= 0) g_object_set(h->element, "quality", quality, nullptr);
    const auto second = nox::test::cosine(1000.0, r.in, 10000.0, static_cast<std::size_t>(r.in));
    for (auto _ : state) {
        auto out = nox::test::pushThrough(h.get(), second, static_cast<std::size_t>(r.in) / 50, r.in);
        benchmark::DoNotOptimize(out.data());
    }
    nox::test::countRealTime(state);
}

void BM_NoxResampler(benchmark::State& state, Rates r) { runElement(state, "noxresampler", r); }
void BM_AudioResampleQuality3(benchmark::State& state, Rates r) { runElement(state, "audioresample", r, 3); }
void BM_AudioResampleDefault(benchmark::State& state, Rates r) { runElement(state, "audioresample", r); }
// The same pushing and pulling through an element that does nothing, at the input rate.
void BM_HarnessBaseline(benchmark::State& state, Rates r) { runElement(state, "identity", r, -1, false); }

void BM_ResamplerAlgorithm(benchmark::State& state, Rates r) {
    auto resampler = nox::filters::Resampler::create(r.in, r.out);
    const auto second = nox::test::cosine(1000.0, r.in, 10000.0, static_cast<std::size_t>(r.in));
    const std::size_t chunk = static_cast<std::size_t>(r.in) / 50;
    std::vector<std::int16_t> out(nox::filters::Resampler::maxOutputFor(r.in, r.out, chunk));
    for (auto _ : state) {
        for (std::size_t at = 0; at < second.size(); at += chunk)
            benchmark::DoNotOptimize(resampler->process(std::span(second).subspan(at, chunk), out));
    }
    nox::test::countRealTime(state);
}

BENCHMARK_CAPTURE(BM_NoxResampler, up, kUp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AudioResampleQuality3, up, kUp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AudioResampleDefault, up, kUp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HarnessBaseline, up, kUp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ResamplerAlgorithm, up, kUp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NoxResampler, down, kDown)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AudioResampleQuality3, down, kDown)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AudioResampleDefault, down, kDown)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HarnessBaseline, down, kDown)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ResamplerAlgorithm, down, kDown)->Unit(benchmark::kMicrosecond);

}  // namespace
