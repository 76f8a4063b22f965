#pragma once

// GstHarness around one filter element, for the codec tests and benchmarks:
// push byte buffers in, take byte buffers out, restart the element, and check
// what its factory registered.

#include <gst/check/gstharness.h>
#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace nox::test {

using Bytes = std::vector<std::uint8_t>;

struct HarnessDeleter {
    void operator()(GstHarness* h) const { gst_harness_teardown(h); }
};
using Harness = std::unique_ptr<GstHarness, HarnessDeleter>;

/// A harness around a new `factory` element, its input announced as `inputCaps`.
Harness makeHarness(const char* factory, const char* inputCaps);

/// A buffer holding a copy of `bytes`.
GstBuffer* bufferOf(std::span<const std::uint8_t> bytes);

/// Pushes a copy of `bytes`, stamped `pts`; the element's flow result.
GstFlowReturn push(GstHarness* h, std::span<const std::uint8_t> bytes, GstClockTime pts = GST_CLOCK_TIME_NONE);

/// Ends the stream, so that the element gives out what it still holds.
void pushEos(GstHarness* h);

/// One buffer the element gave out.
struct OutputBuffer {
    Bytes bytes;
    GstClockTime pts;
    GstClockTime duration;
};

/// The buffers the element has given out so far.
std::vector<OutputBuffer> takeBuffers(GstHarness* h);

/// All the bytes the element has given out so far, one after another.
Bytes takeBytes(GstHarness* h);

/// Stops the element (state NULL) and starts it again with a new stream of
/// `inputCaps`, as a pipeline restart does.
void restart(GstHarness* h, const char* inputCaps);

/// True when `factory`'s pad `pad` accepts `caps`.
bool padAcceptsCaps(const char* factory, const char* pad, const char* caps);

/// What a filter element must have registered.
struct FactoryExpectation {
    const char* factory;
    const char* plugin;
    const char* longName;
    const char* klass;
    const char* sinkCaps;
    const char* srcCaps;
};

/// Checks the factory's rank, metadata, plugin and pad templates with gtest.
void expectFactory(const FactoryExpectation& expected);

/// A deterministic speech-like signal at 8000 Hz: a few tones under a
/// syllable envelope with some noise, loud enough to use the codec's range.
std::vector<std::int16_t> speechLikeSignal(std::size_t samples);

/// Samples as S16LE bytes.
Bytes toS16LE(std::span<const std::int16_t> samples);

}  // namespace nox::test
