/*
 * Declares the A-law decoder's GObject type and the registration hook that its plugin uses.
 */
#pragma once

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define NOX_TYPE_ALAW_DECODER (nox_alaw_decoder_get_type())
G_DECLARE_FINAL_TYPE(NoxAlawDecoder, nox_alaw_decoder, NOX, ALAW_DECODER, GstBaseTransform)

GST_ELEMENT_REGISTER_DECLARE(noxalawdecoder);

G_END_DECLS
