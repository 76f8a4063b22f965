// The receiver graph on real sessions on 127.0.0.1, fed by an outside RTP peer,
// its channel to the gateway emulator; renderer 1 plays into ALSA file devices.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "AlsaFileDevice.h"
#include "AudioSignals.h"
#include "GstTestSupport.h"
#include "ReceiverRig.h"
#include "nox/AudioDevices.h"

namespace nox::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr int kOutputRate = 48000;
constexpr int kInputRate = 8000;
constexpr int kTonePackets = 50;  // one second

// ALSA reads its configuration once per process: the file devices come first.
class FileDevicesEnvironment : public testing::Environment {
public:
    void SetUp() override {
        devices = std::make_unique<AlsaFileDevices>("nox-receiver");
        initGstreamer();
    }
    void TearDown() override { devices.reset(); }
    static inline std::unique_ptr<AlsaFileDevices> devices;
};
// The initializer registers the environment before main runs, which is the variable's whole
// purpose. GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new FileDevicesEnvironment);

// Points the library's audio devices at the test's own and restores them after.
class ReceiverTest : public testing::Test {
protected:
    // Neither default needs a sound card. The fakesink throws its samples away but, with
    // sync=true, still waits for the clock, so a graph runs in real time; "null" is ALSA's
    // discarding device. The full set of old devices is kept first, because setAudioDevices
    // replaces them for later tests too.
    void SetUp() override {
        saved_ = audioDevices();
        AudioDevices devices = saved_;
        devices.sinkDescription = "fakesink sync=true";
        devices.renderDevice = "null";
        setAudioDevices(devices);
    }
    void TearDown() override { setAudioDevices(saved_); }

    static milliseconds since(Clock::time_point began) {
        return std::chrono::duration_cast<milliseconds>(Clock::now() - began);
    }

private:
    AudioDevices saved_;
};

// ---- Building -----------------------------------------------------------------

struct BuildRow {
    // One request and its expected outcome. The two element names are null in rows that must not
    // build, so they may be read just when built is true.
    const char* label;
    int payload;
    AudioRenderer renderer;
    bool built;
    const char* decoder;   // its name in the graph
    const char* rendered;  // the renderer's name in the graph
    AudioRenderer choice;  // after the build
};
// GoogleTest finds this by argument lookup and prints the label in failure messages instead of the
// raw bytes of the row.
void PrintTo(const BuildRow& row, std::ostream* out) { *out << row.label; }

class ReceiverBuild : public ReceiverTest, public testing::WithParamInterface<BuildRow> {};

TEST_P(ReceiverBuild, PayloadAndRendererGiveTheGraph) {
    const BuildRow& row = GetParam();
    // The cast passes codes without an enum name, such as 0 and 4, on to the receiver, as a
    // gateway could send them.
    ReceiverRig rig(static_cast<VoIPDataType::DataType>(row.payload));
    auto receiver = rig.makeReceiver(row.renderer);
    EXPECT_EQ(receiver->init(), row.built);
    EXPECT_EQ(receiver->isInitialized(), row.built);
    EXPECT_EQ(receiver->getRendererChoice(), row.choice);
    // A refused build has no elements to look up, and its row holds null names.
    if (!row.built) return;
    for (const char* name : {"Source", row.decoder, "Nox HighPass", "Nox Resampler", row.rendered}) {
        EXPECT_TRUE(receiver->hasElement(name)) << name;
    }
    EXPECT_FLOAT_EQ(receiver->property<float>("Nox HighPass", "gain"), 1.0f);
    EXPECT_EQ(receiver->getHighPass(), 0);
    EXPECT_EQ(receiver->getGraphState(), VoIPController::kGraphStopped);
}

