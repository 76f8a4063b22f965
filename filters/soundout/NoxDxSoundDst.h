/*
 * Declares the GObject type of the sound output element, a final subclass of GstBaseSink.
 */
#pragma once

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define NOX_TYPE_DX_SOUND_DST (nox_dx_sound_dst_get_type())
G_DECLARE_FINAL_TYPE(NoxDxSoundDst, nox_dx_sound_dst, NOX, DX_SOUND_DST, GstBaseSink)

GST_ELEMENT_REGISTER_DECLARE(noxdxsounddst);

G_END_DECLS
