// The receive path's delay: from a packet's arrival at the session to the
// hand-over of its samples to the sound device (the renderer's write, after
// any clock wait), on a steady 20 ms stream after a fresh start.
//
// The outside peer sends silence with a loud packet every seventh one; the
// delay of each loud packet is taken where the network source gives it out and
// where the renderer takes its samples. Each iteration is one fresh start and
// kStreamPackets packets; the counters are over every loud packet of the run,
// beside the terms of the buffering the parts are specified to hold.
#include <benchmark/benchmark.h>

#include "Percentile.h"
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "GstTestSupport.h"
#include "PlatformChoices.h"
#include "ReceiverRig.h"
#include "nox/AudioDevices.h"

namespace {

using nox::VoIPReceiver;
using nox::test::Bytes;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kStreamPackets = 150;  // 3 s
constexpr int kMarkEvery = 7;        // so marks fall on either packet of a sample
constexpr std::size_t kAlawPacket = 160;
constexpr std::uint8_t kAlawSilence = 0xD5;
constexpr std::uint8_t kAlawPlusMax = 0xAA;
constexpr std::uint8_t kAlawMinusMax = 0x2A;
constexpr int kLoud = 16000;
/// The time a packet spends before the network source gives it out, at the 99th
/// percentile, must stay below what it was while the source looked for packets in
/// rounds (82-100 ms).
constexpr double kSourceGoalMs = 82.0;
constexpr double kPacketMs = 20.0;
constexpr double kMarginMs = 5.0;
// A loud run begins after at least this many quiet samples at 48 kHz (5 ms).
constexpr int kQuietBeforeOnset = 240;

// A 500 Hz square wave at full scale: loud, and well inside the resampler's band.
Bytes loudPacket() {
    Bytes packet(kAlawPacket);
    for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = (i / 8) % 2 ? kAlawMinusMax : kAlawPlusMax;
    return packet;
}

// Sent times of the loud packets, and the delays to each place they were seen.
class Marks {
public:
    void sent(Clock::time_point at) {
        std::lock_guard lock(mutex_);
        toSource_.push_back(at);
        toDevice_.push_back(at);
    }
    void atSource(Clock::time_point at) { take(toSource_, sourceMs_, at); }
    void atDevice(Clock::time_point at) { take(toDevice_, deviceMs_, at); }

    std::vector<double> sourceMs() {
        std::lock_guard lock(mutex_);
        return sourceMs_;
    }
    std::vector<double> deviceMs() {
        std::lock_guard lock(mutex_);
        return deviceMs_;
    }
    // A run's first loud packet goes before the graph runs, as the pre-buffer does.
    void clear() {
        std::lock_guard lock(mutex_);
        toSource_.clear();
        toDevice_.clear();
    }

private:
    void take(std::deque<Clock::time_point>& waiting, std::vector<double>& delays, Clock::time_point at) {
        std::lock_guard lock(mutex_);
        if (waiting.empty()) return;
        delays.push_back(Ms(at - waiting.front()).count());
        waiting.pop_front();
    }

    std::mutex mutex_;
    std::deque<Clock::time_point> toSource_, toDevice_;
    std::vector<double> sourceMs_, deviceMs_;
};

// Finds the loud packets in the source's coded output.
GstPadProbeReturn onSourceOutput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const auto now = Clock::now();
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
    // One loud packet at most per sample (marks are seven packets apart).
    for (gsize at = 0; at + kAlawPacket <= map.size; at += kAlawPacket) {
        if (map.data[at] == kAlawPlusMax) {
            static_cast<Marks*>(data)->atSource(now);
            break;
        }
    }
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

// Finds the onsets of loud runs in what the renderer is handed.
struct OnsetFinder {
    Marks* marks;
    int quiet = kQuietBeforeOnset;

