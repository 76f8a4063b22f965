/**
 * SECTION:element-noxdxsounddst
 * @title: noxdxsounddst
 *
 * The receiver's own sound output: plays 48000 Hz mono 16-bit PCM on an ALSA
 * device. Each buffer is written as it arrives, whatever its time stamp, and
 * the element blocks its upstream until the device's ring has room, so a
 * source that never waits is paced by the sound card.
 *
 * ## Example launch line
 * |[
 * gst-launch-1.0 audiotestsrc ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! noxdxsounddst device=default
 * ]|
 */
#include "NoxDxSoundDst.h"

#include <memory>
#include <string>

#include "AlsaPcmDevice.h"
#include "MediaTypes.h"
#include "SoundRenderer.h"

GST_DEBUG_CATEGORY_STATIC(nox_dx_sound_dst_debug);
#define GST_CAT_DEFAULT nox_dx_sound_dst_debug

namespace {

constexpr const char* kDefaultDevice = "default";

enum { PROP_0, PROP_DEVICE };

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(nox::media::kPcm48000TemplateCaps));

}  // namespace

struct _NoxDxSoundDst {
    GstBaseSink parent;
    gchar* device;                               // guarded by the object lock
    nox::soundout::SoundRenderer* renderer;      // from start to stop; streaming and state threads only
};

G_DEFINE_TYPE(NoxDxSoundDst, nox_dx_sound_dst, GST_TYPE_BASE_SINK)

GST_ELEMENT_REGISTER_DEFINE(noxdxsounddst, "noxdxsounddst", GST_RANK_NONE, NOX_TYPE_DX_SOUND_DST)

namespace {

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    auto* self = NOX_DX_SOUND_DST(object);
    switch (id) {
        case PROP_DEVICE: {
            const gchar* device = g_value_get_string(value);
            GST_OBJECT_LOCK(self);
            g_free(self->device);
            self->device = g_strdup(device ? device : kDefaultDevice);
            GST_OBJECT_UNLOCK(self);
            break;
        }
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    auto* self = NOX_DX_SOUND_DST(object);
    switch (id) {
        case PROP_DEVICE:
            GST_OBJECT_LOCK(self);
            g_value_set_string(value, self->device);
            GST_OBJECT_UNLOCK(self);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void finalize(GObject* object) {
    auto* self = NOX_DX_SOUND_DST(object);
    delete self->renderer;
    self->renderer = nullptr;
    g_free(self->device);
    G_OBJECT_CLASS(nox_dx_sound_dst_parent_class)->finalize(object);
}

gboolean start(GstBaseSink* sink) {
    auto* self = NOX_DX_SOUND_DST(sink);
    GST_OBJECT_LOCK(self);
    const std::string device = self->device;
    GST_OBJECT_UNLOCK(self);

    auto renderer = std::make_unique<nox::soundout::SoundRenderer>(
        std::make_unique<nox::soundout::AlsaPcmDevice>(device));
    std::string error;
    if (!renderer->open(error)) {
        GST_ELEMENT_ERROR(self, RESOURCE, OPEN_WRITE, ("Could not open the sound device \"%s\".", device.c_str()),
                          ("%s", error.c_str()));
        return FALSE;
    }
    delete self->renderer;
    self->renderer = renderer.release();
    return TRUE;
}

gboolean stop(GstBaseSink* sink) {
    auto* self = NOX_DX_SOUND_DST(sink);
    delete self->renderer;
    self->renderer = nullptr;
    return TRUE;
}

gboolean unlock(GstBaseSink* sink) {
    auto* self = NOX_DX_SOUND_DST(sink);
    if (self->renderer) self->renderer->interrupt();
    return TRUE;
}

gboolean unlockStop(GstBaseSink* sink) {
    auto* self = NOX_DX_SOUND_DST(sink);
    if (self->renderer) self->renderer->resume();
    return TRUE;
}

GstFlowReturn render(GstBaseSink* sink, GstBuffer* buffer) {
    auto* self = NOX_DX_SOUND_DST(sink);
    if (!self->renderer) return GST_FLOW_FLUSHING;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Could not read an audio buffer."), (nullptr));
        return GST_FLOW_ERROR;
    }
    // A stray half frame at the end cannot be played and is left out.
    const std::size_t frames = map.size / nox::soundout::kBytesPerFrame;
    std::size_t written = 0;
    std::string error;
    GstFlowReturn result = GST_FLOW_OK;
    for (;;) {
        const auto status = self->renderer->render(map.data, frames, written, error);
        if (status == nox::soundout::SoundRenderer::Status::Played) break;
        if (status == nox::soundout::SoundRenderer::Status::Failed) {
            GST_ELEMENT_ERROR(self, RESOURCE, WRITE, ("Could not play audio."), ("%s", error.c_str()));
            result = GST_FLOW_ERROR;
            break;
        }
        // Interrupted: by a flush, or by a pause, after which the rest of the
        // buffer is played once the pipeline runs again.
        if (sink->flushing) {
            result = GST_FLOW_FLUSHING;
            break;
        }
        result = gst_base_sink_wait_preroll(sink);
        if (result != GST_FLOW_OK) break;
    }
    gst_buffer_unmap(buffer, &map);
    return result;
}

gboolean event(GstBaseSink* sink, GstEvent* event) {
    auto* self = NOX_DX_SOUND_DST(sink);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_EOS:
            // What is queued is the end of the stream: it is played, not cut off.
            if (self->renderer && !self->renderer->drain()) GST_WARNING_OBJECT(self, "the end of the audio was cut");
            break;
        case GST_EVENT_FLUSH_STOP:
            if (self->renderer) self->renderer->reset();
            break;
        default:
            break;
    }
    return GST_BASE_SINK_CLASS(nox_dx_sound_dst_parent_class)->event(sink, event);
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(nox_dx_sound_dst_parent_class)->change_state(element, transition);
    auto* self = NOX_DX_SOUND_DST(element);
    // A stopped graph starts again from an empty ring (the streaming thread has
    // left by now).
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY && self->renderer) self->renderer->reset();
    return result;
}

}  // namespace

static void nox_dx_sound_dst_class_init(NoxDxSoundDstClass* klass) {
    auto* objectClass = G_OBJECT_CLASS(klass);
    auto* elementClass = GST_ELEMENT_CLASS(klass);
    auto* sinkClass = GST_BASE_SINK_CLASS(klass);

    GST_DEBUG_CATEGORY_INIT(nox_dx_sound_dst_debug, "noxdxsounddst", 0, "Orca Link sound renderer");

    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;

    g_object_class_install_property(
        objectClass, PROP_DEVICE,
        g_param_spec_string("device", "Device", "The ALSA device to play on; opened when the element leaves NULL",
                            kDefaultDevice, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    gst_element_class_set_static_metadata(elementClass, "Nox DxSound Destination Filter", "Sink/Audio",
                                          "Plays 48000 Hz mono 16-bit PCM on an ALSA device, paced by the device",
                                          "Orca Link");
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    elementClass->change_state = changeState;

    sinkClass->start = start;
    sinkClass->stop = stop;
    sinkClass->unlock = unlock;
    sinkClass->unlock_stop = unlockStop;
    sinkClass->render = render;
    sinkClass->event = event;
}

static void nox_dx_sound_dst_init(NoxDxSoundDst* self) {
    self->device = g_strdup(kDefaultDevice);
    self->renderer = nullptr;
    // The device's pace is the clock: buffers are never held back by time stamp.
    gst_base_sink_set_sync(GST_BASE_SINK(self), FALSE);
}
