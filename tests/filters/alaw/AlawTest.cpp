/*
 * Tests A-law decoding at two levels: the AlawExpander functions called directly, and the
 * noxalawdecoder element run inside a GStreamer harness. A few values worked out by hand pin the
 * expander, and the full range of codes is compared with GStreamer's own alawdec. Table-driven
 * suites then cover the accepted caps and the size and timing of the output buffers.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "AlawExpander.h"
#include "FilterHarness.h"
#include "GstTestSupport.h"
#include "MediaTypes.h"
#include "NamedRows.h"

namespace {

using nox::test::PrintTo;

using nox::alaw::AlawExpander;
using nox::test::Bytes;

constexpr const char* kAlawCaps = "audio/x-alaw, rate=8000, channels=1";

struct CodeCase {
    std::uint8_t code;
    std::int16_t value;
};

// A-law codes are sent with the bits of 0x55 inverted. 0xD5 ^ 0x55 = 0x80 is positive, segment 0,
// step 0, which gives the middle of the first step, 8; no code gives 0. 0xAA ^ 0x55 = 0xFF is
// segment 7, step 15: (15 * 16 + 8 + 256) << 6 = 32256.
TEST(AlawExpander, DecodesTheZeroPairAndTheExtremes) {
    for (const CodeCase& c : {CodeCase{0xD5, 8}, CodeCase{0x55, -8}, CodeCase{0xAA, 32256}, CodeCase{0x2A, -32256}})
        EXPECT_EQ(AlawExpander::decode(c.code), c.value) << int(c.code);
}

TEST(AlawExpander, WritesLittleEndianSamplesAndOnlyWhatFits) {
    const Bytes codes = {0xAA, 0x2A, 0xD5};
    Bytes pcm(5, 0xEE);  // room for two samples and one byte more
    // The result counts bytes written, not codes read. The third code finds only one byte of room,
    // so it is dropped whole and the 0xEE stays.
    EXPECT_EQ(AlawExpander::expand(codes, pcm), 4u);
    // 32256 = 0x7E00, -32256 = 0x8200
    EXPECT_EQ(pcm, (Bytes{0x00, 0x7E, 0x00, 0x82, 0xEE}));
}

Bytes allCodes() {
    Bytes codes(256);
    std::iota(codes.begin(), codes.end(), 0);
    return codes;
}

// Every code against an outside decoder: GStreamer's own alawdec.
TEST(AlawDecoderElement, DecodesAllCodesAsGstreamersAlawdec) {
    auto ours = nox::test::makeHarness("noxalawdecoder", kAlawCaps);
    auto theirs = nox::test::makeHarness("alawdec", kAlawCaps);
    ASSERT_EQ(nox::test::push(ours.get(), allCodes()), GST_FLOW_OK);
    ASSERT_EQ(nox::test::push(theirs.get(), allCodes()), GST_FLOW_OK);
    const Bytes expected = nox::test::takeBytes(theirs.get());
    // Checked first so that a reference decoder giving nothing could not agree with an equally
    // empty output: 256 codes make 512 bytes.
    ASSERT_EQ(expected.size(), 512u);
    EXPECT_EQ(nox::test::takeBytes(ours.get()), expected);
}

TEST(AlawDecoderElement, RegistersInItsOwnPluginAtRankNone) {
    nox::test::expectFactory({"noxalawdecoder", "noxdxalawdecoder", "Nox Alaw Decoder", "Codec/Decoder/Audio",
                              nox::media::kAlawTemplateCaps, nox::media::kPcm8000TemplateCaps});
}

// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores.
struct CapsCase {
    const char* name;
    const char* caps;
    bool accepted;
};

class AlawInputCaps : public testing::TestWithParam<CapsCase> {};

TEST_P(AlawInputCaps, AcceptOnlyAlawAt8000HzMono) {
    EXPECT_EQ(nox::test::padAcceptsCaps("noxalawdecoder", "sink", GetParam().caps), GetParam().accepted);
}

// The rejected rows each differ from the accepted caps in encoding, rate or channel count, so a
// failure points to the check that is missing.
INSTANTIATE_TEST_SUITE_P(
    Table, AlawInputCaps,
    testing::Values(CapsCase{"alaw", kAlawCaps, true},
                    CapsCase{"mulaw", "audio/x-mulaw, rate=8000, channels=1", false},
                    CapsCase{"pcm", "audio/x-raw, format=S16LE, layout=interleaved, channels=1, rate=8000", false},
                    CapsCase{"alawAt16000", "audio/x-alaw, rate=16000, channels=1", false},
                    CapsCase{"alawStereo", "audio/x-alaw, rate=8000, channels=2", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    std::size_t inputBytes;
    // One entry per expected buffer, so {18000} also says that the output is not split.
    std::vector<std::size_t> outputSizes;
};

class AlawSizes : public testing::TestWithParam<SizeCase> {};

// A code lasts 1/8000 s, so 160 codes give 320 bytes lasting 20 ms and 9000 codes give 1.125 s.
// For the empty input the loop has nothing to visit, and the size comparison alone shows that no
// buffer came out.
TEST_P(AlawSizes, GiveTwoBytesPerCodeTimedAt8000Hz) {
    auto h = nox::test::makeHarness("noxalawdecoder", kAlawCaps);
    ASSERT_EQ(nox::test::push(h.get(), Bytes(GetParam().inputBytes, 0xD5), 0), GST_FLOW_OK);
    const auto buffers = nox::test::takeBuffers(h.get());
    std::vector<std::size_t> sizes;
    for (const auto& buffer : buffers) {
        sizes.push_back(buffer.bytes.size());
        EXPECT_EQ(buffer.pts, 0u);
        EXPECT_EQ(buffer.duration, gst_util_uint64_scale(GetParam().inputBytes, GST_SECOND, 8000));
    }
    EXPECT_EQ(sizes, GetParam().outputSizes);
}

INSTANTIATE_TEST_SUITE_P(Table, AlawSizes,
                         testing::Values(SizeCase{"onePacket", 160, {320}}, SizeCase{"oneSecond", 8000, {16000}},
                                         SizeCase{"longerThanASecond", 9000, {18000}},
                                         SizeCase{"empty", 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AlawDecoderElement, DropsWhatItReceivesWhileItsOutputIsNotLinked) {
    nox::test::initGstreamer();
    // The null source pad name leaves the decoder's output without a peer. Pushing there yields
    // GST_FLOW_NOT_LINKED inside GStreamer, and the test requires that the sender still sees
    // GST_FLOW_OK.
    nox::test::Harness h(gst_harness_new_with_padnames("noxalawdecoder", "sink", nullptr));
    gst_harness_set_src_caps_str(h.get(), kAlawCaps);
    EXPECT_EQ(nox::test::push(h.get(), Bytes(160, 0xD5)), GST_FLOW_OK);
}

}  // namespace
