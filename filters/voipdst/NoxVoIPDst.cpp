/**
 * SECTION:element-noxvoipdst
 * @title: noxvoipdst
 *
 * "Nox VoIP Destination Filter": ends each renderer branch of the sender and
 * transmitter graphs. Every buffer it receives is one coded packet (A-law,
 * GSM 06.10 or Speex) and is handed at once, on the streaming thread, to the
 * link's RTP session (the "session" property, a borrowed nox::VoIPSession),
 * which sends it to the gateway. The RTP time stamp handed along starts at the
 * session's current time stamp and grows by 20 ms of the session's clock a
 * buffer, also for buffers dropped while no session is attached. The input
 * must be the session's own payload.
 *
 * The session is a pointer, so the library builds the pipeline; from the
 * command line the caps cannot be agreed without one:
 * |[
 * gst-launch-1.0 alsasrc ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! alawenc ! noxvoipdst
 * ]|
 */
#include "NoxVoIPDst.h"

#include <climits>
#include <exception>
#include <mutex>

#include "MediaTypes.h"
#include "PadTemplates.h"
#include "nox/VoIPSession.h"

GST_DEBUG_CATEGORY_STATIC(nox_voip_dst_debug);
#define GST_CAT_DEFAULT nox_voip_dst_debug

namespace {

/// Packets a second: the time stamp grows by the clock rate over this a buffer.
constexpr int kPacketsPerSecond = 50;

enum { PROP_0, PROP_SESSION };

}  // namespace

struct _NoxVoIPDst {
    GstBaseSink parent;
    // Guards the three below: a session is never detached under a send. A mutex of
    // the C++ library, so that a race detector sees the library's detach wait for
    // the send in progress before it deletes the session.
    std::mutex* receiveLock;
    nox::VoIPSession* session;
    guint32 nextTimestamp;
    guint32 timestampStep;
};

G_DEFINE_TYPE(NoxVoIPDst, nox_voip_dst, GST_TYPE_BASE_SINK)
GST_ELEMENT_REGISTER_DEFINE(noxvoipdst, "noxvoipdst", GST_RANK_NONE, NOX_TYPE_VOIP_DST)

namespace {

// With the receive lock: the stamps continue from the session's clock.
void activate(NoxVoIPDst* self) {
    if (!self->session) return;
    self->nextTimestamp = self->session->getCurrentTimestamp();
    const int rate = self->session->getClockRate();
    self->timestampStep = rate > 0 ? static_cast<guint32>(rate / kPacketsPerSecond) : 0;
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    auto* self = NOX_VOIP_DST(object);
    switch (id) {
        case PROP_SESSION:
            self->receiveLock->lock();
            self->session = static_cast<nox::VoIPSession*>(g_value_get_pointer(value));
            activate(self);
            self->receiveLock->unlock();
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    auto* self = NOX_VOIP_DST(object);
    switch (id) {
        case PROP_SESSION:
            self->receiveLock->lock();
            g_value_set_pointer(value, self->session);
            self->receiveLock->unlock();
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void finalize(GObject* object) {
    delete NOX_VOIP_DST(object)->receiveLock;
    NOX_VOIP_DST(object)->receiveLock = nullptr;
    G_OBJECT_CLASS(nox_voip_dst_parent_class)->finalize(object);
}

// The session's payload caps; null without a session or for a code with none.
GstCaps* sessionCaps(NoxVoIPDst* self) {
    self->receiveLock->lock();
    const int type = self->session ? self->session->getDataType().getDataType() : nox::VoIPDataType::Undefined;
    const bool attached = self->session != nullptr;
    self->receiveLock->unlock();
    return attached ? nox::media::createPayloadCaps(type) : nullptr;
}

GstCaps* getCaps(GstBaseSink* sink, GstCaps* filter) {
    GstCaps* caps = sessionCaps(NOX_VOIP_DST(sink));
    if (!caps) caps = gst_pad_get_pad_template_caps(GST_BASE_SINK_PAD(sink));
    return nox::media::filterCaps(caps, filter);
}

gboolean setCaps(GstBaseSink* sink, GstCaps* caps) {
    auto* self = NOX_VOIP_DST(sink);
    GstCaps* expected = sessionCaps(self);
    if (!expected) {
        GST_WARNING_OBJECT(self, "no session with a known payload is attached: %" GST_PTR_FORMAT " refused", caps);
        return FALSE;
    }
    const gboolean ok = gst_caps_is_subset(caps, expected);
    if (!ok) GST_WARNING_OBJECT(self, "%" GST_PTR_FORMAT " is not the session's payload %" GST_PTR_FORMAT, caps, expected);
    gst_caps_unref(expected);
    return ok;
}

gboolean start(GstBaseSink* sink) {
    auto* self = NOX_VOIP_DST(sink);
    self->receiveLock->lock();
    activate(self);
    self->receiveLock->unlock();
    return TRUE;
}

GstFlowReturn render(GstBaseSink* sink, GstBuffer* buffer) {
    auto* self = NOX_VOIP_DST(sink);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Could not read an audio buffer."), (nullptr));
        return GST_FLOW_ERROR;
    }
    if (map.size > static_cast<gsize>(INT_MAX)) {
        gst_buffer_unmap(buffer, &map);
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("An audio buffer is too large to send."), (nullptr));
        return GST_FLOW_ERROR;
    }
    self->receiveLock->lock();
    if (self->session) {
        try {
            self->session->putData(self->nextTimestamp, map.data, static_cast<int>(map.size));
        } catch (const std::exception& error) {
            // One packet lost; the stream goes on.
            GST_WARNING_OBJECT(self, "a packet could not be sent: %s", error.what());
        } catch (...) {
            GST_WARNING_OBJECT(self, "a packet could not be sent");
        }
    }
    self->nextTimestamp += self->timestampStep;
    self->receiveLock->unlock();
    gst_buffer_unmap(buffer, &map);
    return GST_FLOW_OK;
}

}  // namespace

static void nox_voip_dst_class_init(NoxVoIPDstClass* klass) {
    GST_DEBUG_CATEGORY_INIT(nox_voip_dst_debug, "noxvoipdst", 0, "Nox VoIP Destination Filter");
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;
    g_object_class_install_property(
        objectClass, PROP_SESSION,
        g_param_spec_pointer("session", "Session",
                             "The link's RTP session (nox::VoIPSession*), borrowed; null detaches it",
                             static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Nox VoIP Destination Filter", "Sink/Network/Audio",
                                          "Sends each coded audio buffer as one RTP packet of a gateway link's "
                                          "session",
                                          "Orca Link");
    nox::media::addPadTemplate(element, "sink", GST_PAD_SINK, nox::media::kPayloadTemplateCaps);

    auto* base = GST_BASE_SINK_CLASS(klass);
    base->get_caps = getCaps;
    base->set_caps = setCaps;
    base->start = start;
    base->render = render;
}

static void nox_voip_dst_init(NoxVoIPDst* self) {
    self->receiveLock = new std::mutex;
    self->session = nullptr;
    self->nextTimestamp = 0;
    self->timestampStep = 0;
    // Every buffer goes out when it arrives; the capture upstream sets the pace.
    gst_base_sink_set_sync(GST_BASE_SINK(self), FALSE);
}
