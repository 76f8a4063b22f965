/*
 * Runs the element noxvoipdst at the end of small appsrc pipelines and checks what reaches the
 * session set on it. Most pipelines get a FakeVoIPSession, whose sent() lists the packets it was
 * given, and one suite uses a real RtpVoIPSession on loopback with a UDP peer at the far end. The
 * session is handed over as a plain pointer property, so it is set before the pipeline plays and
 * has to stay alive while the element holds it. Sends happen on the streaming thread, so results
 * are read only after the end of the stream, an error or a wait.
 */
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FakeVoIPSession.h"
#include "FilterHarness.h"
#include "GstTestSupport.h"
#include "MediaTypes.h"
#include "NamedRows.h"
#include "RtpTestPeer.h"
#include "TestPipeline.h"
#include "nox/RtpVoIPSession.h"

namespace {

using nox::test::PrintTo;

using Bytes = std::vector<std::uint8_t>;
using nox::VoIPDataType;
using nox::test::FakeVoIPSession;
using nox::test::TestPipeline;

// The caps stand in escaped quotes because the launch parser would otherwise split them. Nothing
// follows noxvoipdst, so it is the pipeline's sink, and the end of the stream shows on the bus
// only once it has passed through it.
std::string intoSink(const char* caps) {
    return std::string("appsrc name=src format=time caps=\"") + caps + "\" ! noxvoipdst name=voip";
}

// Pushes `count` buffers of `size` bytes, buffer i filled with 0x40 + i, then the end of the stream.
void pushPackets(TestPipeline& pipeline, int count, std::size_t size) {
    // A failed ASSERT_EQ leaves only this helper, not the calling test: no end of stream is sent
    // then, and the caller goes on to its own wait.
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(pipeline.push(Bytes(size, static_cast<std::uint8_t>(0x40 + i)), 20 * GST_MSECOND * i,
                                20 * GST_MSECOND),
                  GST_FLOW_OK);
    }
    pipeline.endOfStream();
}

// The derived fixtures inherit this set-up and googletest runs it once per suite, so initGstreamer
// is called several times in one process.
class NoxVoIPDst : public testing::Test {
protected:
    static void SetUpTestSuite() { nox::test::initGstreamer(); }
};

TEST_F(NoxVoIPDst, RegistersAtRankNoneWithItsLongNameAndPayloadTemplate) {
    nox::test::expectFactory({"noxvoipdst", "noxvoipdst", "Nox VoIP Destination Filter", nullptr,
                              nox::media::kPayloadTemplateCaps, nullptr});
}

// currentTimestamp is what the session reports before the first buffer. The length of stamps also
// sets how many buffers are pushed.
struct StampCase {
    const char* name;
    unsigned int currentTimestamp;
    std::vector<unsigned int> stamps;
};

class NoxVoIPDstStamps : public NoxVoIPDst, public testing::WithParamInterface<StampCase> {};

TEST_P(NoxVoIPDstStamps, SendEachBufferOnceWithTheStampGrowingByTwentyMilliseconds) {
    FakeVoIPSession session;
    session.setCurrentTimestamp(GetParam().currentTimestamp);
    TestPipeline pipeline(intoSink(nox::media::kAlawTemplateCaps));
    ASSERT_TRUE(pipeline.isValid());
    g_object_set(pipeline.element("voip"), "session", &session, nullptr);
    ASSERT_TRUE(pipeline.setState(GST_STATE_PLAYING));
    pushPackets(pipeline, static_cast<int>(GetParam().stamps.size()), 160);
    // The sends run on the streaming thread. Once the end of the stream is on the bus they are all
    // done, and sent() can be compared whole.
    ASSERT_EQ(pipeline.waitForEnd(), GST_MESSAGE_EOS);

    const auto sent = session.sent();
    ASSERT_EQ(sent.size(), GetParam().stamps.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].timestamp, GetParam().stamps[i]) << i;
        EXPECT_EQ(sent[i].payload, Bytes(160, static_cast<std::uint8_t>(0x40 + i))) << i;
    }
    // NULL stops the streaming thread first; only then is the pointer taken away, so no buffer is
    // in flight when the session goes.
    pipeline.setState(GST_STATE_NULL);
    g_object_set(pipeline.element("voip"), "session", nullptr, nullptr);
}

