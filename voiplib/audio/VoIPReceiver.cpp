/*
 * Plays the audio of a session through a pipeline of network source, payload decoder, high-pass
 * element, resampler and renderer. init builds it once; start then waits until enough packets have
 * gathered before it runs the graph, and stop lets the graph run on for the measured start delay
 * before halting it and flushing the source. The control event cuts both waits short, which
 * matters because they are made with the graph lock held. Volume, filter, gain control and mute
 * are properties of the high-pass element and do nothing until the receiver is ready.
 */
#include "nox/VoIPReceiver.h"
#include "nox/MediaElements.h"

#include <gst/gst.h>

#include <algorithm>
#include <thread>

#include "audio/AudioElements.h"
#include "audio/GatewayIdentityOf.h"
#include "audio/PayloadDecoder.h"
#include "nox/VoIPSession.h"
#include "PlatformChoices.h"

namespace nox {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kSourceName = "Source";
constexpr const char* kHighPassName = "Nox HighPass";
constexpr const char* kResamplerName = "Nox Resampler";
constexpr const char* kSystemRendererName = "AudioRender";
constexpr const char* kSoundRendererName = "NOXDxSoundRender";
constexpr int kPacketMs = 20;

std::int32_t sessionDataType(VoIPSession* session) {
    return session ? session->getDataType().getDataType() : VoIPDataType::Undefined;
}

}  // namespace

VoIPReceiver::VoIPReceiver(std::string login, std::string password, NoxVoIPCommStream* channel,
                           VoIPSession* session, AudioRenderer renderer)
    : VoIPController(std::move(login), std::move(password), channel, session, audio::gatewayIdentityOf(channel),
                     sessionDataType(session)),
      prebufferTarget_(IsNewestThanXPPlatform() ? milliseconds(platform::kReceiverPrebufferMs) : kReClockPrebuffer),
      renderer_(renderer) {}

// The receiver is marked broken so that start refuses, and the event is set before the graph lock
// is asked for, because a pre-buffering start may be holding that lock. stop works on a broken
// receiver and only skips the flush.
VoIPReceiver::~VoIPReceiver() {
    try {
        const bool initialized = isInitialized();
        setBroken();
        controlEvent().set();
        // The source lets go of the session first: the session may go right after us.
        if (source_) {
            ScopedLock lock(graphLock());
            g_object_set(source_, "session", nullptr, nullptr);
        }
        if (!initialized) return;
        stop();
        std::this_thread::sleep_for(kTeardownSettle);
    } catch (...) {
        // The base releases the graph whatever happened here.
    }
}

// A graph left over from a failed build also refuses a second init, so an object gets one attempt.
bool VoIPReceiver::init() {
    ScopedLock lock(graphLock());
    if (!channel() || !session() || graph() || isInitialized()) return false;
    if (!build()) return false;
    setInitialized(true);
    return true;
}

bool VoIPReceiver::build() {
    if (!createGraph("receiver")) return false;
    GstElement* source = addElement(media::NetworkSource.factory, kSourceName);
    GstElement* decoder = audio::makePayloadDecoder(dataType());
    if (!source || !decoder || !addElement(decoder, nullptr)) return false;
    GstElement* resampler = addElement(media::Resampler.factory, kResamplerName);
    if (!resampler) return false;

    // The outside renderer does not exist on this platform: its choice always
    // falls back to the system's own renderer, which runs on the pipeline's clock.
    GstElement* renderer = nullptr;
    if (renderer_.load() == AudioRenderer::System) {
        renderer = audio::makeSystemSink(kSystemRendererName);
    } else {
        // A ReClock choice is rewritten here, so prebufferFor and pause later go by the renderer
        // the graph really has.
        renderer_.store(AudioRenderer::DxSound);
        renderer = audio::makeSoundRenderer(kSoundRendererName);
    }
    // A renderer that could not be made is null, which addElement turns into false.
    if (!addElement(renderer, nullptr)) return false;

    GstElement* highPass = addElement(media::HighPass.factory, kHighPassName);
    if (!highPass) return false;

    // Stored before the links are made, so the destructor can take the session away from the
    // source even when the rest of the build fails.
    source_ = source;
    g_object_set(source, "session", session(), "blocking", FALSE, nullptr);
    if (!gst_element_link_many(source, decoder, highPass, resampler, renderer, nullptr)) return false;
    g_object_set(highPass, "gain", 1.0f, "stages", 0, nullptr);

    // The graph's latency is fixed rather than the sum of what its elements
    // report: the source's room for late packets is already bought by the
    // pre-buffering, so a clock-synchronised sink only adds this much.
    gst_pipeline_set_latency(GST_PIPELINE(graph()), static_cast<GstClockTime>(kGraphLatency.count()) * GST_MSECOND);

    // Set last, so it is only non-null for a graph that was linked completely.
    highPass_ = highPass;
    return true;
}

