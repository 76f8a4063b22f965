/*
 * Declares the GObject type of the GSM decoder and the hook that registers it.
 */
#pragma once

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define NOX_TYPE_DX_GSM_DEC (nox_dx_gsm_dec_get_type())
G_DECLARE_FINAL_TYPE(NoxDxGsmDec, nox_dx_gsm_dec, NOX, DX_GSM_DEC, GstBaseTransform)

GST_ELEMENT_REGISTER_DECLARE(noxdxgsmdec);

G_END_DECLS
