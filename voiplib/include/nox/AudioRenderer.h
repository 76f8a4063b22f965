#pragma once

#include <cstdint>

/// The output for received audio, as chosen in the console's local settings.
enum class AudioRenderer : std::int32_t {
    System = 0,   ///< the platform's audio sink
    DxSound = 1,  ///< the system's own sound output element
    ReClock = 2,  ///< the outside renderer; falls back to DxSound where it is missing
};
