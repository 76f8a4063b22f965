#pragma once
// The sound devices the library uses, as the environment names them: for machines
// without a sound card (the demo) and for people who want other devices.

#include "nox/AudioDevices.h"

#include <QProcessEnvironment>

namespace orca::app {

/// ORCA_AUDIO_SINK (the receiver's sink, a launch description), ORCA_AUDIO_CAPTURE (the
/// capture, a launch description) and ORCA_AUDIO_RENDER_DEVICE (the ALSA device of the
/// program's own renderer), each over `defaults` when set and not empty.
nox::AudioDevices audioDevicesFromEnvironment(const QProcessEnvironment& environment,
                                              nox::AudioDevices defaults = {});

}  // namespace orca::app
