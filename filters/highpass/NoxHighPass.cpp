/**
 * SECTION:element-noxhighpass
 *
 * The level chain of every voice path at 8000 Hz, in place: up to three
 * cascaded high-pass stages that take out what lies below the speech band,
 * optional level normalisation, output gain, clipping to ±32767 and mute.
 * Settings take effect from the next buffer on. With no stage, gain 1,
 * no normalisation and no mute the element passes buffers through untouched,
 * still keeping its level statistics.
 *
 * gst-launch-1.0 audiotestsrc ! audio/x-raw,format=S16LE,channels=1,rate=8000 !
 *     noxhighpass stages=3 agc=true agc-max-gain=4 ! autoaudiosink
 */
#include "NoxHighPass.h"

#include <mutex>
#include <new>
#include <span>

#include "HighPassLevel.h"
#include "MediaTypes.h"

GST_DEBUG_CATEGORY_STATIC(nox_high_pass_debug);
#define GST_CAT_DEFAULT nox_high_pass_debug

using nox::filters::HighPassLevel;
using nox::filters::HighPassSettings;

namespace {

enum Property {
    PROP_0,
    PROP_STAGES,
    PROP_GAIN,
    PROP_AGC,
    PROP_AGC_MAX_GAIN,
    PROP_AGC_WINDOW,
    PROP_AGC_TARGET,
    PROP_MUTE,
};

struct HighPassState {
    // Guards settings. Not the object lock: GLib's mutex is a bare futex that
    // ThreadSanitizer cannot see, so it would report every setter as a race.
    std::mutex lock;
    HighPassSettings settings;
    HighPassSettings current;   // the streaming thread's copy for this buffer
    HighPassLevel chain;        // streaming thread only
};

}  // namespace

struct _NoxHighPass {
    GstAudioFilter parent;
    HighPassState state;
};

G_DEFINE_TYPE(NoxHighPass, nox_high_pass, GST_TYPE_AUDIO_FILTER)
GST_ELEMENT_REGISTER_DEFINE(noxhighpass, "noxhighpass", GST_RANK_NONE, NOX_TYPE_HIGH_PASS)

static void nox_high_pass_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    auto* self = NOX_HIGH_PASS(object);
    HighPassSettings& s = self->state.settings;
    std::lock_guard hold(self->state.lock);
    switch (id) {
        case PROP_STAGES: s.setStages(g_value_get_int(value)); break;
        case PROP_GAIN: s.setGain(g_value_get_float(value)); break;
        case PROP_AGC: s.setLevelControl(g_value_get_boolean(value) ? 1 : 0); break;
        case PROP_AGC_MAX_GAIN: s.setMaxGain(g_value_get_float(value)); break;
        case PROP_AGC_WINDOW: s.setWindow(g_value_get_int(value)); break;
        case PROP_AGC_TARGET: s.setTarget(g_value_get_int(value)); break;
        case PROP_MUTE: s.setMute(g_value_get_boolean(value) ? 1 : 0); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
}

static void nox_high_pass_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    auto* self = NOX_HIGH_PASS(object);
    const HighPassSettings& s = self->state.settings;
    std::lock_guard hold(self->state.lock);
    switch (id) {
        case PROP_STAGES: g_value_set_int(value, s.stages); break;
        case PROP_GAIN: g_value_set_float(value, s.gain); break;
        case PROP_AGC: g_value_set_boolean(value, s.levelControl); break;
        case PROP_AGC_MAX_GAIN: g_value_set_float(value, s.maxGain); break;
        case PROP_AGC_WINDOW: g_value_set_int(value, s.window()); break;
        case PROP_AGC_TARGET: g_value_set_int(value, s.target); break;
        case PROP_MUTE: g_value_set_boolean(value, s.muted); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
}

static void nox_high_pass_before_transform(GstBaseTransform* trans, GstBuffer*) {
    auto* self = NOX_HIGH_PASS(trans);
    {
        std::lock_guard hold(self->state.lock);
        self->state.current = self->state.settings;
    }
    // Decided here, on the streaming thread, so that a setter racing another
    // can never leave the pass-through flag out of step with the settings.
    gst_base_transform_set_passthrough(trans, self->state.current.isIdentity());
}

