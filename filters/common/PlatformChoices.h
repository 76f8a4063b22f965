#pragma once

// What the filters and the library once chose by the platform's version. Every
// platform this system runs on is a modern one, so the choices are fixed here.

namespace nox::platform {

/// 20 ms packets that the network source puts into one buffer.
inline constexpr int kPacketsPerSample = 2;

/// Chunks in each half of the sound renderer's ring: the ring holds twice this
/// many chunks, and playback starts once this many plus two are queued.
inline constexpr int kSoundRingChunks = 3;

/// Milliseconds of received audio the receiver waits for before it runs when it
/// plays through the system's own sound renderer.
inline constexpr int kReceiverPrebufferMs = 200;

}  // namespace nox::platform
