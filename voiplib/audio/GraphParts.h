#pragma once

// Small pieces the branch graphs share: element names a bin does not hold yet, and
// the level control of the high-pass filter behind the graphs' audio setters.

#include <gst/gst.h>

#include <string>

#include "nox/VoIPController.h"

namespace nox {
class CommandChannel;
}

namespace nox::audio {

/// The gateway link a channel describes; all zero without one.
GatewayIdentity identityOf(const CommandChannel* channel);

/// `base`, or the first of "base 1", "base 2", ... that no element of `bin` has:
/// a bin refuses a second element of a name.
std::string freeName(GstElement* bin, const std::string& base);

/// Unlinks `pad` from its peer, if it has one.
void unlinkPad(GstPad* pad);
/// Takes `element` out of `bin` for good: it no longer follows the bin's state.
void takeOutOfBin(GstElement* bin, GstElement* element);

/// The high-pass filter's level settings, as the graphs' setters give them: volume
/// 0..100 is the gain 0..1.
class LevelControl {
public:
    static constexpr double kMaxVolume = 100.0;
    static constexpr double kMinVolume = 0.0;

    explicit LevelControl(GstElement* highPass) : highPass_(highPass) {}

    double getVolume() const;
    void setVolume(double volume);
    int getHighPass() const;
    void setHighPass(int stages);
    void setAutomaticGainControl(int on, float maxGain);
    void setMute(int mute);

private:
    GstElement* highPass_;  // the graph's; lives as long as the graph
};

}  // namespace nox::audio
