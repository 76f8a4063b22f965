#pragma once

// Helpers of the filter benchmarks, whose main (BenchmarkMain.cpp) uses the
// build's own GStreamer registry. One iteration is one second of audio, so
// that ours and GStreamer's own elements compare through the same loop.

#include <benchmark/benchmark.h>

#include <vector>

#include "FilterHarness.h"

namespace nox::test {

/// Seconds of audio per second of work: how many times faster than real time.
inline void countRealTime(benchmark::State& state) {
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

/// Pushes one second of audio, as prepared buffers, per iteration, with every
/// output taken and dropped.

/// `makeSecond` gives the buffers of one second of audio, once GStreamer is up.
inline void runSecondThrough(benchmark::State& state, const char* factory, const char* inputCaps,
                             std::vector<GstBuffer*> (*makeSecond)()) {
    auto h = makeHarness(factory, inputCaps);
    const std::vector<GstBuffer*> second = makeSecond();
    for (auto _ : state) {
        for (GstBuffer* buffer : second) {
            if (gst_harness_push(h.get(), gst_buffer_ref(buffer)) != GST_FLOW_OK) {
                state.SkipWithError("the element refused a buffer");
                break;
            }
            while (GstBuffer* out = gst_harness_try_pull(h.get())) gst_buffer_unref(out);
        }
    }
    state.SetLabel("per second of audio");
    state.SetItemsProcessed(state.iterations());
    for (GstBuffer* buffer : second) gst_buffer_unref(buffer);
}

}  // namespace nox::test
