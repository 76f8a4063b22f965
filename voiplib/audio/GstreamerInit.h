#pragma once

namespace nox::audio {

/// Initialises GStreamer once per process for the library's own use; true when
/// it is usable. Safe to call from any thread and as often as wanted.
bool ensureGstreamer() noexcept;

}  // namespace nox::audio