static GstFlowReturn nox_high_pass_transform_ip(GstBaseTransform* trans, GstBuffer* buffer) {
    auto& state = NOX_HIGH_PASS(trans)->state;
    const bool passthrough = gst_base_transform_is_passthrough(trans);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, passthrough ? GST_MAP_READ : GST_MAP_READWRITE)) {
        GST_ELEMENT_ERROR(trans, STREAM, FAILED, (nullptr), ("cannot map the buffer"));
        return GST_FLOW_ERROR;
    }
    const std::span samples(reinterpret_cast<std::int16_t*>(map.data), map.size / sizeof(std::int16_t));
    if (passthrough)
        state.chain.analyse(samples, state.current);
    else
        state.chain.process(samples, state.current);
    gst_buffer_unmap(buffer, &map);
    return GST_FLOW_OK;
}

static void nox_high_pass_finalize(GObject* object) {
    NOX_HIGH_PASS(object)->state.~HighPassState();
    G_OBJECT_CLASS(nox_high_pass_parent_class)->finalize(object);
}

static void nox_high_pass_class_init(NoxHighPassClass* klass) {
    GST_DEBUG_CATEGORY_INIT(nox_high_pass_debug, "noxhighpass", 0, "high-pass and level filter");

    auto* object = G_OBJECT_CLASS(klass);
    object->set_property = nox_high_pass_set_property;
    object->get_property = nox_high_pass_get_property;
    object->finalize = nox_high_pass_finalize;

    // The ranges are wide on purpose: values outside the working range are
    // clamped, as callers of the level control expect, rather than refused.
    constexpr auto flags =
        static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
    const HighPassSettings defaults;
    g_object_class_install_property(
        object, PROP_STAGES,
        g_param_spec_int("stages", "Stages", "Cascaded high-pass stages, clamped to 0..3", G_MININT, G_MAXINT,
                         defaults.stages, flags));
    g_object_class_install_property(
        object, PROP_GAIN,
        g_param_spec_float("gain", "Gain", "Output gain, clamped to 0..1", -G_MAXFLOAT, G_MAXFLOAT, defaults.gain,
                           flags));
    g_object_class_install_property(
        object, PROP_AGC,
        g_param_spec_boolean("agc", "Level normalisation",
                             "Remove the DC offset and scale the running peak-to-peak level to the target",
                             defaults.levelControl, flags));
    g_object_class_install_property(
        object, PROP_AGC_MAX_GAIN,
        g_param_spec_float("agc-max-gain", "Maximum normalisation gain",
                           "Limit of the normalisation factor, at least 1.0", -G_MAXFLOAT, G_MAXFLOAT,
                           defaults.maxGain, flags));
    g_object_class_install_property(
        object, PROP_AGC_WINDOW,
        g_param_spec_int("agc-window", "Normalisation window",
                         "Samples over which the level is measured, in 25 blocks; below 1000 the blocks are 40 "
                         "samples long",
                         G_MININT, G_MAXINT, defaults.window(), flags));
    g_object_class_install_property(
        object, PROP_AGC_TARGET,
        g_param_spec_int("agc-target", "Normalisation target", "Target peak-to-peak level, clamped to 1000..65000",
                         G_MININT, G_MAXINT, defaults.target, flags));
    g_object_class_install_property(
        object, PROP_MUTE,
        g_param_spec_boolean("mute", "Mute", "Silence the output; the level statistics keep running",
                             defaults.muted, flags));

    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Nox HighPass", "Filter/Effect/Audio",
                                          "High-pass filter, level normalisation, gain and mute for 8000 Hz speech",
                                          "Orca Link");
    GstCaps* caps = gst_caps_from_string(nox::media::kPcm8000TemplateCaps);
    gst_audio_filter_class_add_pad_templates(GST_AUDIO_FILTER_CLASS(klass), caps);
    gst_caps_unref(caps);

    auto* base = GST_BASE_TRANSFORM_CLASS(klass);
    base->before_transform = nox_high_pass_before_transform;
    base->transform_ip = nox_high_pass_transform_ip;
    base->transform_ip_on_passthrough = TRUE;
}

static void nox_high_pass_init(NoxHighPass* self) {
    new (&self->state) HighPassState();
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
}
