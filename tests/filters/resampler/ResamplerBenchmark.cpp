// Cost of converting one second of audio in 20 ms buffers: our element beside
// GStreamer's own audioresample at its default quality, the bare algorithm, and an
// identity element for the harness's own share.
#include <benchmark/benchmark.h>

#include <chrono>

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

std::vector<std::int16_t> oneSecond(Rates r) {
    return nox::test::cosine(1000.0, r.in, 10000.0, static_cast<std::size_t>(r.in));
}

std::size_t twentyMilliseconds(Rates r) { return static_cast<std::size_t>(r.in) / 50; }

void runElement(benchmark::State& state, const char* element, Rates r, bool convert = true) {
    nox::test::Harness h = nox::test::makePcmHarness(element, r.in, convert ? r.out : 0);
    const auto second = oneSecond(r);
    for (auto _ : state) {
        auto out = nox::test::pushThrough(h.get(), second, twentyMilliseconds(r), r.in);
        benchmark::DoNotOptimize(out.data());
    }
    nox::test::countRealTime(state);
}

// Both elements in the same pipeline shape, one second each per iteration, taken in
// turns so that both see the same load on the machine. "ratio" is our time over
// audioresample's: the figure to hold at 1.1 or below.
void BM_BesideAudioresample(benchmark::State& state, Rates r) {
    nox::test::Harness ours = nox::test::makePcmHarness("noxresampler", r.in, r.out);
    nox::test::Harness theirs = nox::test::makePcmHarness("audioresample", r.in, r.out);
    const auto second = oneSecond(r);
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{};
    Clock::duration theirsTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto a = nox::test::pushThrough(ours.get(), second, twentyMilliseconds(r), r.in);
        const auto middle = Clock::now();
        auto b = nox::test::pushThrough(theirs.get(), second, twentyMilliseconds(r), r.in);
        const auto end = Clock::now();
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        oursTime += middle - start;
        theirsTime += end - middle;
    }
    const auto perSecondOfAudio = [&](Clock::duration total) {
        return std::chrono::duration<double, std::micro>(total).count() / static_cast<double>(state.iterations());
    };
    state.counters["ours_us"] = perSecondOfAudio(oursTime);
    state.counters["audioresample_us"] = perSecondOfAudio(theirsTime);
    state.counters["ratio"] = perSecondOfAudio(oursTime) / perSecondOfAudio(theirsTime);
}

void BM_NoxResampler(benchmark::State& state, Rates r) { runElement(state, "noxresampler", r); }
void BM_AudioResampleDefault(benchmark::State& state, Rates r) { runElement(state, "audioresample", r); }
// The same pushing and pulling through an element that does nothing, at the input rate.
void BM_HarnessBaseline(benchmark::State& state, Rates r) { runElement(state, "identity", r, false); }

void BM_ResamplerAlgorithm(benchmark::State& state, Rates r) {
    auto resampler = nox::filters::Resampler::create(r.in, r.out);
    const auto second = oneSecond(r);
    const std::size_t chunk = twentyMilliseconds(r);
    std::vector<std::int16_t> out(nox::filters::Resampler::maxOutputFor(r.in, r.out, chunk));
    for (auto _ : state) {
        for (std::size_t at = 0; at < second.size(); at += chunk)
            benchmark::DoNotOptimize(resampler->process(std::span(second).subspan(at, chunk), out));
    }
    nox::test::countRealTime(state);
}

BENCHMARK_CAPTURE(BM_BesideAudioresample, up, kUp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BesideAudioresample, down, kDown)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NoxResampler, up, kUp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AudioResampleDefault, up, kUp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HarnessBaseline, up, kUp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ResamplerAlgorithm, up, kUp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NoxResampler, down, kDown)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AudioResampleDefault, down, kDown)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HarnessBaseline, down, kDown)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ResamplerAlgorithm, down, kDown)->Unit(benchmark::kMicrosecond);

}  // namespace
