/*
 * Captures local audio in a GStreamer graph and spreads it through a tee, to which the main branch
 * for the channel and session is added. The chain runs capture, caps filter, resampler, high-pass,
 * tee, and init() must succeed before start(), pause() or stop() can do more than fail. These
 * three act at once on the caller's thread under the graph lock, and the renderers are switched on
 * only once the graph runs. A branch change goes through stop() and then back to the earlier
 * running or paused state.
 */
#include "nox/VoIPSender.h"
#include "nox/MediaElements.h"

#include <arpa/inet.h>
#include <gst/gst.h>

#include "MediaTypes.h"
#include "audio/AudioElements.h"
#include "audio/GraphParts.h"
#include "link/CommandChannel.h"
#include "nox/VoIPSession.h"

namespace nox {

namespace {

// Setting a property the element lacks makes GObject warn, so it is looked up first. The value
// travels as a 64-bit vararg: use this only for 64-bit integer properties.
void setIfPresent(GstElement* element, const char* property, gint64 value) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), property)) {
        g_object_set(element, property, value, nullptr);
    }
}

/// Whether the capture can give `wanted` at all.
bool captureOffers(GstElement* capture, GstCaps* wanted) {
    GstPad* output = gst_element_get_static_pad(capture, "src");
    if (!output) return false;
    GstCaps* offered = gst_pad_query_caps(output, nullptr);
    const bool offers = offered && gst_caps_can_intersect(offered, wanted);
    if (offered) gst_caps_unref(offered);
    gst_object_unref(output);
    return offers;
}

}  // namespace

VoIPSender::VoIPSender(std::string login, std::string password, CommandChannel& channel, VoIPSession& session)
    : VoIPBranchGraph(std::move(login), std::move(password), audio::identityOf(&channel), session.getDataType().getDataType(),
                      1, 0),
      channel_(channel),
      session_(session) {}

VoIPSender::~VoIPSender() {
    try {
        const bool built = isInitialized();
        setBroken();
        controlEvent().set();
        if (built) {
            stopGraph();
            endBranches();
        }
    } catch (...) {
        // Teardown goes on; nothing may leave the destructor.
    }
}

bool VoIPSender::init() {
    ScopedLock lock(graphLock());
    if (isInitialized() || !createGraph("sender")) return false;
    GstElement* capture = audio::makeCaptureSource("Capture");
    if (!capture) return false;
    // 20 ms periods keep the packets the gateway takes; a short buffer keeps the delay low.
    setIfPresent(capture, "latency-time", kCaptureLatencyUs);
    setIfPresent(capture, "buffer-time", kCaptureBufferUs);
    GstCaps* wanted = media::createPcmCaps(kCaptureRate);
    const bool offers = captureOffers(capture, wanted);
    if (!offers || !addElement(capture, nullptr)) {
        // addElement() was not reached, so the capture still floats: sinking and then dropping
        // that one reference frees it.
        if (!offers) gst_object_unref(gst_object_ref_sink(capture));
        gst_caps_unref(wanted);
        return false;
    }
    GstElement* format = addElement(media::CapsFilter.factory, "Capture Format");
    if (format) g_object_set(format, "caps", wanted, nullptr);
    gst_caps_unref(wanted);
    GstElement* resampler = addElement(media::Resampler.factory, "Nox Resampler");
    GstElement* highPass = addElement(media::HighPass.factory, "Nox HighPass");
    setLevelElement(highPass);
    GstElement* tee = addTee();
    if (!format || !resampler || !highPass || !tee ||
        !gst_element_link_many(capture, format, resampler, highPass, tee, nullptr)) {
        return false;
    }
    g_object_set(highPass, "gain", 1.0f, "stages", 0, "agc", TRUE, "agc-max-gain", 10.0f, nullptr);
    setInitialized(true);
    // If the main branch fails the flag is taken back, so start() and pause() refuse the
    // half-built graph.
    if (!addMainBranch(channel_, session_)) {
        setInitialized(false);
        return false;
    }
    controlEvent().reset();
    startWatch();
    return true;
}

bool VoIPSender::start() {
    if (isBroken()) return false;
    ScopedLock lock(graphLock());
    if (!isInitialized()) {
        setGraphState(kGraphStateUnknown);
        return false;
    }
    if (getGraphState() == kGraphRunning) return true;
    if (!runGraph(kRunPolls)) return false;
    controlRenderers(true);
    return true;
}

// The order is the reverse of start(): the renderers go off first, so they are off even if
// pauseGraph() then fails.
bool VoIPSender::pause() {
    if (isBroken()) return false;
    ScopedLock lock(graphLock());
    if (!isInitialized()) {
        setGraphState(kGraphStateUnknown);
        return false;
    }
    if (getGraphState() == kGraphPaused) return true;
    controlRenderers(false);
    return pauseGraph();
}

// Unlike start() and pause(), this does not look at isBroken(), so a broken graph can still give
// up its devices.
bool VoIPSender::stop() {
    ScopedLock lock(graphLock());
    if (!isInitialized()) {
        setGraphState(kGraphStateUnknown);
        return false;
    }
    if (getGraphState() == kGraphStopped) return true;
    // Stopped, the capture lets go of its device: idle links share one microphone.
    if (!releaseGraphDevices()) return false;
    controlRenderers(false);
    return true;
}

bool VoIPSender::haltForBranchChange() { return stop(); }

// start() turns the renderers on again; for a pause the bare pauseGraph() is enough, as stop() has
// already turned them off. With another state the graph stays stopped.
void VoIPSender::resumeAfterBranchChange(std::int32_t state) {
    if (state == kGraphRunning) {
        start();
    } else if (state == kGraphPaused) {
        pauseGraph();
    }
}

}  // namespace nox
