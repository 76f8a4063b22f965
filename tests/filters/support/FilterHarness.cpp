/*
 * Drives one GStreamer element at a time through GstHarness and checks what its factory
 * registered. A harness is made with its input caps already announced, then input goes in as
 * copied buffers, and output is pulled from the harness queue and copied into plain vectors, so
 * test code rarely handles buffer references. Pushing hands a buffer over to the harness, while a
 * pulled buffer has to be released by whoever pulled it. The helpers that may run first in a test
 * initialise GStreamer themselves.
 */
#include "FilterHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "GstTestSupport.h"
#include "MediaTypes.h"

namespace nox::test {

Harness makeHarness(const char* factory, const char* inputCaps) {
    // Has to come first, as no element can be created before GStreamer is initialised.
    initGstreamer();
    Harness h(gst_harness_new(factory));
    gst_harness_set_src_caps_str(h.get(), inputCaps);
    return h;
}

Harness makePcmHarness(const char* element, int inputRate, int outputRate) {
    initGstreamer();
    Harness h(gst_harness_new(element));
    // The harness takes ownership of the caps, so they are not released here.
    gst_harness_set_src_caps(h.get(), media::createPcmCaps(inputRate));
    if (outputRate != 0) gst_harness_set_sink_caps(h.get(), media::createPcmCaps(outputRate));
    return h;
}

GstBuffer* bufferOf(std::span<const std::uint8_t> bytes) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
    // An empty span may carry a null pointer, so nothing is copied and the buffer stays at size
    // zero. The caller owns the result.
    if (!bytes.empty()) gst_buffer_fill(buffer, 0, bytes.data(), bytes.size());
    return buffer;
}

GstBuffer* makeBuffer(std::span<const std::int16_t> samples, GstClockTime pts, GstClockTime duration) {
    // The samples are copied in the machine's own byte order, and samplesOf reads them back the
    // same way.
    GstBuffer* buffer =
        bufferOf(std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()));
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = duration;
    return buffer;
}

std::vector<std::int16_t> samplesOf(GstBuffer* buffer) {
    // The division drops an incomplete last sample: 5 bytes give 2 samples.
    std::vector<std::int16_t> samples(gst_buffer_get_size(buffer) / sizeof(std::int16_t));
    gst_buffer_extract(buffer, 0, samples.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

GstFlowReturn push(GstHarness* h, std::span<const std::uint8_t> bytes, GstClockTime pts) {
    GstBuffer* buffer = bufferOf(bytes);
    GST_BUFFER_PTS(buffer) = pts;
    // The push takes over the buffer whatever it returns, so there is nothing to release on
    // failure. The duration stays unset.
    return gst_harness_push(h, buffer);
}

void pushEos(GstHarness* h) { gst_harness_push_event(h, gst_event_new_eos()); }

std::vector<OutputBuffer> takeBuffers(GstHarness* h) {
    std::vector<OutputBuffer> buffers;
    // The pull does not wait: it ends the loop as soon as the queue is empty. Output that an
    // element makes later, on a thread of its own, needs another call.
    while (GstBuffer* buffer = gst_harness_try_pull(h)) {
        OutputBuffer out{Bytes(gst_buffer_get_size(buffer)), GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer)};
        gst_buffer_extract(buffer, 0, out.bytes.data(), out.bytes.size());
        buffers.push_back(std::move(out));
        gst_buffer_unref(buffer);
    }
    return buffers;
}

Bytes takeBytes(GstHarness* h) {
    Bytes all;
    for (const OutputBuffer& buffer : takeBuffers(h)) all.insert(all.end(), buffer.bytes.begin(), buffer.bytes.end());
    return all;
}

std::vector<std::int16_t> pushThrough(GstHarness* h, std::span<const std::int16_t> samples, std::size_t chunk,
                                      int rate) {
    std::vector<std::int16_t> out;
    // `chunk` must be greater than zero, or the loop would never advance. The last piece may be
    // shorter: 500 samples in chunks of 160 go in as 160, 160, 160 and 20.
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        const auto piece = samples.subspan(at, std::min(chunk, samples.size() - at));
        // Computed from the position in the whole signal rather than by adding up durations, so
        // rounding does not build up. At a rate of 8000, sample 160 is stamped 20 ms.
        const GstClockTime pts = gst_util_uint64_scale(at, GST_SECOND, static_cast<guint64>(rate));
        const GstClockTime duration = gst_util_uint64_scale(piece.size(), GST_SECOND, static_cast<guint64>(rate));
        if (gst_harness_push(h, makeBuffer(piece, pts, duration)) != GST_FLOW_OK) break;
        // Output is collected after each push and no end of stream is sent, so samples the element
        // still holds back are not in the result.
        while (GstBuffer* result = gst_harness_try_pull(h)) {
            const auto got = samplesOf(result);
            out.insert(out.end(), got.begin(), got.end());
            gst_buffer_unref(result);
        }
    }
    return out;
}

