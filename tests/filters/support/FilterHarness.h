#pragma once

// GstHarness helpers for the filter elements: buffers of 16-bit samples in,
// samples out, and the registration data of a factory.

#include <gst/check/gstharness.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace nox::test {

struct HarnessDeleter {
    void operator()(GstHarness* h) const { gst_harness_teardown(h); }
};
using Harness = std::unique_ptr<GstHarness, HarnessDeleter>;

struct BufferDeleter {
    void operator()(GstBuffer* b) const { gst_buffer_unref(b); }
};
using Buffer = std::unique_ptr<GstBuffer, BufferDeleter>;

/// A harness around a new `element` (a factory name), with input caps of mono
/// PCM at `inputRate` and, when `outputRate` is non-zero, output caps at that rate.
Harness makePcmHarness(const char* element, int inputRate, int outputRate = 0);

/// A buffer holding `samples`, time-stamped at `pts` for `duration`.
GstBuffer* makeBuffer(std::span<const std::int16_t> samples, GstClockTime pts = GST_CLOCK_TIME_NONE,
                      GstClockTime duration = GST_CLOCK_TIME_NONE);
std::vector<std::int16_t> samplesOf(GstBuffer* buffer);

/// Pushes `samples` in buffers of `chunk` samples, time-stamped at `rate`, and
/// returns all that came out. A push that fails ends the run.
std::vector<std::int16_t> pushThrough(GstHarness* h, std::span<const std::int16_t> samples, std::size_t chunk,
                                      int rate);

/// Checks a factory's rank, long name and pad template caps.
void expectFactory(const char* name, const char* longName, const char* templateCaps);

}  // namespace nox::test