constexpr auto S = AudioRenderer::System;
constexpr auto D = AudioRenderer::DxSound;
constexpr auto R = AudioRenderer::ReClock;
// Six payload codes with three renderers each give 18 rows. Codes 1 to 3 build, and a ReClock
// request then ends with the same renderer element as DxSound and reads back as DxSound. Codes -1,
// 0 and 4 are refused, and the choice stays as requested, so ReClock is still ReClock there.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiverBuild,
    testing::Values(BuildRow{"AlawSystem", 1, S, true, "Nox Alaw Decoder", "AudioRender", S},
                    BuildRow{"AlawDxSound", 1, D, true, "Nox Alaw Decoder", "NOXDxSoundRender", D},
                    BuildRow{"AlawReClock", 1, R, true, "Nox Alaw Decoder", "NOXDxSoundRender", D},
                    BuildRow{"GsmSystem", 2, S, true, "Nox Gsm Decoder", "AudioRender", S},
                    BuildRow{"GsmDxSound", 2, D, true, "Nox Gsm Decoder", "NOXDxSoundRender", D},
                    BuildRow{"GsmReClock", 2, R, true, "Nox Gsm Decoder", "NOXDxSoundRender", D},
                    BuildRow{"SpeexSystem", 3, S, true, "Nox Speex Decoder", "AudioRender", S},
                    BuildRow{"SpeexDxSound", 3, D, true, "Nox Speex Decoder", "NOXDxSoundRender", D},
                    BuildRow{"SpeexReClock", 3, R, true, "Nox Speex Decoder", "NOXDxSoundRender", D},
                    BuildRow{"UndefinedSystem", -1, S, false, nullptr, nullptr, S},
                    BuildRow{"UndefinedDxSound", -1, D, false, nullptr, nullptr, D},
                    BuildRow{"UndefinedReClock", -1, R, false, nullptr, nullptr, R},
                    BuildRow{"Code0System", 0, S, false, nullptr, nullptr, S},
                    BuildRow{"Code0DxSound", 0, D, false, nullptr, nullptr, D},
                    BuildRow{"Code0ReClock", 0, R, false, nullptr, nullptr, R},
                    BuildRow{"Code4System", 4, S, false, nullptr, nullptr, S},
                    BuildRow{"Code4DxSound", 4, D, false, nullptr, nullptr, D},
                    BuildRow{"Code4ReClock", 4, R, false, nullptr, nullptr, R}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ReceiverTest, InitNeedsChannelAndSessionAndBuildsOnce) {
    ReceiverRig rig(VoIPDataType::Alaw);
    // Either flag turned off is enough to make init fail, so each is tried alone.
    EXPECT_FALSE(rig.makeReceiver(D, false, true)->init());
    EXPECT_FALSE(rig.makeReceiver(D, true, false)->init());
    auto receiver = rig.makeReceiver(D);
    ASSERT_TRUE(receiver->init());
    // A second init reports false but leaves the built graph in place. A false result therefore
    // does not by itself mean that there is no graph; isInitialized tells the two cases apart.
    EXPECT_FALSE(receiver->init());
    EXPECT_TRUE(receiver->isInitialized());
}

TEST_F(ReceiverTest, ReceiverKeepsTheGatewayOfItsChannel) {
    ReceiverRig rig(VoIPDataType::Alaw);
    auto receiver = rig.makeReceiver(D);
    const in_addr address = rig.channel()->getIP();
    EXPECT_TRUE(receiver->isEqual("dispatcher", ntohl(address.s_addr), rig.channel()->getPort()));
    EXPECT_FALSE(receiver->isEqual("dispatcher", ntohl(address.s_addr), rig.channel()->getPort() + 1));
    EXPECT_EQ(receiver->getPrebufferTarget(), milliseconds(200));
    EXPECT_NE(VoIPReceiver::IsNewestThanXPPlatform(), 0);
}

// ---- Audio setters --------------------------------------------------------------

