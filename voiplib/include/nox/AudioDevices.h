#pragma once

// The sound devices the library's graphs play to and capture from. One setting
// for the whole library: the console fills it from its local settings, tests
// point it at devices of their own. Graphs read it when they are built.

#include <string>

#include "nox/Export.h"

namespace nox {

struct AudioDevices {
    /// The platform sink of the receiver's renderer 0, as a GStreamer launch
    /// description (one element or a chain, for example "alsasink device=hw:1").
    std::string sinkDescription = "autoaudiosink";
    /// The ALSA device of the system's own sound renderer (renderer 1).
    std::string renderDevice = "default";
    /// The capture element of the sender, as a GStreamer launch description.
    std::string captureDescription = "alsasrc";
    /// The device given to the capture element's "device" property, when it has one.
    std::string captureDevice = "default";

    bool operator==(const AudioDevices&) const = default;
};

/// The current setting (a copy; safe from any thread).
NOX_EXPORT AudioDevices audioDevices();
/// Replaces the setting; graphs built afterwards use it.
NOX_EXPORT void setAudioDevices(const AudioDevices& devices);

}  // namespace nox
