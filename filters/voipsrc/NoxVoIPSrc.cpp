/**
 * SECTION:element-noxvoipsrc
 * @title: noxvoipsrc
 *
 * "Nox VoIP Source Filter": the live source at the head of the receiver and
 * transmitter graphs. It takes the packets of the link's RTP session (the
 * "session" property, a borrowed nox::VoIPSession) and gives them out as
 * buffers of one or two 20 ms packets in the session's payload (A-law, GSM
 * 06.10 or Speex), time-stamped 20 ms a packet from the start of play and
 * paced by the pipeline's clock. When no packet is ready it repeats the last
 * one up to three times and then conceals; with "blocking" set it first waits
 * for a packet, as the relay to the air does. While the pipeline does not run
 * and more than 50 packets are waiting, it drains the session, and keeps
 * draining until "flush" is cleared. Without a session the stream ends.
 *
 * The session is a pointer, so the library builds the pipeline; from the
 * command line the element ends its stream at once:
 * |[
 * gst-launch-1.0 noxvoipsrc ! noxalawdecoder ! noxhighpass ! noxresampler ! noxdxsounddst
 * ]|
 */
#include "NoxVoIPSrc.h"

#include <span>

#include "MediaTypes.h"
#include "PadTemplates.h"
#include "VoIPSourceQueue.h"

GST_DEBUG_CATEGORY_STATIC(nox_voip_src_debug);
#define GST_CAT_DEFAULT nox_voip_src_debug

namespace {

using nox::voipsrc::VoIPSourceQueue;

/// What the source reports as its latency: the room it leaves for a late packet.
constexpr GstClockTime kLatency = 120 * GST_MSECOND;

enum { PROP_0, PROP_SESSION, PROP_BLOCKING, PROP_FLUSH };

}  // namespace

struct _NoxVoIPSrc {
    GstPushSrc parent;
    VoIPSourceQueue* queue;  // from init to finalize; locks itself
    int negotiatedType;      // streaming thread only
};

G_DEFINE_TYPE(NoxVoIPSrc, nox_voip_src, GST_TYPE_PUSH_SRC)
GST_ELEMENT_REGISTER_DEFINE(noxvoipsrc, "noxvoipsrc", GST_RANK_NONE, NOX_TYPE_VOIP_SRC)

