// The sender: the capture to the link's gateway and its broadcast servers.
#include <gtest/gtest.h>

#include <thread>

#include "AudioSignals.h"
#include "BranchGraphTestBase.h"
#include "NamedRows.h"
#include "nox/VoIPSender.h"
#include "nox/Packet.h"

namespace nox::test {
namespace {

using nox::test::PrintTo;

// Logs the console in to main_ and holds that link in own_; sender() then builds the graph under
// test on it, and add() hangs further servers on the same graph. sender() has to run before add(),
// which goes straight through sender_.
class SenderGraphTest : public BranchGraphTest {
protected:
    void SetUp() override {
        BranchGraphTest::SetUp();
        own_ = link(main_);
        // A fatal failure in SetUp keeps the test body from running, so the tests may dereference
        // own_ without a check of their own.
        ASSERT_TRUE(own_.channel);
    }
    void TearDown() override {
        // The sender was constructed from own_'s channel and session, so it goes first, while the
        // link and main_ still exist.
        sender_.reset();
        BranchGraphTest::TearDown();
    }
    VoIPSender& sender() {
        // The main link is lent by reference and stays in own_, unlike the broadcast links, which
        // add() moves into the sender.
        sender_ = std::make_unique<VoIPSender>("dispatcher", "secret", *own_.channel, *own_.session);
        EXPECT_TRUE(sender_->init());
        return *sender_;
    }
    bool add(TestGateway& server) {
        // Both halves of the link are moved on, so the local TestLink is empty afterwards and
        // closing the channel is up to the sender.
        TestLink broadcast = link(server);
        return sender_->addVoIPRenderer(server.login, server.password, std::move(broadcast.channel),
                                        std::move(broadcast.session));
    }

