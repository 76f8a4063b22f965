#pragma once

// Helpers for decoders built on GstBaseTransform that turn one fixed coded
// format into fixed 16-bit mono PCM, one input buffer into one output buffer.

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "MediaTypes.h"
#include "PadTemplates.h"

namespace nox::media {

/// transform_caps of such a decoder: whatever one pad holds, the other pad
/// can only be its template.
inline GstCaps* otherPadTemplateCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* /*caps*/,
                                     GstCaps* filter) {
    GstPad* other = direction == GST_PAD_SINK ? GST_BASE_TRANSFORM_SRC_PAD(trans) : GST_BASE_TRANSFORM_SINK_PAD(trans);
    return filterCaps(gst_pad_get_pad_template_caps(other), filter);
}

/// Play time of `bytes` of 16-bit mono PCM at `rate`.
inline GstClockTime pcmDuration(std::size_t bytes, int rate) {
    return gst_util_uint64_scale(bytes / 2, GST_SECOND, static_cast<guint64>(rate));
}

/// The body of a transform: maps both buffers, lets `decode` (input bytes,
/// output bytes → bytes written) fill the output, and sizes and times the
/// output by what was written at 8000 Hz.
template <typename Decode>
GstFlowReturn decodeInto(GstBaseTransform* trans, GstBuffer* input, GstBuffer* output, Decode&& decode) {
    GstMapInfo in;
    GstMapInfo out;
    if (!gst_buffer_map(input, &in, GST_MAP_READ)) {
        GST_ELEMENT_ERROR(trans, STREAM, DECODE, (nullptr), ("cannot read the input buffer"));
        return GST_FLOW_ERROR;
    }
    if (!gst_buffer_map(output, &out, GST_MAP_WRITE)) {
        gst_buffer_unmap(input, &in);
        GST_ELEMENT_ERROR(trans, STREAM, DECODE, (nullptr), ("cannot write the output buffer"));
        return GST_FLOW_ERROR;
    }
    const std::size_t written =
        decode(std::span<const std::uint8_t>(in.data, in.size), std::span<std::uint8_t>(out.data, out.size));
    gst_buffer_unmap(output, &out);
    gst_buffer_unmap(input, &in);
    gst_buffer_set_size(output, static_cast<gssize>(written));
    GST_BUFFER_DURATION(output) = pcmDuration(written, kNarrowbandRate);
    return GST_FLOW_OK;
}

}  // namespace nox::media
