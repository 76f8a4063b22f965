// The receiver's chain as real pipelines: coded 8 kHz audio through a decoder,
// the high-pass filter and the resampler to 48 kHz, from an appsrc and from
// the network source fed by GStreamer's own RTP sender.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "AlsaFileDevice.h"
#include "AudioSignals.h"
#include "GstTestSupport.h"
#include "MediaTypes.h"
#include "RtpTestPeer.h"
#include "TestPipeline.h"
#include "nox/RtpVoIPSession.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using nox::VoIPDataType;
using nox::test::TestPipeline;

constexpr int kPackets = 50;  // one second of 20 ms packets
constexpr double kToneHz = 1000.0;
constexpr int kOutputRate = 48000;

// One codec's route through both tests: GStreamer encodes and packs the tone, and the decoder
// under test unpacks it. The tolerance is in hertz around kToneHz.
struct Codec {
    const char* name;
    VoIPDataType::DataType type;
    const char* encoder;   // GStreamer's own
    const char* payloader;
    const char* caps;
    const char* decoder;   // ours
    double frequencyTolerance;
};

// GoogleTest finds this by argument type and prints the name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const Codec& codec, std::ostream* out) { *out << codec.name; }

const Codec kAlaw{"alaw", VoIPDataType::Alaw, "alawenc", "rtppcmapay", nox::media::kAlawTemplateCaps,
                  "noxalawdecoder", 2.0};
// GSM models speech rather than keeping the waveform, so its tone may stray further than that of
// A-law.
const Codec kGsm{"gsm", VoIPDataType::Gsm, "gsmenc", "rtpgsmpay", nox::media::kGsmTemplateCaps, "noxdxgsmdec", 5.0};

// 160 samples at 8000 Hz make each buffer one 20 ms packet. The frequency is written out in the
// text and has to stay equal to kToneHz.
std::string tone() {
    return "audiotestsrc num-buffers=" + std::to_string(kPackets) +
           " samplesperbuffer=160 wave=sine freq=1000 volume=0.5 ! "
           "audio/x-raw,format=S16LE,rate=8000,channels=1";
}

// The tone in the middle of what came out, at 48 kHz.
void expectTone(const std::vector<std::int16_t>& out, double tolerance) {
    // At least 43200 samples, so up to a tenth of the second may be missing. This also keeps the
    // span below in range, as it ends at sample 38400.
    ASSERT_GE(out.size(), static_cast<std::size_t>(kOutputRate * 9 / 10));
    // Skips the first 0.2 s and takes 0.6 s, leaving out the filter's settling and the end of the
    // stream.
    const auto middle = std::span(out).subspan(kOutputRate / 5, kOutputRate * 3 / 5);
    EXPECT_NEAR(nox::test::toneFrequency(middle, kOutputRate), kToneHz, tolerance);
    // A sine at volume 0.5 has an RMS of about 11600. The lower limit leaves room for codec and
    // filter losses but rejects a tone that is right in pitch and almost silent.
    EXPECT_GT(nox::test::rms(middle), 3000.0);
}

class ReceiverChain : public testing::TestWithParam<Codec> {
protected:
    // Runs once for both codecs, so they share one device folder and each test has to use a file
    // name of its own.
    static void SetUpTestSuite() {
        devices_ = new nox::test::AlsaFileDevices("nox-chain");
        nox::test::initGstreamer();
    }
    static void TearDownTestSuite() {
        delete devices_;
        devices_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so a missing plugin is reported
        // by name rather than as a broken pipeline.
        for (const char* element : {GetParam().encoder, GetParam().payloader, GetParam().decoder, "noxhighpass",
                                    "noxresampler", "noxvoipsrc", "noxdxsounddst", "udpsink"}) {
            ASSERT_TRUE(nox::test::hasElement(element)) << element;
        }
    }

    static nox::test::AlsaFileDevices* devices_;
};

nox::test::AlsaFileDevices* ReceiverChain::devices_ = nullptr;