    // Declared ahead of own_ and sender_, and so destroyed after both. The 1 is the payload number
    // the tone test expects from this gateway, with 160 bytes a packet.
    TestGateway main_{1, "dispatcher"};
    TestLink own_;
    std::unique_ptr<VoIPSender> sender_;
};

// The description is a GStreamer launch text put in place of the microphone; builds is the result
// expected of both init() and isInitialized().
struct CaptureRow {
    const char* name;
    const char* description;
    bool builds;
};

class SenderCaptureTest : public SenderGraphTest, public testing::WithParamInterface<CaptureRow> {};

TEST_P(SenderCaptureTest, OnlyACaptureOf48kHzMonoBuilds) {
    AudioDevices devices = audioDevices();
    devices.captureDescription = GetParam().description;
    setAudioDevices(devices);
    // Built directly and not through sender(), which would record a failure for each capture that
    // is meant to be refused.
    VoIPSender graph("dispatcher", "secret", *own_.channel, *own_.session);
    EXPECT_EQ(graph.init(), GetParam().builds);
    EXPECT_EQ(graph.isInitialized(), GetParam().builds);
}

// The first row leaves rate, channels and sample format open, so the graph can negotiate what it
// needs. The others pin one wrong value each (2 channels, 44100 Hz, F32LE samples) or name an
// element that does not exist; the F32LE row shows that 48 kHz mono alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    Captures, SenderCaptureTest,
    testing::Values(CaptureRow{"AnyFormat", "audiotestsrc is-live=true", true},
                    CaptureRow{"Stereo48k", "audiotestsrc ! audio/x-raw,rate=48000,channels=2", false},
                    CaptureRow{"Mono44k", "audiotestsrc ! audio/x-raw,rate=44100,channels=1", false},
                    CaptureRow{"Float48kMono", "audiotestsrc ! audio/x-raw,format=F32LE,rate=48000,channels=1", false},
                    CaptureRow{"NoSuchElement", "nosuchcapture", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SenderGraphTest, TheToneReachesTheLinkAndTwoBroadcastServersDecodable) {
    TestGateway& main = main_;
    TestGateway alaw(1, "relay-a");
    TestGateway gsm(2, "relay-g");
    VoIPSender& sender = this->sender();
    for (TestGateway* server : {&alaw, &gsm}) ASSERT_TRUE(add(*server));
    // Whatever came in while the links were set up is dropped, so the size check below starts with
    // the sender's first packet.
    for (TestGateway* server : {&main, &alaw, &gsm}) server->rtp.clearReceived();
    ASSERT_TRUE(sender.start());
    EXPECT_TRUE(alaw.waitForPtt(1));
    EXPECT_TRUE(gsm.waitForPtt(1));
    // The size follows from the codec at 8000 Hz: 20 ms are 160 samples, which A-law packs into
    // 160 bytes and a GSM full-rate frame into 33.
    const struct {
        TestGateway* gateway;
        int payload;
        std::size_t size;
    } rows[] = {{&main, 1, 160}, {&alaw, 1, 160}, {&gsm, 2, 33}};
    for (const auto& row : rows) {
        ASSERT_TRUE(row.gateway->rtp.waitForPackets(25, 10s)) << row.gateway->login;
    }
    ASSERT_TRUE(sender.stop());
    EXPECT_TRUE(alaw.waitForPtt(0));
    EXPECT_FALSE(sender.branchAt(0)->start()) << "the main branch has no link of its own to key";
    sender.branchAt(0)->stop();
    // Gives a PTT wrongly sent by the two calls on the main branch time to arrive before the list
    // is checked for being empty.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(main.pttSent().empty()) << "the link manager keys the link's own gateway";
    for (const auto& row : rows) {
        auto packets = row.gateway->rtp.received();
        // Every packet is one 20 ms frame, the first after the start too.
        const auto sizes = payloadSizes(packets);
        for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], row.size) << row.gateway->login;
        const auto samples = decodedAudio(packets, row.payload);
        // 25 packets of 160 samples make 4000, so 2000 leaves room for loss; the check also
        // guarantees that the offset of 800 below lies inside the vector.
        ASSERT_GT(samples.size(), 2000u);
        // Skips the first 100 ms (800 samples at 8000 Hz), so the start of the stream does not
        // disturb the measurement.
        const std::span<const std::int16_t> settled(samples.begin() + 800, samples.end());
        EXPECT_NEAR(toneFrequency(settled, 8000), 1000.0, 20.0) << row.gateway->login;
        // A frequency can be read out of faint noise too; the level shows that the tone itself
        // came through.
        EXPECT_GT(rms(settled), 1000.0) << row.gateway->login;
    }
}

// Captures hand on buffers of their own period, rarely one packet time; the
// gateways take nothing but packets of exactly one.
struct CaptureBufferRow {
    const char* name;
    int samplesPerBuffer;  // at 48 kHz
};

class SenderPacketTest : public SenderGraphTest, public testing::WithParamInterface<CaptureBufferRow> {};

TEST_P(SenderPacketTest, EveryPayloadLeavesInPacketsOfOnePacketTime20msApart) {
    AudioDevices devices = audioDevices();
    devices.captureDescription = "audiotestsrc is-live=true freq=1000 volume=0.3 samplesperbuffer=" +
                                 std::to_string(GetParam().samplesPerBuffer);
    setAudioDevices(devices);
    TestGateway gsm(2, "relay-g");
    TestGateway speex(3, "relay-s");
    VoIPSender& sender = this->sender();
    for (TestGateway* server : {&gsm, &speex}) ASSERT_TRUE(add(*server));
    ASSERT_TRUE(sender.start());
    // 75 packets are about 1.5 s of audio, long enough for the bursts of the 100 ms buffer to
    // average out.
    constexpr std::size_t kPackets = 75;
    for (TestGateway* server : {&main_, &gsm, &speex}) {
        ASSERT_TRUE(server->rtp.waitForPackets(kPackets, 10s)) << server->login;
    }
    ASSERT_TRUE(sender.stop());
    for (TestGateway* server : {&main_, &gsm, &speex}) {
        const auto packets = server->rtp.received();
        EXPECT_TRUE(server->rtp.wrongSizes().empty()) << server->login;
        // Bursts of a long capture buffer even out: on average one packet time apart.
        const auto span = std::chrono::duration<double, std::milli>(packets.back().arrival - packets.front().arrival);
        // The divisor is the number of gaps, one less than the packets. With 75 packets a 100 ms
        // buffer can shift the span by about 80 ms, roughly 1 ms a gap, which stays within the
        // tolerance of 3.
        EXPECT_NEAR(span.count() / static_cast<double>(packets.size() - 1), 20.0, 3.0) << server->login;
    }
}

// One packet is 960 samples at 48 kHz. 480 needs two buffers a packet and 4800 gives five packets
// at once, while 1024 and 1022 seldom end on a packet boundary, so a remainder has to be carried
// over from buffer to buffer.
INSTANTIATE_TEST_SUITE_P(CaptureBuffers, SenderPacketTest,
                         testing::Values(CaptureBufferRow{"Of10ms", 480}, CaptureBufferRow{"Of1024Samples", 1024},
                                         CaptureBufferRow{"Of21_3ms", 1022}, CaptureBufferRow{"Of100ms", 4800}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SenderGraphTest, PauseReleasesTheServersBeforeTheGraphPausesAndStopAfterItStopped) {
    TestGateway server(1, "relay");
    sender();
    ASSERT_TRUE(add(server));
    ASSERT_TRUE(sender_->start());
    ASSERT_TRUE(server.waitForPtt(1));

    // The release is asked for first: the server's PTT ends while audio may still come.
    ASSERT_TRUE(sender_->pause());
    EXPECT_EQ(sender_->getGraphState(), VoIPController::kGraphPaused);
    EXPECT_TRUE(server.waitForPtt(0));
    ASSERT_TRUE(sender_->start());
    ASSERT_TRUE(server.waitForPtt(1));
    ASSERT_TRUE(sender_->stop());
    EXPECT_EQ(sender_->getGraphState(), VoIPController::kGraphStopped);
    EXPECT_TRUE(server.waitForPtt(0));
    // The full list also shows that no key or release was sent twice in either round.
    EXPECT_EQ(server.pttSent(), (std::vector<int>{1, 0, 1, 0}));
    // Counted after the stop has returned; the 200 ms that follow are ten packet times, so a
    // stream still running would raise the number.
    const std::size_t packets = server.rtp.received().size();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(server.rtp.received().size(), packets) << "a stopped sender sends nothing";
}

TEST_F(SenderGraphTest, AStoppedSenderLetsTheCaptureGoSoAnotherLinkCanOpenIt) {
    sender();
    ASSERT_TRUE(sender_->start());
    ASSERT_TRUE(sender_->stop());
    GstElement* capture = gst_bin_get_by_name(GST_BIN(sender_->pipeline()), "Capture");
    ASSERT_NE(capture, nullptr);
    GstState state = GST_STATE_VOID_PENDING;
    // A timeout of 0 reads the present state without waiting for a change to finish.
    gst_element_get_state(capture, &state, nullptr, 0);
    // READY would not do: a source may keep its device open in that state, and NULL is where it
    // gives it up.
    EXPECT_EQ(state, GST_STATE_NULL);
    gst_object_unref(capture);
}

// The main branch holds slot 0, so the three servers take 1, 2 and 3. Removing "two" frees slot 2,
// which "four" then fills, and the slot count stays at 4.
TEST_F(SenderGraphTest, ABranchTakesTheFirstFreeSlotAndItsTeeOutputAndTheGraphIsLeftStopped) {
    TestGateway one(1, "one"), two(2, "two"), three(1, "three"), four(3, "four");
    sender();
    for (TestGateway* server : {&one, &two, &three}) {
        // Started anew before each change, so that the stopped state afterwards is the doing of
        // the change.
        ASSERT_TRUE(sender_->start());
        ASSERT_TRUE(add(*server));
        EXPECT_EQ(sender_->getGraphState(), VoIPController::kGraphStopped);
    }
    ASSERT_TRUE(sender_->start());
    EXPECT_TRUE(sender_->removeVoIPRenderer("two", two.hostAddress(), two.control.port()));
    EXPECT_EQ(sender_->getGraphState(), VoIPController::kGraphStopped);
    EXPECT_TRUE(two.control.waitForDisconnect(2s)) << "the removed branch closes its channel";
    // A second removal finds no branch with that login, host and port, and reports it.
    EXPECT_FALSE(sender_->removeVoIPRenderer("two", two.hostAddress(), two.control.port()));
    EXPECT_FALSE(sender_->removeVoIPRenderer("dispatcher", main_.hostAddress(), main_.control.port()))
        << "the main branch is not a broadcast server's";
    ASSERT_TRUE(add(four));
    ASSERT_EQ(sender_->slotCount(), 4);
    EXPECT_EQ(sender_->branchAt(2)->teePad(), 2);
    EXPECT_TRUE(sender_->branchAt(2)->isEqual("four", four.hostAddress(), four.control.port()));
    GstElement* tee = gst_bin_get_by_name(GST_BIN(sender_->pipeline()), "InfTee");
    // The lookup finds a tee output that already exists and does not request a new one, so a null
    // here means the branch never got src_2.
    GstPad* pad = gst_element_get_static_pad(tee, "src_2");
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(gst_pad_is_linked(pad));
    gst_object_unref(pad);
    gst_object_unref(tee);

    // All four get the audio once it runs again.
    for (TestGateway* server : {&one, &three, &four}) server->rtp.clearReceived();
    ASSERT_TRUE(sender_->start());
    for (TestGateway* server : {&one, &three, &four}) EXPECT_TRUE(server->rtp.waitForPackets(5, 3s)) << server->login;
}

TEST_F(SenderGraphTest, TheWatchNeverTestsTheMainBranchAndADownBranchSendsNoPttUntilItReconnects) {
    TestGateway server(1, "relay");
    sender();
    ASSERT_TRUE(add(server));
    // Two keep-alives at the broadcast server prove that the watch has been round; without them
    // the zero for the main gateway would say nothing.
    ASSERT_TRUE(eventually([&] { return server.keepAlives() >= 2; }, 3s));
    EXPECT_EQ(main_.keepAlives(), 0u);

    // The long period keeps the watch out of the rest of the test, so the reconnects below are the
    // ones the test calls itself.
    audio::BranchPeriods::watchMs.store(6000);
    std::this_thread::sleep_for(250ms);  // a round under way has ended
    // The refusal is in place before the session closes, so no login can slip through in between.
    server.control.setAnswer(RecordType::LoginReq, gateway::Answer::deny(1));
    server.control.closeSession();
    ASSERT_TRUE(eventually([&] { return !sender_->branchAt(1)->isConnected(); }));
    server.control.clearReceived();
    ASSERT_TRUE(sender_->start()) << "the graph runs without the down branch";
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(server.pttSent().empty());
    EXPECT_FALSE(sender_->branchAt(1)->reconnect()) << "the server refuses the login";
    EXPECT_TRUE(server.pttSent().empty());

    server.control.clearAnswers();
    EXPECT_TRUE(sender_->branchAt(1)->reconnect());
    EXPECT_TRUE(server.waitForPtt(1)) << "keyed once it is back, as PTT is wanted";
}

TEST_F(SenderGraphTest, TheLevelSettersActOnTheHighPassFilter) {
    VoIPSender unbuilt("dispatcher", "secret", *own_.channel, *own_.session);
    EXPECT_EQ(unbuilt.getVolume(), 0.0);
    EXPECT_EQ(unbuilt.getHighPass(), 0);
    sender();
    EXPECT_DOUBLE_EQ(sender_->getVolume(), 100.0);
    // Values outside 0 to 100 are clamped, not refused: 150 gives 100 and -5 gives 0.
    sender_->setVolume(150.0);
    EXPECT_DOUBLE_EQ(sender_->getVolume(), 100.0);
    sender_->setVolume(-5.0);
    EXPECT_DOUBLE_EQ(sender_->getVolume(), 0.0);
    sender_->setVolume(40.0);
    // The two ends must come back exactly; a value in between is allowed a rounding error on its
    // way through the filter.
    EXPECT_NEAR(sender_->getVolume(), 40.0, 1e-4);
    sender_->setHighPass(2);
    EXPECT_EQ(sender_->getHighPass(), 2);
}

}  // namespace
}  // namespace nox::test
