/*
 * Drives a single GStreamer element with byte buffers, inspects what its factory registered and
 * generates the test signal. A test calls makeHarness, then push, then takeBuffers or takeBytes,
 * with pushEos in between to bring out held data. Output waits in the harness until it is taken,
 * and taking removes it, so successive takes tell early output from late. makeHarness,
 * padAcceptsCaps and expectFactory initialise GStreamer themselves, while bufferOf and push rely
 * on that having happened.
 */
#include "FilterHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "GstTestSupport.h"
#include "Pcm16.h"

namespace nox::test {

Harness makeHarness(const char* factory, const char* inputCaps) {
    initGstreamer();
    Harness h(gst_harness_new(factory));
    // The caps have to reach the element before the first buffer, or it would get data of an
    // unknown format.
    gst_harness_set_src_caps_str(h.get(), inputCaps);
    return h;
}

GstBuffer* bufferOf(std::span<const std::uint8_t> bytes) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
    // An empty span may carry a null pointer, so nothing is copied and the result is a valid
    // buffer of size 0.
    if (!bytes.empty()) gst_buffer_fill(buffer, 0, bytes.data(), bytes.size());
    return buffer;
}

GstFlowReturn push(GstHarness* h, std::span<const std::uint8_t> bytes, GstClockTime pts) {
    GstBuffer* buffer = bufferOf(bytes);
    GST_BUFFER_PTS(buffer) = pts;
    // The push takes ownership of the buffer whatever the flow result, so there is no unref here.
    return gst_harness_push(h, buffer);
}

void pushEos(GstHarness* h) { gst_harness_push_event(h, gst_event_new_eos()); }

std::vector<OutputBuffer> takeBuffers(GstHarness* h) {
    std::vector<OutputBuffer> buffers;
    // The pull does not wait: the loop ends as soon as the queue is empty. The bytes are copied
    // out before the unref frees them.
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

void restart(GstHarness* h, const char* inputCaps) {
    ASSERT_EQ(gst_element_set_state(h->element, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    gst_harness_play(h);
    // Going to NULL cleared the events stored on the pads, so the new stream has to announce
    // itself again, stream-start first and caps after it.
    ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_stream_start("restarted")));
    gst_harness_set_src_caps_str(h, inputCaps);
}

bool padAcceptsCaps(const char* factory, const char* pad, const char* caps) {
    initGstreamer();
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element) return false;
    GstPad* elementPad = gst_element_get_static_pad(element, pad);
    GstCaps* offered = gst_caps_from_string(caps);
    // A pad name that the element lacks counts as a refusal, and the first operand keeps the null
    // pad out of the query.
    const bool accepted = elementPad && gst_pad_query_accept_caps(elementPad, offered);
    gst_caps_unref(offered);
    if (elementPad) gst_object_unref(elementPad);
    gst_object_unref(element);
    return accepted;
}

namespace {

void expectTemplate(GstElementFactory* factory, GstPadDirection direction, const char* caps) {
    const GList* templates = gst_element_factory_get_static_pad_templates(factory);
    int found = 0;
    for (const GList* item = templates; item; item = item->next) {
        auto* templ = static_cast<GstStaticPadTemplate*>(item->data);
        if (templ->direction != direction) continue;
        ++found;
        EXPECT_EQ(templ->presence, GST_PAD_ALWAYS);
        EXPECT_STREQ(templ->name_template, direction == GST_PAD_SINK ? "sink" : "src");
        GstCaps* actual = gst_static_caps_get(&templ->static_caps);
        GstCaps* wanted = gst_caps_from_string(caps);
        EXPECT_TRUE(gst_caps_is_equal(actual, wanted)) << gst_caps_to_string(actual);
        gst_caps_unref(wanted);
        gst_caps_unref(actual);
    }
    // Without this count, a factory with no template in this direction would pass, as the loop
    // would check nothing.
    EXPECT_EQ(found, 1);
}

}  // namespace

void expectFactory(const FactoryExpectation& expected) {
    initGstreamer();
    GstElementFactory* factory = gst_element_factory_find(expected.factory);
    ASSERT_NE(factory, nullptr) << expected.factory;
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), static_cast<guint>(GST_RANK_NONE));
    EXPECT_STREQ(gst_plugin_feature_get_plugin_name(GST_PLUGIN_FEATURE(factory)), expected.plugin);
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME), expected.longName);
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS), expected.klass);
    // Two templates in total and one found in each direction leave no room for a further pad.
    EXPECT_EQ(gst_element_factory_get_num_pad_templates(factory), 2u);
    expectTemplate(factory, GST_PAD_SINK, expected.sinkCaps);
    expectTemplate(factory, GST_PAD_SRC, expected.srcCaps);
    gst_object_unref(factory);
}

std::vector<std::int16_t> speechLikeSignal(std::size_t samples) {
    std::vector<std::int16_t> signal(samples);
    // The fixed seed starts the same noise on each call, so a signal depends on nothing but its
    // length.
    std::uint32_t noise = 12345;
    for (std::size_t n = 0; n < samples; ++n) {
        const double t = static_cast<double>(n) / 8000.0;
        // Swings between 0.10 and 1.0 four times a second, so the signal gets quiet but never
        // stops.
        const double envelope = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * 4.0 * t);
        const double tones = 0.5 * std::sin(2 * std::numbers::pi * 220.0 * t) +
                             0.3 * std::sin(2 * std::numbers::pi * 660.0 * t + 1.0) +
                             0.15 * std::sin(2 * std::numbers::pi * 1800.0 * t + 2.0);
        // The unsigned arithmetic wraps at 32 bits by definition; the upper 16 bits then give a
        // hiss between -0.05 and 0.05.
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 16) / 65535.0 - 0.5) * 0.1;
        // The tones reach at most 0.95 and the hiss 0.05, so the peak stays within 20000 and fits
        // in 16 bits.
        signal[n] = static_cast<std::int16_t>(std::lround(20000.0 * (envelope * tones + hiss)));
    }
    return signal;
}

Bytes toS16LE(std::span<const std::int16_t> samples) {
    Bytes bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) media::writeS16LE(bytes.data() + 2 * i, samples[i]);
    return bytes;
}

}  // namespace nox::test