TEST_F(ReceiverTest, VolumeIsClampedToItsRangeAndDrivesTheGain) {
    ReceiverRig rig(VoIPDataType::Alaw);
    auto receiver = rig.makeReceiver(D);
    EXPECT_EQ(receiver->getVolume(), 0.0);  // no graph yet
    EXPECT_EQ(receiver->getHighPass(), 0);
    receiver->setVolume(50.0);              // ignored without a graph
    ASSERT_TRUE(receiver->init());

    struct Case {
        double volume;
        float gain;
    };
    // Volume is a linear percentage: 25 gives a gain of 0.25, while 150 and -5 are held at 1.0 and
    // 0.0.
    for (const Case c : {Case{150.0, 1.0f}, Case{-5.0, 0.0f}, Case{25.0, 0.25f}, Case{100.0, 1.0f}}) {
        receiver->setVolume(c.volume);
        EXPECT_FLOAT_EQ(receiver->property<float>("Nox HighPass", "gain"), c.gain) << c.volume;
        // The volume reads back as the clamped gain times MaxVolume, so 150 is not remembered. The
        // gains used here are exact in binary, so the comparison meets no rounding.
        EXPECT_DOUBLE_EQ(receiver->getVolume(), c.gain * VoIPReceiver::MaxVolume) << c.volume;
    }
    receiver->setHighPass(2);
    EXPECT_EQ(receiver->getHighPass(), 2);
    receiver->setAutomaticGainControl(1, 3.5f);
    EXPECT_EQ(receiver->property<int>("Nox HighPass", "agc"), 1);
    EXPECT_FLOAT_EQ(receiver->property<float>("Nox HighPass", "agc-max-gain"), 3.5f);
    receiver->setMute(1);
    EXPECT_EQ(receiver->property<int>("Nox HighPass", "mute"), 1);
    receiver->setVoIpFlush(1);
    EXPECT_EQ(receiver->property<int>("Source", "flush"), 1);
    receiver->setVoIpFlush(0);
    EXPECT_EQ(receiver->property<int>("Source", "flush"), 0);
    receiver->setControlEvent(1);
    EXPECT_TRUE(receiver->controlEvent().isSet());
    receiver->setControlEvent(0);
    EXPECT_FALSE(receiver->controlEvent().isSet());
}

// ---- What reaches the sound device ---------------------------------------------

// Plays `packets`, paced at 20 ms, through a receiver on the system's own
// renderer into a file; what reached the device.
std::vector<std::int16_t> playToSoundDevice(VoIPDataType::DataType type, const std::vector<Bytes>& packets,
                                            const std::function<void(VoIPReceiver&)>& configure, const char* name) {
    const fs::path file = FileDevicesEnvironment::devices->dir() / (std::string(name) + ".raw");
    // Removing an old file first means that the open check further down fails if the device was
    // never written in this run.
    fs::remove(file);
    AudioDevices devices = audioDevices();
    // The device must be in place before the receiver is made. TearDown of the fixture restores
    // the old one, so this helper does not.
    devices.renderDevice = AlsaFileDevices::device(file);
    setAudioDevices(devices);
    {
        // The rig and the receiver live in this inner block, so both are gone before the file is
        // read back.
        ReceiverRig rig(type);
        auto receiver = rig.makeReceiver(D);
        EXPECT_TRUE(receiver->init());
        // Settings come after init because the setters need a graph to act on; a volume set
        // earlier would be ignored.
        configure(*receiver);
        // The packets must already be flowing when start is called, since start waits for
        // pre-buffered audio. Sending them after it would add the longest wait of 1200 ms to each
        // run.
        std::jthread gateway([&](std::stop_token stop) {
            // Each deadline is counted from the one before and not from the moment of waking, so
            // late wake-ups do not add up: 50 packets still take one second.
            auto next = Clock::now();
            for (const Bytes& packet : packets) {
                if (stop.stop_requested()) return;
                rig.send(packet);
                next += milliseconds(20);
                std::this_thread::sleep_until(next);
            }
        });
        EXPECT_TRUE(receiver->start());
        gateway.join();
        // An empty session queue means that the graph has taken the last packet, not that it was
        // heard, which is why a further pause follows before the stop.
        EXPECT_TRUE(waitFor([&] { return rig.session().getPacketsCount() == 0; }));
        std::this_thread::sleep_for(milliseconds(400));  // the ring reaches the device
        EXPECT_TRUE(receiver->stop());
    }
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromS16LE(played);
}

