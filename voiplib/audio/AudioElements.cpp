/*
 * Turns the current audio-device setting into GStreamer elements. The sink and capture makers pass
 * their descriptions through the launch parser, while the sound renderer comes straight from its
 * factory; both routes start GStreamer first. Each device maker reads the setting anew, so a
 * change reaches only elements made afterwards.
 */
#include "audio/AudioElements.h"

#include "audio/GstStart.h"
#include "nox/AudioDevices.h"

namespace nox::audio {

GstElement* makeFromDescription(const char* description, const char* name) {
    if (!startGstreamer()) return nullptr;
    GError* error = nullptr;
    // One element stays itself; a chain becomes a bin whose open pads are ghosted.
    GstElement* element = gst_parse_bin_from_description_full(description, TRUE, nullptr,
                                                              static_cast<GstParseFlags>(GST_PARSE_FLAG_FATAL_ERRORS | GST_PARSE_FLAG_NO_SINGLE_ELEMENT_BINS), &error);
    // Either sign of failure rejects the result. A leftover element is still floating, so ref_sink
    // turns that into an owned reference for unref to drop.
    if (!element || error) {
        GST_WARNING("cannot make \"%s\": %s", description, error ? error->message : "no element");
        g_clear_error(&error);
        if (element) {
            gst_object_ref_sink(element);
            gst_object_unref(element);
        }
        return nullptr;
    }
    if (name && !gst_object_set_name(GST_OBJECT(element), name)) {
        gst_object_ref_sink(element);
        gst_object_unref(element);
        return nullptr;
    }
    return element;
}

GstElement* makeSystemSink(const char* name) {
    // The temporary copy lives until the full call ends, which keeps the c_str() pointer valid.
    return makeFromDescription(audioDevices().sinkDescription.c_str(), name);
}

GstElement* makeSoundRenderer(const char* name) {
    if (!startGstreamer()) return nullptr;
    GstElement* element = gst_element_factory_make(kSoundRendererFactory, name);
    if (!element) {
        GST_WARNING("no element \"%s\"", kSoundRendererFactory);
        return nullptr;
    }
    g_object_set(element, "device", audioDevices().renderDevice.c_str(), nullptr);
    return element;
}

GstElement* makeCaptureSource(const char* name) {
    // One snapshot, so that description and device come from the same setting.
    const AudioDevices devices = audioDevices();
    GstElement* element = makeFromDescription(devices.captureDescription.c_str(), name);
    if (element && g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device")) {
        g_object_set(element, "device", devices.captureDevice.c_str(), nullptr);
    }
    return element;
}

}  // namespace nox::audio
