/*
 * Declares the GObject type of the level filter and its registration hook.
 */
#pragma once

#include <gst/audio/gstaudiofilter.h>

G_BEGIN_DECLS

#define NOX_TYPE_HIGH_PASS (nox_high_pass_get_type())
G_DECLARE_FINAL_TYPE(NoxHighPass, nox_high_pass, NOX, HIGH_PASS, GstAudioFilter)

GST_ELEMENT_REGISTER_DECLARE(noxhighpass);

G_END_DECLS
