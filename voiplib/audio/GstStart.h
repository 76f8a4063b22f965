#pragma once

// The library's start of GStreamer: initialised once per process, at the first
// use, with the folder of the filter plugins registered in GStreamer's registry.

#include <string>

namespace nox::audio {

/// Overrides the installed plugin folder when set and not empty.
inline constexpr const char* kPluginPathVariable = "NOX_PLUGIN_PATH";

/// The folder the filter plugins are registered from.
std::string pluginFolder();

/// Initialises GStreamer and registers the plugin folder; only the first call
/// does the work. False when GStreamer could not be initialised.
bool startGstreamer() noexcept;

}  // namespace nox::audio
