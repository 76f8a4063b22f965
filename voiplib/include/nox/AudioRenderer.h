#pragma once

#include <cstdint>

/// The output for received audio, as chosen in the console's local settings.
enum class AudioRenderer : std::int32_t {
    System = 0,   ///< the platform's audio sink
    DxSound = 1,  ///< the system's own sound output element
    ReClock = 2,  ///< the outside renderer; falls back to DxSound where it is missing
};

namespace nox {

/// Whether the outside renderer (choice 2) can be made on this machine. It is a
/// separate product with no build for this platform: the receiver plays that
/// choice through the system's own renderer, and the local settings turn it into 1.
inline bool OutsideRendererAvailable() noexcept { return false; }

}  // namespace nox
