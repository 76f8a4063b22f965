#pragma once

// One second of audio pushed through a filter element per benchmark iteration,
// as prepared buffers, with every output taken and dropped. Ours and
// GStreamer's own elements run through the same loop.

#include <benchmark/benchmark.h>

#include <vector>

#include "FilterHarness.h"

namespace nox::test {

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
