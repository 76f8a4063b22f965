/*
 * Declares the GObject type of the GSM encoder and the hook that registers it.
 */
#pragma once

#include <gst/audio/gstaudioencoder.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define NOX_TYPE_DX_GSM_ENC (nox_dx_gsm_enc_get_type())
G_DECLARE_FINAL_TYPE(NoxDxGsmEnc, nox_dx_gsm_enc, NOX, DX_GSM_ENC, GstAudioEncoder)

GST_ELEMENT_REGISTER_DECLARE(noxdxgsmenc);

G_END_DECLS