// Encodes the whole tone first and then feeds the collected packets to the chain, so only the
// second pipeline contains the elements under test.
TEST_P(ReceiverChain, FromAnAppsrcGivesTheToneAt48Kilohertz) {
    // The coded packets, as GStreamer's own encoder makes them.
    TestPipeline encode(tone() + " ! " + GetParam().encoder + " ! appsink name=sink sync=false");
    ASSERT_TRUE(encode.setState(GST_STATE_PLAYING));
    std::vector<Bytes> packets;
    while (auto packet = encode.pull(GST_SECOND)) packets.push_back(packet->bytes);
    // Allows the encoder to come out one packet short of the 50.
    ASSERT_GE(packets.size(), std::size_t{kPackets - 1});

    // The caps on the appsink are what make the resampler produce 48 kHz.
    TestPipeline chain(std::string("appsrc name=src format=time caps=\"") + GetParam().caps + "\" ! " +
                       GetParam().decoder + " ! noxhighpass ! noxresampler ! appsink name=sink sync=false caps=\"" +
                       nox::media::kPcm48000TemplateCaps + "\"");
    ASSERT_TRUE(chain.setState(GST_STATE_PLAYING));
    // Packet i starts at i * 20 ms, so packet 3 is stamped 60 ms and the stream has no gaps.
    for (std::size_t i = 0; i < packets.size(); ++i)
        ASSERT_EQ(chain.push(packets[i], i * 20 * GST_MSECOND, 20 * GST_MSECOND), GST_FLOW_OK);
    // Without the end of stream the pull loop below could not tell a finished chain from a slow
    // one.
    chain.endOfStream();
    Bytes out;
    while (auto buffer = chain.pull()) out.insert(out.end(), buffer->bytes.begin(), buffer->bytes.end());
    expectTone(nox::test::fromS16LE(out), GetParam().frequencyTolerance);
}

// Works in two steps: the session first collects the whole second from the network, and only then
// does the receiver pipeline start to drain it. Playback therefore does not depend on how fast the
// sender ran.
TEST_P(ReceiverChain, FromTheNetworkSourcePlaysTheToneOnTheSoundDevice) {
    // Port 0 lets the system choose a free port; the sender reads it back through getLocalPort().
    nox::RtpVoIPSession session(nox::test::ipv4("127.0.0.1"), 0);
    session.setDataType(VoIPDataType(GetParam().type));
    session.startRunning();
    ASSERT_TRUE(session.isRunning());
    nox::test::UdpPeer gatewayReturn;  // its address is the one packets are taken from
    ASSERT_TRUE(session.addDestination(nox::test::ipv4("127.0.0.1"), gatewayReturn.port()));

    // One 20 ms packet per RTP packet, as the gateway sends them.
    TestPipeline sender(tone() + " ! " + GetParam().encoder + " ! " + GetParam().payloader +
                        " pt=127 min-ptime=20000000 max-ptime=20000000 ! udpsink host=127.0.0.1 port=" +
                        std::to_string(session.getLocalPort()) + " sync=false");
    ASSERT_TRUE(sender.setState(GST_STATE_PLAYING));
    ASSERT_EQ(sender.waitForEnd(), GST_MESSAGE_EOS);
    // The end of the sender's stream only means that the packets were sent, so the test waits
    // until the session holds all 50 of them.
    ASSERT_TRUE(nox::test::waitFor([&] { return session.getPacketsCount() == kPackets; }))
        << session.getPacketsCount() << " packets";

    const fs::path file = devices_->dir() / (std::string(GetParam().name) + ".raw");
    TestPipeline receiver(std::string("noxvoipsrc name=voip ! ") + GetParam().decoder +
                          " ! noxhighpass ! noxresampler ! noxdxsounddst name=out");
    ASSERT_TRUE(receiver.isValid());
    // The device and the session are set before the pipeline leaves its initial state, so the
    // source has packets to take as soon as it starts.
    g_object_set(receiver.element("out"), "device", nox::test::AlsaFileDevices::device(file).c_str(), nullptr);
    g_object_set(receiver.element("voip"), "session", &session, nullptr);
    ASSERT_TRUE(receiver.setState(GST_STATE_PLAYING));
    // A count of zero means that the source has taken the last packet, not that it has been
    // played.
    ASSERT_TRUE(nox::test::waitFor([&] { return session.getPacketsCount() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the last packets reach the device
    // Stops the streaming threads before the session is detached and the file is read.
    ASSERT_TRUE(receiver.setState(GST_STATE_NULL));
    g_object_set(receiver.element("voip"), "session", nullptr, nullptr);

    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    expectTone(nox::test::fromS16LE(played), GetParam().frequencyTolerance);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReceiverChain, testing::Values(kAlaw, kGsm),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
