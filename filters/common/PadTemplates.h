#pragma once

// Pad templates from the caps strings of MediaTypes.h, added at class-init time,
// and the caps a pad answers with.

#include <gst/gst.h>

namespace nox::media {

inline void addPadTemplate(GstElementClass* klass, const char* name, GstPadDirection direction,
                           const char* capsString) {
    GstCaps* caps = gst_caps_from_string(capsString);
    gst_element_class_add_pad_template(klass, gst_pad_template_new(name, direction, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
}

/// The answer to a caps query: `caps` (taken over) narrowed to the asker's
/// `filter`, if it gave one.
inline GstCaps* filterCaps(GstCaps* caps, GstCaps* filter) {
    if (!filter) return caps;
    GstCaps* result = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    return result;
}

}  // namespace nox::media
