/*
 * Runs a whole GStreamer pipeline from a textual description, with the test feeding it and reading
 * from it. Data goes in through an appsrc that the description must name "src" and comes out of an
 * appsink named "sink"; both are looked up by name on each call. A test usually sets the state,
 * pushes, ends the stream, pulls the results and waits for the end on the bus. The object owns the
 * pipeline and stops it on destruction.
 */
#include "TestPipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include "GstTestSupport.h"

namespace nox::test {

TestPipeline::TestPipeline(const std::string& description) {
    initGstreamer();
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    // The parser can report an error and still return a partly built pipeline, so both are
    // released. The null left behind tells the destructor that there is nothing to stop.
    if (error) {
        ADD_FAILURE() << description << ": " << error->message;
        g_error_free(error);
        if (pipeline_) gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
}

TestPipeline::~TestPipeline() {
    if (!pipeline_) return;
    // An element must be back in the NULL state before its last reference goes, or its streaming
    // threads and resources would still be in use.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

// The lookup adds a reference that is dropped at once, so callers get a borrowed pointer and must
// not release it. Null when no element has that name.
GstElement* TestPipeline::element(const char* name) {
    GstElement* found = gst_bin_get_by_name(GST_BIN(pipeline_), name);
    if (found) gst_object_unref(found);  // the pipeline keeps it alive
    return found;
}

bool TestPipeline::setState(GstState state) {
    // An asynchronous change counts as success, so true does not mean that the state has been
    // reached yet.
    return gst_element_set_state(pipeline_, state) != GST_STATE_CHANGE_FAILURE;
}

std::optional<PulledBuffer> TestPipeline::pull(GstClockTime limit) {
    GstElement* sink = element("sink");
    if (!sink) return std::nullopt;
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), limit);
    // No sample means that the limit ran out or that the stream has ended; the result does not
    // tell which.
    if (!sample) return std::nullopt;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    PulledBuffer pulled{std::vector<std::uint8_t>(gst_buffer_get_size(buffer)), GST_BUFFER_PTS(buffer),
                        GST_BUFFER_DURATION(buffer), ""};
    // The buffer belongs to the sample, so its bytes are copied out before the sample is released.
    gst_buffer_extract(buffer, 0, pulled.bytes.data(), pulled.bytes.size());
    if (GstCaps* caps = gst_sample_get_caps(sample); caps && gst_caps_get_size(caps) > 0)
        pulled.mediaType = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    gst_sample_unref(sample);
    return pulled;
}

GstFlowReturn TestPipeline::push(std::span<const std::uint8_t> bytes, GstClockTime pts, GstClockTime duration) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
    if (!bytes.empty()) gst_buffer_fill(buffer, 0, bytes.data(), bytes.size());
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = duration;
    // appsrc takes over the buffer and queues it, so an OK result means accepted, not yet
    // processed downstream.
    return gst_app_src_push_buffer(GST_APP_SRC(element("src")), buffer);
}

void TestPipeline::endOfStream() { gst_app_src_end_of_stream(GST_APP_SRC(element("src"))); }

GstMessageType TestPipeline::waitForEnd(GstClockTime limit, std::string* errorText) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    // Messages of other types that arrive first are discarded, and the one returned is taken off
    // the bus, so a second call does not see it again.
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, limit, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    if (!message) return GST_MESSAGE_UNKNOWN;
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    // `errorText` is left untouched on end of stream and on timeout.
    if (type == GST_MESSAGE_ERROR && errorText) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        *errorText = error->message;
        g_error_free(error);
    }
    gst_message_unref(message);
    return type;
}

}  // namespace nox::test
