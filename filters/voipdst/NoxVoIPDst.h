/*
 * Declares the network sink as a final GObject type, with C linkage.
 */
#pragma once

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define NOX_TYPE_VOIP_DST (nox_voip_dst_get_type())
G_DECLARE_FINAL_TYPE(NoxVoIPDst, nox_voip_dst, NOX, VOIP_DST, GstBaseSink)

GST_ELEMENT_REGISTER_DECLARE(noxvoipdst);

G_END_DECLS
