/*
 * Declares the GObject type of the resampler element, a final subclass of GstBaseTransform.
 */
#pragma once

#include <gst/base/gstbasetransform.h>

G_BEGIN_DECLS

#define NOX_TYPE_RESAMPLER (nox_resampler_get_type())
G_DECLARE_FINAL_TYPE(NoxResampler, nox_resampler, NOX, RESAMPLER, GstBaseTransform)

GST_ELEMENT_REGISTER_DECLARE(noxresampler);

G_END_DECLS
