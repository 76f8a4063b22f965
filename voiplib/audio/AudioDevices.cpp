/*
 * Holds the process-wide audio-device setting behind one mutex, so a reader copies out a whole
 * snapshot.
 */
#include "nox/AudioDevices.h"

#include <mutex>

namespace nox {

namespace {

struct Setting {
    std::mutex mutex;
    AudioDevices devices;
};

Setting& setting() {
    // Built on first use, so static initialisers elsewhere may already call in.
    static Setting instance;
    return instance;
}

}  // namespace

AudioDevices audioDevices() {
    Setting& s = setting();
    std::lock_guard lock(s.mutex);
    return s.devices;
}

void setAudioDevices(const AudioDevices& devices) {
    Setting& s = setting();
    std::lock_guard lock(s.mutex);
    s.devices = devices;
}

}  // namespace nox