// Each stamp is 160 above the last, the samples of 20 ms at 8000 Hz. The sum is taken modulo 2^32:
// 4294967200 + 160 = 4294967360, less 4294967296 leaves 64, and the next is 224.
INSTANTIATE_TEST_SUITE_P(Table, NoxVoIPDstStamps,
                         testing::Values(StampCase{"fromZero", 0, {0, 160, 320}},
                                         StampCase{"fromTheSessionsStamp", 1000, {1000, 1160, 1320, 1480}},
                                         StampCase{"wrapsAround", 4294967200u, {4294967200u, 64, 224}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The input must be the session's own payload; without a session nothing is agreed.
struct CapsCase {
    const char* name;
    bool withSession;
    VoIPDataType::DataType sessionType;
    const char* caps;
    bool accepted;
};

class NoxVoIPDstCaps : public NoxVoIPDst, public testing::WithParamInterface<CapsCase> {};

TEST_P(NoxVoIPDstCaps, AcceptOnlyTheSessionsPayload) {
    FakeVoIPSession session(GetParam().sessionType);
    TestPipeline pipeline(intoSink(GetParam().caps));
    if (GetParam().withSession) g_object_set(pipeline.element("voip"), "session", &session, nullptr);
    ASSERT_TRUE(pipeline.setState(GST_STATE_PLAYING));
    // The appsrc queues the buffer without waiting for the sink, so this push passes for refused
    // caps too. All rows use 33 bytes, even A-law: the caps decide, not the size.
    pushPackets(pipeline, 1, 33);
    // The caps travel on the streaming thread, after setState has succeeded, so a refusal appears
    // as an error on the bus.
    EXPECT_EQ(pipeline.waitForEnd(), GetParam().accepted ? GST_MESSAGE_EOS : GST_MESSAGE_ERROR);
    EXPECT_EQ(session.sent().size(), GetParam().accepted ? 1u : 0u);
    pipeline.setState(GST_STATE_NULL);
    g_object_set(pipeline.element("voip"), "session", nullptr, nullptr);
}

// Caps and session type must agree. Type 8 is refused even with A-law caps, so an unknown type
// does not fall back to a default.
INSTANTIATE_TEST_SUITE_P(
    Table, NoxVoIPDstCaps,
    testing::Values(CapsCase{"alawOnAlaw", true, VoIPDataType::Alaw, nox::media::kAlawTemplateCaps, true},
                    CapsCase{"gsmOnGsm", true, VoIPDataType::Gsm, nox::media::kGsmTemplateCaps, true},
                    CapsCase{"speexOnSpeex", true, VoIPDataType::Speex, nox::media::kSpeexTemplateCaps, true},
                    CapsCase{"gsmOnAlaw", true, VoIPDataType::Alaw, nox::media::kGsmTemplateCaps, false},
                    CapsCase{"alawOnAnUnknownType", true, static_cast<VoIPDataType::DataType>(8),
                             nox::media::kAlawTemplateCaps, false},
                    CapsCase{"alawWithoutSession", false, VoIPDataType::Alaw, nox::media::kAlawTemplateCaps,
                             false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoxVoIPDst, DropsBuffersOnceTheSessionIsDetached) {
    FakeVoIPSession session;
    TestPipeline pipeline(intoSink(nox::media::kAlawTemplateCaps));
    GstElement* voip = pipeline.element("voip");
    g_object_set(voip, "session", &session, nullptr);
    ASSERT_TRUE(pipeline.setState(GST_STATE_PLAYING));
    ASSERT_EQ(pipeline.push(Bytes(160, 1), 0, 20 * GST_MSECOND), GST_FLOW_OK);
    // The push returns before the packet is sent. Detaching without this wait could drop the first
    // buffer as well, and the count of 1 below would fail.
    ASSERT_TRUE(nox::test::waitFor([&] { return session.sent().size() == 1; }));
    g_object_set(voip, "session", nullptr, nullptr);
    // Starts non-null, so the null read back must have come from the element.
    gpointer attached = &session;
    g_object_get(voip, "session", &attached, nullptr);
    EXPECT_EQ(attached, nullptr);
    // Losing the session after the caps were agreed is not an error: the buffer is still accepted,
    // the stream ends normally and the count stays at 1.
    ASSERT_EQ(pipeline.push(Bytes(160, 2), 20 * GST_MSECOND, 20 * GST_MSECOND), GST_FLOW_OK);
    pipeline.endOfStream();
    EXPECT_EQ(pipeline.waitForEnd(), GST_MESSAGE_EOS);
    EXPECT_EQ(session.sent().size(), 1u);
}

// A real session on loopback: the gateway's side receives one RTP packet per buffer.
struct WireCase {
    const char* name;
    VoIPDataType::DataType type;
    const char* caps;
    std::size_t packetSize;
};

class NoxVoIPDstWire : public NoxVoIPDst, public testing::WithParamInterface<WireCase> {};

TEST_P(NoxVoIPDstWire, SendsOneRtpPacketPerBuffer) {
    // Port 0 lets the system choose a free port, so parallel runs do not collide.
    nox::RtpVoIPSession session(nox::test::ipv4("127.0.0.1"), 0);
    session.setDataType(VoIPDataType(GetParam().type));
    session.startRunning();
    ASSERT_TRUE(session.isRunning());
    nox::test::UdpPeer gateway;
    ASSERT_TRUE(session.addDestination(nox::test::ipv4("127.0.0.1"), gateway.port()));

    TestPipeline pipeline(intoSink(GetParam().caps));
    g_object_set(pipeline.element("voip"), "session", &session, nullptr);
    ASSERT_TRUE(pipeline.setState(GST_STATE_PLAYING));
    constexpr int kBuffers = 5;
    pushPackets(pipeline, kBuffers, GetParam().packetSize);
    ASSERT_EQ(pipeline.waitForEnd(), GST_MESSAGE_EOS);

    for (int i = 0; i < kBuffers; ++i) {
        const auto datagram = gateway.receive();
        ASSERT_TRUE(datagram) << "packet " << i;
        const auto rtp = nox::test::parseRtp(*datagram);
        ASSERT_TRUE(rtp) << "packet " << i;
        // The payload type is 127 in every row, so the receiver can't tell the codec from it.
        EXPECT_EQ(rtp->payloadType, 127);
        EXPECT_EQ(rtp->payload, Bytes(GetParam().packetSize, static_cast<std::uint8_t>(0x40 + i))) << i;
    }
    // An extra packet could still be on its way, so its absence is judged only after 100 ms of
    // quiet.
    EXPECT_FALSE(gateway.receive(std::chrono::milliseconds(100))) << "more packets than buffers";
    pipeline.setState(GST_STATE_NULL);
    g_object_set(pipeline.element("voip"), "session", nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoxVoIPDstWire,
    testing::Values(WireCase{"alaw", VoIPDataType::Alaw, nox::media::kAlawTemplateCaps, 160},
                    WireCase{"gsm", VoIPDataType::Gsm, nox::media::kGsmTemplateCaps, 33},
                    WireCase{"speex", VoIPDataType::Speex, nox::media::kSpeexTemplateCaps, 20}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
