/*
 * Checks the caps made by the media type builders in three ways: as whole caps against a caps
 * string, by payload code, and as subsets of the template strings. The parameterised suite
 * initialises GStreamer once for its cases, while the two plain tests do it themselves, since
 * GStreamer must be up before caps are built or parsed. A builder hands its caps over to the test,
 * which unrefs them after the checks.
 */
#include <gtest/gtest.h>

#include "GstTestSupport.h"
#include "MediaTypes.h"

namespace {

struct CapsCase {
    const char* name;
    // Takes no argument, so createPcmCaps, which needs a rate, goes through the wrappers pcm8000
    // and pcm48000.
    GstCaps* (*build)();
    const char* expected;
};

GstCaps* pcm8000() { return nox::media::createPcmCaps(8000); }
GstCaps* pcm48000() { return nox::media::createPcmCaps(48000); }

class MediaTypes : public testing::TestWithParam<CapsCase> {
protected:
    static void SetUpTestSuite() { nox::test::initGstreamer(); }
};

TEST_P(MediaTypes, BuildsTheCapsOfItsPayload) {
    GstCaps* caps = GetParam().build();
    GstCaps* expected = gst_caps_from_string(GetParam().expected);
    ASSERT_NE(caps, nullptr);
    // Fixed caps hold a single value per field; a range or a list would still leave the format to
    // negotiation.
    EXPECT_TRUE(gst_caps_is_fixed(caps));
    EXPECT_TRUE(gst_caps_is_equal(caps, expected)) << gst_caps_to_string(caps);
    gst_caps_unref(caps);
    gst_caps_unref(expected);
}

INSTANTIATE_TEST_SUITE_P(
    AllBuilders, MediaTypes,
    testing::Values(
        CapsCase{"pcm8000", pcm8000,
                 "audio/x-raw, format=S16LE, layout=interleaved, channels=1, rate=8000"},
        CapsCase{"pcm48000", pcm48000,
                 "audio/x-raw, format=S16LE, layout=interleaved, channels=1, rate=48000"},
        CapsCase{"alaw", nox::media::createAlawCaps, "audio/x-alaw, rate=8000, channels=1"},
        CapsCase{"gsm", nox::media::createGsmCaps, "audio/x-gsm, rate=8000, channels=1"},
        CapsCase{"speex", nox::media::createSpeexCaps, "audio/x-speex, rate=8000, channels=1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaTypesByPayload, MapsTheThreeKnownCodesAndNothingElse) {
    nox::test::initGstreamer();
    // 0 and 4 lie directly beside the known codes 1 to 3 and catch a range that is off by one.
    for (int code : {-1, 0, 4, 127}) EXPECT_EQ(nox::media::createPayloadCaps(code), nullptr) << code;
    const struct {
        int code;
        const char* media;
    } known[] = {{1, "audio/x-alaw"}, {2, "audio/x-gsm"}, {3, "audio/x-speex"}};
    for (const auto& k : known) {
        GstCaps* caps = nox::media::createPayloadCaps(k.code);
        ASSERT_NE(caps, nullptr);
        EXPECT_STREQ(gst_structure_get_name(gst_caps_get_structure(caps, 0)), k.media);
        gst_caps_unref(caps);
    }
}

TEST(MediaTypesTemplates, TemplateStringsAcceptTheBuiltCaps) {
    nox::test::initGstreamer();
    GstCaps* templ = gst_caps_from_string(nox::media::kPayloadTemplateCaps);
    for (int code : {1, 2, 3}) {
        GstCaps* caps = nox::media::createPayloadCaps(code);
        // A subset, not equality: one template has to admit three different media types, while
        // each built caps names one.
        EXPECT_TRUE(gst_caps_is_subset(caps, templ)) << code;
        gst_caps_unref(caps);
    }
    gst_caps_unref(templ);
    GstCaps* pcmTemplate = gst_caps_from_string(nox::media::kPcmTemplateCaps);
    GstCaps* pcm = nox::media::createPcmCaps(48000);
    EXPECT_TRUE(gst_caps_is_subset(pcm, pcmTemplate));
    gst_caps_unref(pcm);
    gst_caps_unref(pcmTemplate);
}

}  // namespace
