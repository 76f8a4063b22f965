/*
 * Checks the RTP session against GStreamer's own RTP elements over loopback, once in each
 * direction. A fixed test tone is encoded by GStreamer to serve as the reference. In one test a
 * pipeline sends that tone to the session, and the packages taken out must give the same bytes; in
 * the other the session sends the reference bytes, and a pipeline decodes them back to samples
 * near the original. In both, the receiving end has its port before the sender starts, since UDP
 * does not repeat what was lost.
 */
#include <gio/gio.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "GstTestSupport.h"
#include "RtpTestPeer.h"
#include "nox/RtpVoIPSession.h"

namespace {

using nox::RtpVoIPSession;
using nox::VoIPDataType;
using nox::VoIPPackagePtr;
using nox::test::ipv4;
using nox::test::UdpPeer;

// At 8000 samples a second, 160 samples last 20 ms, so 25 packets make 500 ms: 4000 samples, which
// are 4000 bytes as A-law and 8000 as 16-bit audio.
constexpr int kPackets = 25;  // half a second, well within a source's queue
constexpr int kSamplesPerPacket = 160;
// Limits each single wait for a sample or a message, not a whole pull.
constexpr GstClockTime kPullLimit = 5 * GST_SECOND;

// The same half second of a tone every time it is asked for.
const std::string kTone = "audiotestsrc num-buffers=" + std::to_string(kPackets) +
                          " samplesperbuffer=" + std::to_string(kSamplesPerPacket) +
                          " wave=sine freq=440 volume=0.5 ! audio/x-raw,format=S16LE,rate=8000,channels=1";

// Owns a pipeline built from a launch description and stops it on destruction. Copying is ruled
// out because two owners would release the same element twice.
class Pipeline {
public:
    explicit Pipeline(const std::string& description) {
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        // The error is tested apart from the pointer, because gst_parse_launch can report an error
        // and still return a pipeline. isValid() tells of the pointer alone.
        if (error) {
            ADD_FAILURE() << description << ": " << error->message;
            g_error_free(error);
        }
    }
    ~Pipeline() {
        if (!pipeline_) return;
        // GStreamer requires an element to be in the NULL state before its last reference goes.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    bool isValid() const { return pipeline_ != nullptr; }
    // Returns a new reference, which the caller has to release, or null if no element has that
    // name.
    GstElement* element(const char* name) const { return gst_bin_get_by_name(GST_BIN(pipeline_), name); }
    // A change of state that is still going on counts as success; only an outright failure gives
    // false.
    bool play() { return gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE; }

    // Everything the appsink named "sink" takes, up to end of stream or `limit` bytes.
    std::vector<std::uint8_t> pull(std::size_t limit = SIZE_MAX) {
        GstElement* sink = element("sink");
        std::vector<std::uint8_t> data;
        // The limit is looked at between samples, so the result may run past it by part of a
        // buffer. A pipeline fed by udpsrc has no end of stream of its own and needs the limit to
        // return without waiting out kPullLimit.
        while (data.size() < limit) {
            // Null means end of stream or that the wait ran out; both end the pull with what has
            // come so far.
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kPullLimit);
            if (!sample) break;
            GstMapInfo map;
            // The buffer belongs to the sample, so it is unmapped before the sample is released
            // and is not released itself.
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                data.insert(data.end(), map.data, map.data + map.size);
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
        gst_object_unref(sink);
        return data;
    }

    // Waits for end of stream, or fails on an error.
    void waitForEnd() {
        GstBus* bus = gst_element_get_bus(pipeline_);
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, kPullLimit, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        EXPECT_NE(message, nullptr) << "no end of stream";
        if (message) {
            // The filter lets errors through as well, so that a broken pipeline fails here at once
            // instead of after the full wait.
            EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS);
            gst_message_unref(message);
        }
        gst_object_unref(bus);
    }

private:
    GstElement* pipeline_ = nullptr;
};

// sync=false lets the sink take buffers as fast as they are made, not at the pace of the audio. A
// pipeline that cannot start gives an empty result, which the callers' size checks catch.
std::vector<std::uint8_t> run(const std::string& description) {
    Pipeline pipeline(description + " ! appsink name=sink sync=false");
    if (!pipeline.isValid() || !pipeline.play()) return {};
    return pipeline.pull();
}

// Joins byte pairs with the low byte first, as S16LE has them: 0x34, 0x12 becomes 0x1234. An odd
// byte at the end is left out.
std::vector<std::int16_t> samples(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> result(bytes.size() / 2);
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return result;
}

class GstreamerRtpPeer : public testing::Test {
protected:
    static void SetUpTestSuite() { nox::test::initGstreamer(); }

