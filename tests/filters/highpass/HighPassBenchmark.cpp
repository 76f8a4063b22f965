// Cost of filtering one second of 8000 Hz audio in 20 ms buffers, through the
// element at each number of stages and with normalisation, and through the
// bare algorithm; an identity element shows the harness's own share.
#include <benchmark/benchmark.h>

#include "AudioSignals.h"
#include "FilterBenchmark.h"
#include "FilterHarness.h"
#include "HighPassLevel.h"

namespace {

constexpr int kRate = 8000;
constexpr std::size_t kBuffer = kRate / 50;

void pushSeconds(benchmark::State& state, GstHarness* h) {
    const auto second = nox::test::cosine(1000.0, kRate, 10000.0, kRate);
    for (auto _ : state) {
        auto out = nox::test::pushThrough(h, second, kBuffer, kRate);
        benchmark::DoNotOptimize(out.data());
    }
    nox::test::countRealTime(state);
}

void BM_Element(benchmark::State& state) {
    nox::test::Harness h = nox::test::makePcmHarness("noxhighpass", kRate);
    g_object_set(h->element, "stages", static_cast<int>(state.range(0)), "agc", state.range(1) != 0,
                 "agc-max-gain", 4.0f, nullptr);
    pushSeconds(state, h.get());
}

void BM_IdentityBaseline(benchmark::State& state) {
    nox::test::Harness h = nox::test::makePcmHarness("identity", kRate);
    pushSeconds(state, h.get());
}

void BM_Algorithm(benchmark::State& state) {
    nox::filters::HighPassSettings settings;
    settings.setStages(static_cast<int>(state.range(0)));
    settings.setLevelControl(static_cast<int>(state.range(1)));
    settings.setMaxGain(4.0f);
    nox::filters::HighPassLevel chain;
    const auto second = nox::test::cosine(1000.0, kRate, 10000.0, kRate);
    auto samples = second;
    for (auto _ : state) {
        samples = second;
        for (std::size_t at = 0; at < samples.size(); at += kBuffer)
            chain.process(std::span(samples).subspan(at, kBuffer), settings);
        benchmark::DoNotOptimize(samples.data());
    }
    nox::test::countRealTime(state);
}

// No stage, no normalisation: the element passes buffers through.
BENCHMARK(BM_Element)->ArgNames({"stages", "agc"})->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(
    benchmark::kMicrosecond);
BENCHMARK(BM_IdentityBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Algorithm)->ArgNames({"stages", "agc"})->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(
    benchmark::kMicrosecond);

}  // namespace