namespace {

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    auto* self = NOX_VOIP_SRC(object);
    switch (id) {
        case PROP_SESSION:
            self->queue->setSession(static_cast<nox::VoIPSession*>(g_value_get_pointer(value)));
            break;
        case PROP_BLOCKING:
            self->queue->setBlocking(g_value_get_boolean(value));
            break;
        case PROP_FLUSH:
            if (!self->queue->setFlush(g_value_get_boolean(value)))
                GST_WARNING_OBJECT(self, "no session is attached: the drain flag stays as it is");
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    auto* self = NOX_VOIP_SRC(object);
    switch (id) {
        case PROP_SESSION:
            g_value_set_pointer(value, self->queue->session());
            break;
        case PROP_BLOCKING:
            g_value_set_boolean(value, self->queue->blocking());
            break;
        case PROP_FLUSH:
            g_value_set_boolean(value, self->queue->flush());
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void finalize(GObject* object) {
    auto* self = NOX_VOIP_SRC(object);
    delete self->queue;  // stops the drain thread
    self->queue = nullptr;
    G_OBJECT_CLASS(nox_voip_src_parent_class)->finalize(object);
}

GstCaps* getCaps(GstBaseSrc* base, GstCaps* filter) {
    const auto type = NOX_VOIP_SRC(base)->queue->sessionDataType();
    GstCaps* caps = type ? nox::media::createPayloadCaps(*type) : nullptr;
    if (!caps) caps = gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(base));
    return nox::media::filterCaps(caps, filter);
}

gboolean setPayloadCaps(NoxVoIPSrc* self, int dataType) {
    GstCaps* caps = nox::media::createPayloadCaps(dataType);
    if (!caps) {
        GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("The link's payload type %d is not known.", dataType), (nullptr));
        return FALSE;
    }
    const gboolean ok = gst_base_src_set_caps(GST_BASE_SRC(self), caps);
    gst_caps_unref(caps);
    if (ok) self->negotiatedType = dataType;
    return ok;
}

gboolean negotiate(GstBaseSrc* base) {
    auto* self = NOX_VOIP_SRC(base);
    const auto type = self->queue->sessionDataType();
    // Without a session the first fill ends the stream; there is nothing to agree on.
    if (!type) return TRUE;
    return setPayloadCaps(self, *type);
}

gboolean start(GstBaseSrc* base) {
    auto* self = NOX_VOIP_SRC(base);
    self->negotiatedType = nox::VoIPDataType::Undefined;
    self->queue->resume();
    self->queue->restart();
    return TRUE;
}

gboolean unlock(GstBaseSrc* base) {
    NOX_VOIP_SRC(base)->queue->interrupt();
    return TRUE;
}

gboolean unlockStop(GstBaseSrc* base) {
    NOX_VOIP_SRC(base)->queue->resume();
    return TRUE;
}

gboolean query(GstBaseSrc* base, GstQuery* query) {
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        gst_query_set_latency(query, TRUE, kLatency, kLatency);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(nox_voip_src_parent_class)->query(base, query);
}

// Buffers go out at their time stamps: this paces a source that never waits.
void getTimes(GstBaseSrc*, GstBuffer* buffer, GstClockTime* start, GstClockTime* end) {
    *start = GST_BUFFER_PTS(buffer);
    *end = GST_CLOCK_TIME_IS_VALID(*start) && GST_BUFFER_DURATION_IS_VALID(buffer)
               ? *start + GST_BUFFER_DURATION(buffer)
               : GST_CLOCK_TIME_NONE;
}

GstFlowReturn create(GstPushSrc* push, GstBuffer** out) {
    auto* self = NOX_VOIP_SRC(push);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, self->queue->sampleBytes(), nullptr);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        if (buffer) gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Could not allocate an audio buffer."), (nullptr));
        return GST_FLOW_ERROR;
    }
    const VoIPSourceQueue::Sample sample = self->queue->fill(std::span<std::uint8_t>(map.data, map.size));
    gst_buffer_unmap(buffer, &map);
    using Status = VoIPSourceQueue::Sample::Status;
    switch (sample.status) {
        case Status::Filled:
            break;
        case Status::EndOfStream:
            gst_buffer_unref(buffer);
            GST_INFO_OBJECT(self, "no session is attached: end of stream");
            return GST_FLOW_EOS;
        case Status::Interrupted:
            gst_buffer_unref(buffer);
            return GST_FLOW_FLUSHING;
        case Status::UnknownType:
            gst_buffer_unref(buffer);
            GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("The link's payload type %d is not known.", sample.dataType),
                              (nullptr));
            return GST_FLOW_NOT_NEGOTIATED;
    }
    // The session's type may change between samples; each sample carries its own.
    if (sample.dataType != self->negotiatedType && !setPayloadCaps(self, sample.dataType)) {
        gst_buffer_unref(buffer);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    gst_buffer_set_size(buffer, static_cast<gssize>(sample.bytes));
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(sample.start.count());
    GST_BUFFER_DURATION(buffer) = static_cast<GstClockTime>(sample.duration.count());
    *out = buffer;
    return GST_FLOW_OK;
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    auto* queue = NOX_VOIP_SRC(element)->queue;
    using State = VoIPSourceQueue::GraphState;
    switch (transition) {
        case GST_STATE_CHANGE_READY_TO_PAUSED:
        case GST_STATE_CHANGE_PLAYING_TO_PAUSED:
            queue->setGraphState(State::Paused);
            break;
        case GST_STATE_CHANGE_PAUSED_TO_PLAYING:
            queue->setGraphState(State::Running);
            break;
        case GST_STATE_CHANGE_PAUSED_TO_READY:
            queue->setGraphState(State::Stopped);
            break;
        default:
            break;
    }
    return GST_ELEMENT_CLASS(nox_voip_src_parent_class)->change_state(element, transition);
}

}  // namespace

static void nox_voip_src_class_init(NoxVoIPSrcClass* klass) {
    GST_DEBUG_CATEGORY_INIT(nox_voip_src_debug, "noxvoipsrc", 0, "Nox VoIP Source Filter");
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        objectClass, PROP_SESSION,
        g_param_spec_pointer("session", "Session",
                             "The link's RTP session (nox::VoIPSession*), borrowed; null detaches it", flags));
    g_object_class_install_property(
        objectClass, PROP_BLOCKING,
        g_param_spec_boolean("blocking", "Blocking", "Wait for a packet before repeating or concealing (relay)",
                             FALSE, flags));
    g_object_class_install_property(
        objectClass, PROP_FLUSH,
        g_param_spec_boolean("flush", "Flush",
                             "Drain the session while the pipeline does not run; set by the source itself when "
                             "too many packets wait, kept until cleared; needs a session",
                             FALSE, flags));

    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Nox VoIP Source Filter", "Source/Network/Audio",
                                          "Audio of a gateway link's RTP session, with repetition and concealment "
                                          "of lost packets",
                                          "Orca Link");
    nox::media::addPadTemplate(element, "src", GST_PAD_SRC, nox::media::kPayloadTemplateCaps);
    element->change_state = changeState;

    auto* base = GST_BASE_SRC_CLASS(klass);
    base->get_caps = getCaps;
    base->negotiate = negotiate;
    base->start = start;
    base->unlock = unlock;
    base->unlock_stop = unlockStop;
    base->query = query;
    base->get_times = getTimes;
    GST_PUSH_SRC_CLASS(klass)->create = create;
}

static void nox_voip_src_init(NoxVoIPSrc* self) {
    self->queue = new VoIPSourceQueue();
    self->negotiatedType = nox::VoIPDataType::Undefined;
    auto* base = GST_BASE_SRC(self);
    gst_base_src_set_live(base, TRUE);
    gst_base_src_set_format(base, GST_FORMAT_TIME);
}