// The part of the output where the tone has settled: from 0.3 s, 0.5 s long.
std::span<const std::int16_t> settled(const std::vector<std::int16_t>& out) {
    // The slice ends at 0.8 s, so 14400 skipped plus 24000 kept samples need 38400. Shorter output
    // gives an empty span, which callers must check before measuring. The span points into the
    // caller's vector and must not outlive it.
    if (out.size() < static_cast<std::size_t>(kOutputRate * 8 / 10)) return {};
    return std::span(out).subspan(kOutputRate * 3 / 10, kOutputRate / 2);
}

struct PayloadRow {
    const char* label;
    VoIPDataType::DataType type;
    // Least accepted ratio of the tone's amplitude to the total rms times the square root of 2. A
    // pure sine gives 1.0; noise raises the rms alone and pulls the ratio down.
    double minToneShare;
};
void PrintTo(const PayloadRow& row, std::ostream* out) { *out << row.label; }

class ReceiverPlays : public ReceiverTest, public testing::WithParamInterface<PayloadRow> {};

TEST_P(ReceiverPlays, ToneOfEachPayloadLeavesTheSoundRendererAt48Kilohertz) {
    const auto tone = cosine(1000.0, kInputRate, 8000.0, kInputRate * kTonePackets / 50);
    const auto packets = encodePackets(GetParam().type, tone);
    ASSERT_EQ(packets.size(), std::size_t{kTonePackets});
    const auto out = playToSoundDevice(GetParam().type, packets, [](VoIPReceiver&) {}, GetParam().label);
    const auto middle = settled(out);
    ASSERT_FALSE(middle.empty()) << out.size() << " samples";
    // Most of what is heard is the tone (a low-rate codec adds its own noise).
    const double toneShare = toneAmplitude(middle, 1000.0, kOutputRate) / (rms(middle) * std::sqrt(2.0));
    EXPECT_GT(toneShare, GetParam().minToneShare);
    // The ratio says nothing about loudness, so the level is checked too. A tone of amplitude 8000
    // has an rms of about 5657, which leaves roughly 7 dB for losses on the way.
    EXPECT_GT(rms(middle), 2500.0);
}

INSTANTIATE_TEST_SUITE_P(Payloads, ReceiverPlays,
                         testing::Values(PayloadRow{"Alaw", VoIPDataType::Alaw, 0.95},
                                         PayloadRow{"Gsm", VoIPDataType::Gsm, 0.9},
                                         PayloadRow{"Speex", VoIPDataType::Speex, 0.9}),
                         [](const auto& info) { return std::string(info.param.label); });

// 1 kHz and 100 Hz at equal levels, A-law.
std::vector<Bytes> twoTones() {
    auto mixed = cosine(1000.0, kInputRate, 6000.0, kInputRate);
    const auto low = cosine(100.0, kInputRate, 6000.0, kInputRate);
    // Two peaks of 6000 add up to at most 12000, well within 16 bits, so the sum cannot wrap.
    for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<std::int16_t>(mixed[i] + low[i]);
    return encodePackets(VoIPDataType::Alaw, mixed);
}

// Both runs play the same packets and differ just in the filter setting, so a drop at 100 Hz comes
// from the filter and not from the codec or the resampler.
TEST_F(ReceiverTest, HighPassRemovesTheLowToneTheGatewayMixedIn) {
    const auto packets = twoTones();
    const auto plain = playToSoundDevice(VoIPDataType::Alaw, packets, [](VoIPReceiver&) {}, "plain");
    const auto filtered =
        playToSoundDevice(VoIPDataType::Alaw, packets, [](VoIPReceiver& r) { r.setHighPass(2); }, "highpass");
    ASSERT_FALSE(settled(plain).empty());
    ASSERT_FALSE(settled(filtered).empty());
    // The half second measured holds 50 whole cycles of 100 Hz and 500 of 1 kHz, so the two tones
    // are orthogonal over it and can be measured separately.
    const double lowBefore = toneAmplitude(settled(plain), 100.0, kOutputRate);
    const double lowAfter = toneAmplitude(settled(filtered), 100.0, kOutputRate);
    const double highAfter = toneAmplitude(settled(filtered), 1000.0, kOutputRate);
    EXPECT_GT(lowBefore, 3000.0);
    EXPECT_LT(lowAfter, lowBefore / 30.0);  // beyond 30 dB down
    // The filter must spare the wanted tone: at least 4000 of its 6000 has to remain, a loss of
    // about 3.5 dB.
    EXPECT_GT(highAfter, 4000.0);
}