void restart(GstHarness* h, const char* inputCaps) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(gst_element_set_state(h->element, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    gst_harness_play(h);
    // Going to NULL deactivated the pads and cleared their sticky events, so the stream has to be
    // announced anew, and stream-start must come before the caps.
    ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_stream_start("restarted")));
    gst_harness_set_src_caps_str(h, inputCaps);
}

bool padAcceptsCaps(const char* factory, const char* pad, const char* caps) {
    initGstreamer();
    GstElement* element = gst_element_factory_make(factory, nullptr);
    // An unknown factory, like a missing pad further down, gives false, the same answer as refused
    // caps.
    if (!element) return false;
    GstPad* elementPad = gst_element_get_static_pad(element, pad);
    GstCaps* offered = gst_caps_from_string(caps);
    const bool accepted = elementPad && gst_pad_query_accept_caps(elementPad, offered);
    gst_caps_unref(offered);
    if (elementPad) gst_object_unref(elementPad);
    gst_object_unref(element);
    return accepted;
}

namespace {

// A null `caps`: the factory has no pad of that direction.
void expectTemplate(GstElementFactory* factory, GstPadDirection direction, const char* caps) {
    const GList* templates = gst_element_factory_get_static_pad_templates(factory);
    int found = 0;
    for (const GList* item = templates; item; item = item->next) {
        auto* templ = static_cast<GstStaticPadTemplate*>(item->data);
        if (templ->direction != direction) continue;
        // Counted before the null check, so that a template of a direction that should have none
        // still fails the count at the end.
        ++found;
        if (!caps) continue;
        EXPECT_EQ(templ->presence, GST_PAD_ALWAYS);
        EXPECT_STREQ(templ->name_template, direction == GST_PAD_SINK ? "sink" : "src");
        GstCaps* actual = gst_static_caps_get(&templ->static_caps);
        GstCaps* wanted = gst_caps_from_string(caps);
        // Asks for equal caps, not merely compatible ones, so a template that is wider than
        // expected fails too.
        EXPECT_TRUE(gst_caps_is_equal(actual, wanted)) << templ->name_template << ": " << gst_caps_to_string(actual);
        gst_caps_unref(wanted);
        gst_caps_unref(actual);
    }
    EXPECT_EQ(found, caps ? 1 : 0);
}

}  // namespace

void expectFactory(const FactoryExpectation& expected) {
    initGstreamer();
    GstElementFactory* factory = gst_element_factory_find(expected.factory);
    ASSERT_NE(factory, nullptr) << expected.factory;
    // Rank none keeps the element out of automatic selection by elements such as decodebin; a
    // pipeline has to name it.
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), static_cast<guint>(GST_RANK_NONE));
    if (expected.plugin) {
        EXPECT_STREQ(gst_plugin_feature_get_plugin_name(GST_PLUGIN_FEATURE(factory)), expected.plugin);
    }
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME), expected.longName);
    if (expected.klass) {
        EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS), expected.klass);
    }
    // An element with both caps given must have exactly two templates. The calls below then check
    // each direction by itself.
    EXPECT_EQ(gst_element_factory_get_num_pad_templates(factory),
              (expected.sinkCaps ? 1u : 0u) + (expected.srcCaps ? 1u : 0u));
    expectTemplate(factory, GST_PAD_SINK, expected.sinkCaps);
    expectTemplate(factory, GST_PAD_SRC, expected.srcCaps);
    gst_object_unref(factory);
}

void expectFactory(const char* name, const char* longName, const char* templateCaps) {
    // The two nulls are the plugin and the class, which are left unchecked here.
    expectFactory({name, nullptr, longName, nullptr, templateCaps, templateCaps});
}

}  // namespace nox::test
