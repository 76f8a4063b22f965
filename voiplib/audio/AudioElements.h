#pragma once

// The device elements of the graphs, made from the library's audio-device
// setting (nox/AudioDevices.h). Each maker returns a new floating element under
// `name` (a bin with ghost pads when the description is a chain), or null with
// the reason logged; the caller adds it to its graph or releases it.

#include <gst/gst.h>
#include "nox/MediaElements.h"

namespace nox::audio {

/// Factory of the system's own sound renderer (renderer 1).
inline constexpr const char* kSoundRendererFactory = media::SoundRenderer.factory;

/// The platform sink (renderer 0) from the sink description.
GstElement* makeSystemSink(const char* name);
/// The system's own sound renderer on the configured ALSA device.
GstElement* makeSoundRenderer(const char* name);
/// The capture element from the capture description, its "device" set to the
/// capture device when it has such a property.
GstElement* makeCaptureSource(const char* name);

/// An element (or bin) from a launch description, named `name`; null when the
/// description does not parse.
GstElement* makeFromDescription(const char* description, const char* name);

}  // namespace nox::audio
