#include "FilterHarness.h"

#include <gtest/gtest.h>

#include <cstring>

#include "GstTestSupport.h"
#include "MediaTypes.h"

namespace nox::test {

Harness makePcmHarness(const char* element, int inputRate, int outputRate) {
    initGstreamer();
    Harness h(gst_harness_new(element));
    gst_harness_set_src_caps(h.get(), media::createPcmCaps(inputRate));
    if (outputRate != 0) gst_harness_set_sink_caps(h.get(), media::createPcmCaps(outputRate));
    return h;
}

GstBuffer* makeBuffer(std::span<const std::int16_t> samples, GstClockTime pts, GstClockTime duration) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, samples.size_bytes(), nullptr);
    gst_buffer_fill(buffer, 0, samples.data(), samples.size_bytes());
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = duration;
    return buffer;
}

std::vector<std::int16_t> samplesOf(GstBuffer* buffer) {
    std::vector<std::int16_t> samples(gst_buffer_get_size(buffer) / sizeof(std::int16_t));
    gst_buffer_extract(buffer, 0, samples.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

std::vector<std::int16_t> pushThrough(GstHarness* h, std::span<const std::int16_t> samples, std::size_t chunk,
                                      int rate) {
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        const auto piece = samples.subspan(at, std::min(chunk, samples.size() - at));
        const GstClockTime pts = gst_util_uint64_scale(at, GST_SECOND, static_cast<guint64>(rate));
        const GstClockTime duration = gst_util_uint64_scale(piece.size(), GST_SECOND, static_cast<guint64>(rate));
        if (gst_harness_push(h, makeBuffer(piece, pts, duration)) != GST_FLOW_OK) break;
        while (GstBuffer* result = gst_harness_try_pull(h)) {
            const auto got = samplesOf(result);
            out.insert(out.end(), got.begin(), got.end());
            gst_buffer_unref(result);
        }
    }
    return out;
}

void expectFactory(const char* name, const char* longName, const char* templateCaps) {
    initGstreamer();
    GstElementFactory* factory = gst_element_factory_find(name);
    ASSERT_NE(factory, nullptr) << name;
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), static_cast<guint>(GST_RANK_NONE));
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME), longName);
    GstCaps* expected = gst_caps_from_string(templateCaps);
    int templates = 0;
    for (const GList* l = gst_element_factory_get_static_pad_templates(factory); l; l = l->next) {
        auto* tmpl = static_cast<GstStaticPadTemplate*>(l->data);
        ++templates;
        EXPECT_EQ(tmpl->presence, GST_PAD_ALWAYS);
        GstCaps* caps = gst_static_pad_template_get_caps(tmpl);
        EXPECT_TRUE(gst_caps_is_equal(caps, expected)) << tmpl->name_template << ": " << gst_caps_to_string(caps);
        gst_caps_unref(caps);
    }
    EXPECT_EQ(templates, 2);
    gst_caps_unref(expected);
    gst_object_unref(factory);
}

}  // namespace nox::test