milliseconds VoIPReceiver::prebufferFor(AudioRenderer renderer) const {
    switch (renderer) {
        case AudioRenderer::System:
            return kSystemPrebuffer;
        case AudioRenderer::DxSound:
            return prebufferTarget_;
        case AudioRenderer::ReClock:
            return kReClockPrebuffer;
    }
    return prebufferTarget_;
}

// Packets count as 20 ms each, so a target of 100 ms is met by 5. When kPrebufferLimit passes
// first, playback starts with what there is; false means only that the control event was set.
bool VoIPReceiver::prebuffer(milliseconds target) {
    for (auto waited = milliseconds(0); waited < kPrebufferLimit; waited += kPrebufferStep) {
        if (milliseconds(session()->getPacketsCount() * kPacketMs) >= target) return true;
        if (controlEvent().waitFor(kPrebufferStep)) return false;
    }
    return true;
}

bool VoIPReceiver::fail() {
    setGraphState(kGraphStateUnknown);
    startDelayMs_.store(0);
    return false;
}

// An interrupted pre-buffering returns false and leaves the graph state as it was, whereas a graph
// that cannot run goes through fail and becomes unknown.
bool VoIPReceiver::start() {
    if (isBroken()) return false;
    ScopedLock lock(graphLock());
    if (!ready()) return fail();
    if (getGraphState() == kGraphRunning) return true;
    // stop leaves the source flushing. That has to end before the wait below, which counts on
    // packets piling up in the session.
    g_object_set(source_, "flush", FALSE, nullptr);
    const auto began = Clock::now();
    if (!prebuffer(prebufferFor(renderer_.load()))) return false;
    if (!runGraph(kRunPolls)) return fail();
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
    // Covers the pre-buffering as well as the change to running, capped at kPrebufferLimit.
    startDelayMs_.store(std::min(took, kPrebufferLimit).count());
    return true;
}

// build never leaves ReClock in place, so for a built graph this is a full stop, including its
// wait and flush.
bool VoIPReceiver::pause() {
    if (isBroken()) return false;
    if (renderer_.load() != AudioRenderer::ReClock) return stop();
    // Only a graph that was never built still names the outside renderer.
    ScopedLock lock(graphLock());
    return fail();
}

bool VoIPReceiver::stop() {
    ScopedLock lock(graphLock());
    if (!isInitialized()) return fail();
    if (getGraphState() == kGraphStopped) return true;
    // The graph runs on for the start delay so that audio already buffered can be heard. An event
    // that ends the wait is cleared, as it would otherwise abort the pre-buffering of the next
    // start.
    if (controlEvent().waitFor(getMeasuredStartDelay())) controlEvent().reset();
    if (!stopGraph()) return fail();
    // Without a session (destruction) there is nothing left to drain.
    if (!isBroken()) g_object_set(source_, "flush", TRUE, nullptr);
    return true;
}

void VoIPReceiver::setControlEvent(int on) {
    if (!ready()) return;
    if (on) {
        controlEvent().set();
    } else {
        controlEvent().reset();
    }
}

// Only a positive value turns flushing on; a negative one turns it off, like 0.
void VoIPReceiver::setVoIpFlush(int flush) {
    if (ready()) g_object_set(source_, "flush", flush > 0, nullptr);
}

double VoIPReceiver::getVolume() const {
    if (!ready()) return MinVolume;
    gfloat gain = 0.0f;
    g_object_get(highPass_, "gain", &gain, nullptr);
    return gain * MaxVolume;
}

// The volume is clamped to the range and stored as a fraction of MaxVolume: half of MaxVolume
// becomes a gain of 0.5, which getVolume multiplies back.
void VoIPReceiver::setVolume(double volume) {
    if (!ready()) return;
    const double clamped = std::clamp(volume, MinVolume, MaxVolume);
    g_object_set(highPass_, "gain", static_cast<gfloat>(clamped / MaxVolume), nullptr);
}

int VoIPReceiver::getHighPass() const {
    if (!ready()) return 0;
    gint stages = 0;
    g_object_get(highPass_, "stages", &stages, nullptr);
    return stages;
}

void VoIPReceiver::setHighPass(int stages) {
    if (ready()) g_object_set(highPass_, "stages", stages, nullptr);
}

void VoIPReceiver::setAutomaticGainControl(int on, float maxGain) {
    if (ready()) g_object_set(highPass_, "agc", on != 0, "agc-max-gain", maxGain, nullptr);
}

void VoIPReceiver::setMute(int mute) {
    if (ready()) g_object_set(highPass_, "mute", mute != 0, nullptr);
}

}  // namespace nox
