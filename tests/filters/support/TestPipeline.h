#pragma once

// A pipeline from a launch line for the filter tests, with an appsrc named
// "src" to push into and an appsink named "sink" to pull from, where the
// line has them.

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nox::test {

/// Long enough for a loaded sanitizer build, short enough to fail a hang quickly.
inline constexpr GstClockTime kPipelineWait = 10 * GST_SECOND;

/// One buffer an appsink took.
struct PulledBuffer {
    std::vector<std::uint8_t> bytes;
    GstClockTime pts;
    GstClockTime duration;
    std::string mediaType;  ///< the name of the caps' structure
};

class TestPipeline {
public:
    explicit TestPipeline(const std::string& description);
    ~TestPipeline();
    TestPipeline(const TestPipeline&) = delete;
    TestPipeline& operator=(const TestPipeline&) = delete;

    bool isValid() const { return pipeline_ != nullptr; }
    GstElement* get() const { return pipeline_; }
    /// The element of that name, owned by the pipeline.
    GstElement* element(const char* name);
    /// Asks for the state, without waiting for a preroll; false when that failed.
    bool setState(GstState state);

    /// The next buffer of the appsink "sink", or nothing within `limit`.
    std::optional<PulledBuffer> pull(GstClockTime limit = kPipelineWait);
    /// Pushes a copy of `bytes` into the appsrc "src".
    GstFlowReturn push(std::span<const std::uint8_t> bytes, GstClockTime pts = GST_CLOCK_TIME_NONE,
                       GstClockTime duration = GST_CLOCK_TIME_NONE);
    void endOfStream();
    /// The first end of stream or error on the bus; GST_MESSAGE_UNKNOWN after `limit`.
    GstMessageType waitForEnd(GstClockTime limit = kPipelineWait, std::string* errorText = nullptr);

private:
    GstElement* pipeline_ = nullptr;
};

}  // namespace nox::test
