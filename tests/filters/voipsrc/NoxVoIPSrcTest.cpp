/*
 * Runs noxvoipsrc in front of an appsink and checks the buffers it makes from a session: first the
 * waiting packets, then repeats of the last one, then concealment, with timestamps that join up.
 * Most tests feed it from a FakeVoIPSession, and the last one from a real session on loopback. The
 * element reads the session from threads of its own, so tests either queue packets before
 * attaching it or wait for a condition. A missing or detached session ends the stream, while an
 * unknown payload type is an error.
 */
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "FakeVoIPSession.h"
#include "FilterHarness.h"
#include "GstTestSupport.h"
#include "LossConcealer.h"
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

// The end of the stream reaches the bus without the test taking every buffer.
constexpr const char* kToAppsink = "noxvoipsrc name=voip ! appsink name=sink sync=false wait-on-eos=false";

class NoxVoIPSrc : public testing::Test {
protected:
    static void SetUpTestSuite() { nox::test::initGstreamer(); }
};

TEST_F(NoxVoIPSrc, RegistersAtRankNoneWithItsLongNameAndPayloadTemplate) {
    nox::test::expectFactory(
        {"noxvoipsrc", "noxvoipsrc", "Nox VoIP Source Filter", nullptr, nullptr, nox::media::kPayloadTemplateCaps});
}

// Uses the bare element without a pipeline: setting the flag without a session is silently
// ignored, and the property still reads false.
TEST_F(NoxVoIPSrc, TheFlushFlagNeedsASession) {
    GstElement* src = gst_element_factory_make("noxvoipsrc", nullptr);
    ASSERT_NE(src, nullptr);
    g_object_set(src, "flush", TRUE, nullptr);
    // Starts as TRUE, so the FALSE expected below must have been written by the element.
    gboolean flush = TRUE;
    g_object_get(src, "flush", &flush, nullptr);
    EXPECT_FALSE(flush);

    FakeVoIPSession session;
    // g_object_set applies properties in the order given. The session has to come before the flag,
    // or the flag would be ignored as above.
    g_object_set(src, "session", &session, "flush", TRUE, nullptr);
    gpointer attached = nullptr;
    g_object_get(src, "flush", &flush, "session", &attached, nullptr);
    EXPECT_TRUE(flush);
    EXPECT_EQ(attached, &session);
    g_object_set(src, "session", nullptr, nullptr);
    // No bin took this element over, so the test drops the reference itself, after the session is
    // detached.
    gst_object_unref(src);
}

struct PayloadCase {
    const char* name;
    VoIPDataType::DataType type;
    const char* mediaType;
    std::size_t packetSize;
};

class NoxVoIPSrcPayloads : public NoxVoIPSrc, public testing::WithParamInterface<PayloadCase> {};