    void look(GstBuffer* buffer, Clock::time_point now) {
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
        const auto* samples = reinterpret_cast<const std::int16_t*>(map.data);
        for (gsize i = 0; i < map.size / 2; ++i) {
            if (std::abs(samples[i]) >= kLoud) {
                if (quiet >= kQuietBeforeOnset) marks->atDevice(now);
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        gst_buffer_unmap(buffer, &map);
    }
};

// The platform sink hands over after its clock wait: a clock-synchronised
// fakesink's hand-off comes from its render.
void onHandoff(GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
    static_cast<OnsetFinder*>(data)->look(buffer, Clock::now());
}

// The system's own renderer writes each buffer as it comes, so its pad is the hand-over.
GstPadProbeReturn onRendererInput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    static_cast<OnsetFinder*>(data)->look(GST_PAD_PROBE_INFO_BUFFER(info), Clock::now());
    return GST_PAD_PROBE_OK;
}

GstElement* childOf(nox::test::InspectableReceiver& receiver, const char* name) {
    return gst_bin_get_by_name(GST_BIN(receiver.graph()), name);
}

void BM_ReceivePath(benchmark::State& state, AudioRenderer renderer) {
    nox::test::initGstreamer();
    nox::AudioDevices devices = nox::audioDevices();
    devices.sinkDescription = "fakesink sync=true signal-handoffs=true";
    devices.renderDevice = "null";
    nox::setAudioDevices(devices);

    Marks marks;
    const Bytes loud = loudPacket();
    const Bytes silence(kAlawPacket, kAlawSilence);
    for (auto _ : state) {
        nox::test::ReceiverRig rig(nox::VoIPDataType::Alaw);
        auto receiver = rig.makeReceiver(renderer);
        if (!receiver->init()) {
            state.SkipWithError("the receiver was not built");
            break;
        }
        OnsetFinder finder{&marks};
        GstElement* source = childOf(*receiver, "Source");
        GstPad* sourcePad = gst_element_get_static_pad(source, "src");
        gst_pad_add_probe(sourcePad, GST_PAD_PROBE_TYPE_BUFFER, onSourceOutput, &marks, nullptr);
        gst_object_unref(sourcePad);
        gst_object_unref(source);
        if (renderer == AudioRenderer::System) {
            GstElement* sink = childOf(*receiver, "AudioRender");
            g_signal_connect(sink, "handoff", G_CALLBACK(onHandoff), &finder);
            gst_object_unref(sink);
        } else {
            GstElement* sink = childOf(*receiver, "NOXDxSoundRender");
            GstPad* pad = gst_element_get_static_pad(sink, "sink");
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onRendererInput, &finder, nullptr);
            gst_object_unref(pad);
            gst_object_unref(sink);
        }

        std::jthread gateway([&](std::stop_token stop) {
            auto next = Clock::now();
            for (int i = 0; i < kStreamPackets && !stop.stop_requested(); ++i) {
                const bool marked = i % kMarkEvery == kMarkEvery - 1;
                if (marked) marks.sent(Clock::now());
                rig.send(marked ? loud : silence);
                next += std::chrono::milliseconds(20);
                std::this_thread::sleep_until(next);
            }
        });
        if (!receiver->start()) {
            state.SkipWithError("the receiver did not start");
            break;
        }
        gateway.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last marks reach the device
        receiver->stop();
        receiver.reset();
        marks.clear();
    }

    const double prebuffer = renderer == AudioRenderer::System
                                 ? static_cast<double>(VoIPReceiver::kSystemPrebuffer.count())
                                 : static_cast<double>(nox::platform::kReceiverPrebufferMs);
    const double sourceHold = nox::platform::kPacketsPerSample * kPacketMs;
    // The platform sink holds the graph's latency; the system's own renderer
    // holds its start threshold of chunks (one chunk is one sample).
    const double rendererHold = renderer == AudioRenderer::System
                                    ? static_cast<double>(VoIPReceiver::kGraphLatency.count())
                                    : (nox::platform::kSoundRingChunks + 2) * sourceHold;
    const double budget = prebuffer + sourceHold + rendererHold + kMarginMs;
    const auto device = marks.deviceMs();
    const auto source = marks.sourceMs();
    state.counters["prebuffer_ms"] = prebuffer;
    state.counters["source_hold_ms"] = sourceHold;
    state.counters["renderer_hold_ms"] = rendererHold;
    state.counters["margin_ms"] = kMarginMs;
    state.counters["goal_p99_ms"] = budget;
    state.counters["to_source_p50_ms"] = nox::test::percentile(source, 50);
    state.counters["to_source_p99_ms"] = nox::test::percentile(source, 99);
    state.counters["to_source_goal_p99_ms"] = kSourceGoalMs;
    state.counters["total_p50_ms"] = nox::test::percentile(device, 50);
    state.counters["total_p99_ms"] = nox::test::percentile(device, 99);
    state.counters["marks"] = static_cast<double>(device.size());
    state.counters["meets_goal"] = nox::test::percentile(device, 99) <= budget ? 1 : 0;
}

BENCHMARK_CAPTURE(BM_ReceivePath, PlatformSink, AudioRenderer::System)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReceivePath, SoundRenderer, AudioRenderer::DxSound)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
