#pragma once

// Helpers for decoders built on GstBaseTransform that turn one fixed coded
// format into fixed 16-bit mono PCM, one input buffer into one output buffer.

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

#include <cstddef>

namespace nox::media {

/// transform_caps of such a decoder: whatever one pad holds, the other pad
/// can only be its template.
inline GstCaps* otherPadTemplateCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* /*caps*/,
                                     GstCaps* filter) {
    GstPad* other = direction == GST_PAD_SINK ? GST_BASE_TRANSFORM_SRC_PAD(trans) : GST_BASE_TRANSFORM_SINK_PAD(trans);
    GstCaps* caps = gst_pad_get_pad_template_caps(other);
    if (!filter) return caps;
    GstCaps* result = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    return result;
}

/// Play time of `bytes` of 16-bit mono PCM at `rate`.
inline GstClockTime pcmDuration(std::size_t bytes, int rate) {
    return gst_util_uint64_scale(bytes / 2, GST_SECOND, static_cast<guint64>(rate));
}

}  // namespace nox::media
