/*
 * Overlays three environment variables on the given audio devices, keeping a field as passed in
 * when its variable is unset or blank.
 */
#include "AudioEnvironment.h"

namespace orca::app {

nox::AudioDevices audioDevicesFromEnvironment(const QProcessEnvironment& environment, nox::AudioDevices devices) {
    const auto take = [&](const char* name, std::string& into) {
        const QString value = environment.value(QLatin1String(name));
        // Trimming serves the test only; an accepted value keeps its surrounding spaces.
        if (!value.trimmed().isEmpty())
            into = value.toStdString();
    };
    take("ORCA_AUDIO_SINK", devices.sinkDescription);
    take("ORCA_AUDIO_CAPTURE", devices.captureDescription);
    take("ORCA_AUDIO_RENDER_DEVICE", devices.renderDevice);
    return devices;
}

}  // namespace orca::app
