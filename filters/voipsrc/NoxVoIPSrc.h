/*
 * Declares the network source as a final GObject type, with C linkage.
 */
#pragma once

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define NOX_TYPE_VOIP_SRC (nox_voip_src_get_type())
G_DECLARE_FINAL_TYPE(NoxVoIPSrc, nox_voip_src, NOX, VOIP_SRC, GstPushSrc)

GST_ELEMENT_REGISTER_DECLARE(noxvoipsrc);

G_END_DECLS