TEST_F(ReceiverTest, MuteSilencesAndVolumeScales) {
    const auto tone = encodePackets(VoIPDataType::Alaw, cosine(1000.0, kInputRate, 8000.0, kInputRate));
    const auto full = playToSoundDevice(VoIPDataType::Alaw, tone, [](VoIPReceiver&) {}, "full");
    const auto half =
        playToSoundDevice(VoIPDataType::Alaw, tone, [](VoIPReceiver& r) { r.setVolume(50.0); }, "half");
    const auto muted = playToSoundDevice(VoIPDataType::Alaw, tone, [](VoIPReceiver& r) { r.setMute(1); }, "muted");
    ASSERT_FALSE(settled(full).empty());
    ASSERT_FALSE(settled(half).empty());
    // Muted output must still be long enough to measure: mute sends silence to the device and does
    // not stop the stream.
    ASSERT_FALSE(settled(muted).empty());
    // Half the gain is 20 * log10(0.5), or -6.02 dB.
    EXPECT_NEAR(gainDb(settled(full), settled(half)), -6.02, 0.5);
    EXPECT_LT(rms(settled(muted)), 1.0);
}

// ---- Start, pause and stop -----------------------------------------------------

TEST_F(ReceiverTest, StartRunsAtOnceWhenThePreBufferIsQueued) {
    ReceiverRig rig(VoIPDataType::Alaw);
    auto receiver = rig.makeReceiver(S);
    ASSERT_TRUE(receiver->init());
    // 0xD5 is the A-law code for silence, and 160 such bytes are one packet of 20 ms.
    ASSERT_TRUE(rig.sendQueued(std::vector<Bytes>(6, Bytes(160, 0xD5))));  // 6 x 20 = 120 ms
    const auto began = Clock::now();
    ASSERT_TRUE(receiver->start());
    EXPECT_LT(since(began), milliseconds(300));
    EXPECT_EQ(receiver->getGraphState(), VoIPController::kGraphRunning);
    EXPECT_LT(receiver->getMeasuredStartDelay(), milliseconds(300));
    EXPECT_EQ(receiver->property<int>("Source", "flush"), 0);
}

TEST_F(ReceiverTest, StartWithoutPacketsRunsAfterTheLongestPreBuffering) {
    ReceiverRig rig(VoIPDataType::Alaw);
    auto receiver = rig.makeReceiver(D);
    ASSERT_TRUE(receiver->init());
    const auto began = Clock::now();
    ASSERT_TRUE(receiver->start());
    // With nothing queued, start waits the full 1200 ms and then runs anyway. The bounds leave 50
    // ms below that for timer error and 1300 ms above it for a busy machine.
    EXPECT_GE(since(began), milliseconds(1150));
    EXPECT_LT(since(began), milliseconds(2500));
    EXPECT_EQ(receiver->getMeasuredStartDelay(), VoIPReceiver::kPrebufferLimit);  // capped
    EXPECT_EQ(receiver->getGraphState(), VoIPController::kGraphRunning);
}

TEST_F(ReceiverTest, StartWithTheControlEventSetFailsAtOnceWithoutRunning) {
    ReceiverRig rig(VoIPDataType::Alaw);
    auto receiver = rig.makeReceiver(D);
    ASSERT_TRUE(receiver->init());
    // The event is set on a built graph, so the event alone can be the reason for the failed
    // start. The pre-buffer wait must be skipped as well, or the 100 ms bound would be missed.
    receiver->setControlEvent(1);
    const auto began = Clock::now();
    EXPECT_FALSE(receiver->start());
    EXPECT_LT(since(began), milliseconds(100));
    EXPECT_EQ(receiver->getGraphState(), VoIPController::kGraphStopped);
}

