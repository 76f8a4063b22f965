#pragma once

// GstHarness around one filter element, for the filter tests and benchmarks:
// push bytes or 16-bit samples in, take buffers, bytes or samples out, restart
// the element, and check what its factory registered.

#include <gst/check/gstharness.h>
#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "AudioSignals.h"

namespace nox::test {

struct HarnessDeleter {
    void operator()(GstHarness* h) const { gst_harness_teardown(h); }
};
using Harness = std::unique_ptr<GstHarness, HarnessDeleter>;

struct BufferDeleter {
    void operator()(GstBuffer* b) const { gst_buffer_unref(b); }
};
using Buffer = std::unique_ptr<GstBuffer, BufferDeleter>;

/// A harness around a new `factory` element, its input announced as `inputCaps`.
Harness makeHarness(const char* factory, const char* inputCaps);

/// A harness around a new `element` (a factory name), with input caps of mono
/// PCM at `inputRate` and, when `outputRate` is non-zero, output caps at that rate.
Harness makePcmHarness(const char* element, int inputRate, int outputRate = 0);

/// A buffer holding a copy of `bytes`.
GstBuffer* bufferOf(std::span<const std::uint8_t> bytes);

/// A buffer holding `samples`, time-stamped at `pts` for `duration`.
GstBuffer* makeBuffer(std::span<const std::int16_t> samples, GstClockTime pts = GST_CLOCK_TIME_NONE,
                      GstClockTime duration = GST_CLOCK_TIME_NONE);

/// The samples a buffer holds.
std::vector<std::int16_t> samplesOf(GstBuffer* buffer);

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

/// Pushes `samples` in buffers of `chunk` samples, time-stamped at `rate`, and
/// returns all that came out. A push that fails ends the run.
std::vector<std::int16_t> pushThrough(GstHarness* h, std::span<const std::int16_t> samples, std::size_t chunk,
                                      int rate);

/// Stops the element (state NULL) and starts it again with a new stream of
/// `inputCaps`, as a pipeline restart does.
void restart(GstHarness* h, const char* inputCaps);

/// True when `factory`'s pad `pad` accepts `caps`.
bool padAcceptsCaps(const char* factory, const char* pad, const char* caps);

/// What a filter element must have registered. A null `plugin` or `klass` is
/// not checked; a null `sinkCaps` or `srcCaps` means the element has no such pad.
struct FactoryExpectation {
    const char* factory;
    const char* plugin;
    const char* longName;
    const char* klass;
    const char* sinkCaps;
    const char* srcCaps;
};

/// Checks the factory's rank (none), metadata, plugin and its always pads,
/// "sink" and "src", with gtest.
void expectFactory(const FactoryExpectation& expected);

/// The same for an element with `templateCaps` on both pads.
void expectFactory(const char* name, const char* longName, const char* templateCaps);

}  // namespace nox::test
