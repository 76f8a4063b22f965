#pragma once

// The GStreamer elements the library's audio graphs create: one list, which the graph
// builders make their elements from and the console checks at start-up, so that a
// missing element is named before a graph fails on it. The platform's sink and capture
// are settings (AudioDevices) and are not on it.

#include <span>
#include <vector>

#include "nox/Export.h"

namespace nox {

struct MediaElement {
    const char* factory;  ///< the element factory's name
    const char* package;  ///< the Debian package that holds it
};

namespace media {

inline constexpr const char* CorePackage = "libgstreamer1.0-0";
inline constexpr const char* GoodPackage = "gstreamer1.0-plugins-good";
/// This program's own filters (NOX_PLUGIN_PATH names their folder).
inline constexpr const char* OwnPackage = "orca-link";

inline constexpr MediaElement Tee{"tee", CorePackage};
inline constexpr MediaElement Queue{"queue", CorePackage};
inline constexpr MediaElement CapsFilter{"capsfilter", CorePackage};
inline constexpr MediaElement FileWriter{"fdsink", CorePackage};
inline constexpr MediaElement AlawEncoder{"alawenc", GoodPackage};
inline constexpr MediaElement WavWriter{"wavenc", GoodPackage};
inline constexpr MediaElement SpeexEncoder{"speexenc", GoodPackage};
inline constexpr MediaElement SpeexDecoder{"speexdec", GoodPackage};
inline constexpr MediaElement NetworkSource{"noxvoipsrc", OwnPackage};
inline constexpr MediaElement NetworkSink{"noxvoipdst", OwnPackage};
inline constexpr MediaElement Resampler{"noxresampler", OwnPackage};
inline constexpr MediaElement HighPass{"noxhighpass", OwnPackage};
inline constexpr MediaElement AlawDecoder{"noxalawdecoder", OwnPackage};
inline constexpr MediaElement GsmDecoder{"noxdxgsmdec", OwnPackage};
inline constexpr MediaElement GsmEncoder{"noxdxgsmenc", OwnPackage};
inline constexpr MediaElement SoundRenderer{"noxdxsounddst", OwnPackage};

}  // namespace media

/// Every element the graphs create, each once.
NOX_EXPORT std::span<const MediaElement> requiredMediaElements() noexcept;

/// The elements of that list that GStreamer, started as the graphs start it, cannot
/// make; every one when GStreamer does not start.
NOX_EXPORT std::vector<MediaElement> missingMediaElements();

}  // namespace nox