TEST_F(ReceiverTest, StartOnARunningGraphLeavesTheFlushFlag) {
    ReceiverRig rig(VoIPDataType::Alaw);
    auto receiver = rig.makeReceiver(S);
    ASSERT_TRUE(receiver->init());
    ASSERT_TRUE(rig.sendQueued(std::vector<Bytes>(6, Bytes(160, 0xD5))));
    ASSERT_TRUE(receiver->start());
    // The flag serves as a probe: a start from the stopped state clears it, so finding it still
    // set shows that the second start left the running graph alone.
    receiver->setVoIpFlush(1);
    EXPECT_TRUE(receiver->start());
    EXPECT_EQ(receiver->property<int>("Source", "flush"), 1);
}

TEST_F(ReceiverTest, StartAndStopOfAGraphNotBuiltFail) {
    ReceiverRig rig(VoIPDataType::Alaw);
    for (AudioRenderer renderer : {S, D, R}) {
        auto receiver = rig.makeReceiver(renderer);
        EXPECT_FALSE(receiver->start());
        // A failed start without a graph leaves the state unknown, unlike a start refused by the
        // control event, which leaves a built graph stopped.
        EXPECT_EQ(receiver->getGraphState(), VoIPController::kGraphStateUnknown);
        EXPECT_FALSE(receiver->pause());
        EXPECT_FALSE(receiver->stop());
        EXPECT_EQ(receiver->getMeasuredStartDelay(), milliseconds(0));
    }
}

TEST_F(ReceiverTest, PauseStopsAndLeavesTheSourceFlushing) {
    for (AudioRenderer renderer : {S, D, R}) {
        // A fresh rig for each renderer keeps packets left over from the previous round out of the
        // queue.
        ReceiverRig rig(VoIPDataType::Alaw);
        auto receiver = rig.makeReceiver(renderer);
        ASSERT_TRUE(receiver->init());
        ASSERT_TRUE(rig.sendQueued(std::vector<Bytes>(10, Bytes(160, 0xD5))));
        ASSERT_TRUE(receiver->start());
        EXPECT_TRUE(receiver->pause());
        EXPECT_EQ(receiver->getGraphState(), VoIPController::kGraphStopped);
        EXPECT_EQ(receiver->property<int>("Source", "flush"), 1);
        EXPECT_TRUE(receiver->pause());  // stopped already
        ASSERT_TRUE(receiver->start());  // start clears the flush flag again
        EXPECT_EQ(receiver->property<int>("Source", "flush"), 0);
    }
}

TEST_F(ReceiverTest, StopWaitsAtMostTheStartDelayAndLessOnceTheEventIsSet) {
    ReceiverRig rig(VoIPDataType::Alaw);
    auto receiver = rig.makeReceiver(D);
    ASSERT_TRUE(receiver->init());
    // The delay measured by this start becomes the limit for the wait in the stop that follows, so
    // an empty queue gives the longest stop to test.
    ASSERT_TRUE(receiver->start());  // no packets: 1200 ms
    auto began = Clock::now();
    ASSERT_TRUE(receiver->stop());
    EXPECT_GE(since(began), milliseconds(1150));
    EXPECT_LT(since(began), milliseconds(2000));

    // This start would fail if the control event were still set, so it also needs the first stop
    // to have left the event clear. With no packets it measures 1200 ms again.
    ASSERT_TRUE(receiver->start());
    // Declared after the receiver, so it is joined before the receiver is destroyed, even when an
    // assertion returns early.
    std::jthread arbiter([&] {
        std::this_thread::sleep_for(milliseconds(100));
        receiver->setControlEvent(1);
    });
    began = Clock::now();
    ASSERT_TRUE(receiver->stop());
    // The event comes after about 100 ms, and 90 allows for the thread having started before the
    // clock was read. The upper bound lies well under 1200 ms, so a stop that ignored the event
    // would fail here.
    EXPECT_GE(since(began), milliseconds(90));
    EXPECT_LT(since(began), milliseconds(700));
    EXPECT_FALSE(receiver->controlEvent().isSet());  // reset by the stop
}

}  // namespace
}  // namespace nox::test