// Three packets waiting: a sample of two, a sample of one, three repeats of
// the last, then concealment; each buffer starts where the last one ended.
TEST_P(NoxVoIPSrcPayloads, GiveThePacketsThenRepeatsThenConcealment) {
    FakeVoIPSession session(GetParam().type);
    const std::size_t size = GetParam().packetSize;
    // Packet i is filled with the byte i, which is how the expected buffers below tell the packets
    // apart. They are queued before the session is attached, so the first fill finds all three.
    session.queuePackets(3, size);
    TestPipeline pipeline(kToAppsink);
    ASSERT_TRUE(pipeline.isValid());
    g_object_set(pipeline.element("voip"), "session", &session, nullptr);
    ASSERT_TRUE(pipeline.setState(GST_STATE_PLAYING));

    Bytes twoPackets(size, 0);
    twoPackets.insert(twoPackets.end(), size, 1);
    const std::vector<Bytes> expected = {twoPackets, Bytes(size, 2), Bytes(size, 2), Bytes(size, 2),
                                         Bytes(size, 2)};
    // Invalid at first: the pts of the first buffer is left open, and only the later ones are tied
    // to their predecessor.
    GstClockTime nextPts = GST_CLOCK_TIME_NONE;
    // One round more than the expected list, for the sixth buffer, which must be concealment.
    for (std::size_t i = 0; i < expected.size() + 1; ++i) {
        const auto buffer = pipeline.pull();
        ASSERT_TRUE(buffer) << "buffer " << i;
        EXPECT_EQ(buffer->mediaType, GetParam().mediaType);
        if (GST_CLOCK_TIME_IS_VALID(nextPts)) {
            EXPECT_EQ(buffer->pts, nextPts) << "buffer " << i;
        }
        // The duration follows the packets in the buffer at 20 ms each: two in the first make 40
        // ms, and each later buffer holds one.
        EXPECT_EQ(buffer->duration, (i == 0 ? 40 : 20) * GST_MSECOND) << "buffer " << i;
        nextPts = buffer->pts + buffer->duration;
        if (i < expected.size()) {
            EXPECT_EQ(buffer->bytes, expected[i]) << "buffer " << i;
        } else {
            ASSERT_EQ(buffer->bytes.size(), size);
            // The concealment differs by codec, and for A-law it is noise, so here it only has to
            // have the packet's size and not be a fourth repeat.
            EXPECT_NE(buffer->bytes, Bytes(size, 2)) << "no concealment after three repeats";
        }
    }
    g_object_set(pipeline.element("voip"), "session", nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, NoxVoIPSrcPayloads,
                         testing::Values(PayloadCase{"alaw", VoIPDataType::Alaw, "audio/x-alaw", 160},
                                         PayloadCase{"gsm", VoIPDataType::Gsm, "audio/x-gsm", 33},
                                         PayloadCase{"speex", VoIPDataType::Speex, "audio/x-speex", 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the source plays over a GSM gap is what the system's own encoder makes of silence.
TEST_F(NoxVoIPSrc, GsmConcealmentIsTheEncoderSilence) {
    // A missing encoder fails here by name instead of as a launch line that can't be built.
    ASSERT_TRUE(nox::test::hasElement("noxdxgsmenc"));
    TestPipeline encoder(std::string("appsrc name=src format=time caps=\"") + nox::media::kPcm8000TemplateCaps +
                         "\" ! noxdxgsmenc ! appsink name=sink sync=false");
    ASSERT_TRUE(encoder.isValid());
    ASSERT_TRUE(encoder.setState(GST_STATE_PLAYING));
    // A 20 ms frame at 8000 Hz is 160 samples of two bytes, 320 bytes. Three frames of zeros are
    // 960 bytes and last 60 ms.
    ASSERT_EQ(encoder.push(Bytes(3 * 320, 0), 0, 60 * GST_MSECOND), GST_FLOW_OK);
    encoder.endOfStream();
    std::vector<Bytes> silence;
    for (int i = 0; i < 3; ++i) {
        const auto frame = encoder.pull();
        ASSERT_TRUE(frame) << i;
        silence.push_back(frame->bytes);
    }

    // The session stays empty. With no last packet to repeat, concealment starts at the first
    // buffer, and buffer i can be held against encoder frame i.
    FakeVoIPSession session(VoIPDataType::Gsm);
    TestPipeline source(kToAppsink);
    g_object_set(source.element("voip"), "session", &session, nullptr);
    ASSERT_TRUE(source.setState(GST_STATE_PLAYING));
    for (int i = 0; i < 3; ++i) {
        const auto concealed = source.pull();
        ASSERT_TRUE(concealed);
        EXPECT_EQ(concealed->bytes, silence[static_cast<std::size_t>(i)]) << i;
    }
    g_object_set(source.element("voip"), "session", nullptr, nullptr);
}

// Starting without a session is not a failure: the state change succeeds and the stream just ends.
TEST_F(NoxVoIPSrc, WithoutASessionTheStreamEnds) {
    TestPipeline pipeline(kToAppsink);
    ASSERT_TRUE(pipeline.setState(GST_STATE_PLAYING));
    EXPECT_EQ(pipeline.waitForEnd(), GST_MESSAGE_EOS);
}

TEST_F(NoxVoIPSrc, DetachingTheSessionEndsTheStream) {
    FakeVoIPSession session;
    TestPipeline pipeline(kToAppsink);
    g_object_set(pipeline.element("voip"), "session", &session, nullptr);
    ASSERT_TRUE(pipeline.setState(GST_STATE_PLAYING));
    // Shows that the source is streaming before the session is taken away. Nothing is queued, so
    // this buffer is concealment.
    ASSERT_TRUE(pipeline.pull());
    g_object_set(pipeline.element("voip"), "session", nullptr, nullptr);
    EXPECT_EQ(pipeline.waitForEnd(), GST_MESSAGE_EOS);
}

TEST_F(NoxVoIPSrc, AnUnknownPayloadTypeIsAnError) {
    FakeVoIPSession session(static_cast<VoIPDataType::DataType>(9));
    TestPipeline pipeline(kToAppsink);
    g_object_set(pipeline.element("voip"), "session", &session, nullptr);
    // The result of the state change is left unchecked on purpose: only the error on the bus
    // counts in this test.
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    EXPECT_EQ(pipeline.waitForEnd(), GST_MESSAGE_ERROR);
    pipeline.setState(GST_STATE_NULL);
    g_object_set(pipeline.element("voip"), "session", nullptr, nullptr);
}

TEST_F(NoxVoIPSrc, APausedPipelineDrainsALongQueueUntilTheFlagIsCleared) {
    FakeVoIPSession session;
    TestPipeline pipeline(kToAppsink);
    GstElement* voip = pipeline.element("voip");
    g_object_set(voip, "session", &session, nullptr);
    ASSERT_TRUE(pipeline.setState(GST_STATE_PAUSED));
    // Sixty packets are enough to start a drain. A paused pipeline plays nothing, so the count can
    // reach zero only because the packets are thrown away.
    session.queuePackets(60, 160);
    ASSERT_TRUE(nox::test::waitFor([&] { return session.waiting() == 0; }));
    // The test never set the flag: the drain raised it, and it stays up after the queue is empty.
    gboolean flush = FALSE;
    g_object_get(voip, "flush", &flush, nullptr);
    EXPECT_TRUE(flush);

    // Cleared before the next packets are queued. With the flag still up even these ten would be
    // drained.
    g_object_set(voip, "flush", FALSE, nullptr);
    session.queuePackets(10, 160);
    const int queries = session.countQueries();
    // Five more looks at the queue's length show that the draining side is still at work and
    // leaves ten packets alone, so the count below is not just read too early.
    ASSERT_TRUE(nox::test::waitFor([&] { return session.countQueries() >= queries + 5; }));
    EXPECT_EQ(session.waiting(), 10);

    // Playing, the packets are the audio: nothing is drained.
    ASSERT_TRUE(pipeline.setState(GST_STATE_PLAYING));
    const auto first = pipeline.pull();
    ASSERT_TRUE(first);
    // Two of the ten waiting packets, 2 * 160 bytes.
    EXPECT_EQ(first->bytes.size(), 320u);
    pipeline.setState(GST_STATE_NULL);
    g_object_set(voip, "session", nullptr, nullptr);
}

TEST_F(NoxVoIPSrc, BlockingConcealsTwoPacketsAfterAWaitAndStopsPromptlyWhileWaiting) {
    FakeVoIPSession session;
    TestPipeline pipeline(kToAppsink);
    g_object_set(pipeline.element("voip"), "blocking", TRUE, "session", &session, nullptr);
    ASSERT_TRUE(pipeline.setState(GST_STATE_PLAYING));
    // Nothing is queued, so the blocking fill waits and then conceals a whole sample: two packets,
    // 320 bytes and 40 ms, where a fill that does not block conceals one packet.
    const auto concealed = pipeline.pull();
    ASSERT_TRUE(concealed);
    EXPECT_EQ(concealed->bytes.size(), 320u);
    EXPECT_EQ(concealed->duration, 40 * GST_MSECOND);

    // Paused and played again while a fill waits, it goes on with what comes.
    ASSERT_TRUE(pipeline.setState(GST_STATE_PAUSED));
    ASSERT_TRUE(pipeline.setState(GST_STATE_PLAYING));
    session.queue(Bytes(160, 0x61));
    bool seen = false;
    // Concealment made before the packet was queued may come out first, so up to ten buffers are
    // looked through.
    for (int i = 0; i < 10 && !seen; ++i) {
        const auto buffer = pipeline.pull();
        ASSERT_TRUE(buffer);
        seen = buffer->bytes == Bytes(160, 0x61);
    }
    EXPECT_TRUE(seen);
    // The change to NULL has to wait for the streaming thread, which may be waiting inside a fill.
    // Staying under two seconds shows that the fill is woken rather than waited out.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(pipeline.setState(GST_STATE_NULL));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    g_object_set(pipeline.element("voip"), "session", nullptr, nullptr);
}

// A real session on loopback, fed by a peer that speaks RTP by hand.
TEST_F(NoxVoIPSrc, PlaysWhatARealSessionReceivesInOrder) {
    nox::RtpVoIPSession session(nox::test::ipv4("127.0.0.1"), 0);
    session.setDataType(VoIPDataType(VoIPDataType::Alaw));
    session.startRunning();
    ASSERT_TRUE(session.isRunning());
    nox::test::UdpPeer gateway;
    ASSERT_TRUE(session.addDestination(nox::test::ipv4("127.0.0.1"), gateway.port()));
    constexpr int kPackets = 10;
    for (int i = 0; i < kPackets; ++i) {
        // The sequence number rises by 1 and the timestamp by 160 per packet, as in an unbroken
        // stream of 20 ms packets.
        nox::test::RtpFields fields;
        fields.sequenceNumber = static_cast<std::uint16_t>(100 + i);
        fields.timestamp = static_cast<std::uint32_t>(160 * i);
        fields.ssrc = 0x1234;
        fields.payload = Bytes(160, static_cast<std::uint8_t>(0x80 + i));
        gateway.sendTo(nox::test::buildRtp(fields), static_cast<std::uint16_t>(session.getLocalPort()));
    }
    // All ten must be in the session before the source starts. Otherwise a fill could find one
    // packet or none, and five buffers would not hold exactly the ten packets.
    ASSERT_TRUE(nox::test::waitFor([&] { return session.getPacketsCount() == kPackets; }));

    TestPipeline pipeline(kToAppsink);
    g_object_set(pipeline.element("voip"), "session", &session, nullptr);
    ASSERT_TRUE(pipeline.setState(GST_STATE_PLAYING));
    Bytes received;
    // Each buffer takes two packets, so five buffers give 5 * 320 = 1600 bytes.
    for (int i = 0; i < kPackets / 2; ++i) {
        const auto buffer = pipeline.pull();
        ASSERT_TRUE(buffer);
        received.insert(received.end(), buffer->bytes.begin(), buffer->bytes.end());
    }
    Bytes expected;
    for (int i = 0; i < kPackets; ++i) expected.insert(expected.end(), 160, static_cast<std::uint8_t>(0x80 + i));
    EXPECT_EQ(received, expected);
    pipeline.setState(GST_STATE_NULL);
    g_object_set(pipeline.element("voip"), "session", nullptr, nullptr);
}

}  // namespace