    void SetUp() override {
        // Names a missing plugin directly, where the pipelines would just fail to parse.
        for (const char* element : {"audiotestsrc", "alawenc", "alawdec", "rtppcmapay", "rtppcmadepay",
                                    "udpsrc", "udpsink", "appsink"}) {
            ASSERT_TRUE(nox::test::hasElement(element)) << element;
        }
        // The payload type has to be set before the start; a session without one does not run.
        session.setDataType(VoIPDataType(VoIPDataType::Alaw));
        session.startRunning();
        ASSERT_TRUE(session.isRunning());
    }

    RtpVoIPSession session{ipv4("127.0.0.1"), 0};
};

TEST_F(GstreamerRtpPeer, TheSessionReceivesWhatRtppcmapaySends) {
    const std::vector<std::uint8_t> alaw = run(kTone + " ! alawenc");
    ASSERT_EQ(alaw.size(), std::size_t{kPackets * kSamplesPerPacket});

    UdpPeer gatewayReturn;  // where the session would send; its address is the trusted one
    ASSERT_TRUE(session.addDestination(ipv4("127.0.0.1"), gatewayReturn.port()));
    Pipeline sender(kTone + " ! alawenc ! rtppcmapay pt=127 ! udpsink host=127.0.0.1 port=" +
                    std::to_string(session.getLocalPort()) + " sync=false");
    ASSERT_TRUE(sender.isValid());
    ASSERT_TRUE(sender.play());
    // With sync=false the half second goes out in a burst. All of it has been sent by the time the
    // reading begins, and the session's queue has to hold what arrived.
    sender.waitForEnd();

    std::vector<std::uint8_t> received;
    // The payloader picks its own first sequence number, so -1 stands for "none yet" and the check
    // starts with the second package.
    int lastSequence = -1;
    ASSERT_TRUE(nox::test::waitFor([&] {
        while (VoIPPackagePtr package{session.getData(0)}) {
            EXPECT_GT(package->getDataCount(), 0u);
            if (lastSequence >= 0) {
                // Sequence numbers have 16 bits, so 65535 is followed by 0.
                EXPECT_EQ(package->getSeqNum(), (lastSequence + 1) & 0xffff);
            }
            lastSequence = package->getSeqNum();
            received.insert(received.end(), package->getData(), package->getData() + package->getDataCount());
        }
        return received.size() >= alaw.size();
    })) << received.size()
        << " of " << alaw.size() << " bytes";
    EXPECT_EQ(received, alaw);
}

TEST_F(GstreamerRtpPeer, WhatTheSessionSendsDecodesToTheAudioSent) {
    const std::vector<std::int16_t> tone = samples(run(kTone));
    const std::vector<std::uint8_t> alaw = run(kTone + " ! alawenc");
    ASSERT_EQ(tone.size(), std::size_t{kPackets * kSamplesPerPacket});
    ASSERT_EQ(alaw.size(), tone.size());

    // The receiving socket is bound before anything is sent, so no packet is lost.
    GSocket* socket =
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP, nullptr);
    ASSERT_NE(socket, nullptr);
    GSocketAddress* local = g_inet_socket_address_new_from_string("127.0.0.1", 0);
    // Port 0 lets the system choose a free port, which is then read back from the bound address.
    ASSERT_TRUE(g_socket_bind(socket, local, FALSE, nullptr));
    g_object_unref(local);
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);

    // RTP leaves the meaning of payload type 127 to agreement between the two ends, so the caps
    // have to tell the depayloader that it is A-law at 8000 Hz.
    Pipeline receiver(
        "udpsrc name=src "
        "caps=\"application/x-rtp,media=audio,clock-rate=8000,encoding-name=PCMA,payload=127\""
        " ! rtppcmadepay ! alawdec ! appsink name=sink sync=false");
    ASSERT_TRUE(receiver.isValid());
    GstElement* source = receiver.element("src");
    // udpsrc then reads from this bound socket instead of opening one. The property takes its own
    // reference, so the test can give up its own below.
    g_object_set(source, "socket", socket, nullptr);
    gst_object_unref(source);
    g_object_unref(socket);
    ASSERT_TRUE(receiver.play());

    ASSERT_TRUE(session.addDestination(ipv4("127.0.0.1"), port));
    for (std::size_t offset = 0; offset < alaw.size(); offset += kSamplesPerPacket) {
        session.putData(0, alaw.data() + offset, kSamplesPerPacket);
    }
    const std::vector<std::int16_t> decoded = samples(receiver.pull(tone.size() * 2));
    ASSERT_EQ(decoded.size(), tone.size());
    // A-law does not restore samples exactly. Silence may be off by 16, while a sample of 16000
    // may be off by 16 + 1000 = 1016.
    for (std::size_t i = 0; i < tone.size(); ++i) {
        // A-law keeps about 4 bits of mantissa: the error grows with the level.
        const int tolerance = 16 + std::abs(tone[i]) / 16;
        ASSERT_LE(std::abs(decoded[i] - tone[i]), tolerance) << "sample " << i;
    }
}

}  // namespace
