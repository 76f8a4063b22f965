#pragma once

// Pad templates from the caps strings of MediaTypes.h, added at class-init time.

#include <gst/gst.h>

namespace nox::media {

inline void addPadTemplate(GstElementClass* klass, const char* name, GstPadDirection direction,
                           const char* capsString) {
    GstCaps* caps = gst_caps_from_string(capsString);
    gst_element_class_add_pad_template(klass, gst_pad_template_new(name, direction, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
}

}  // namespace nox::media
