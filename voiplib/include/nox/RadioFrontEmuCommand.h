#pragma once

#include <cstdint>

namespace nox {

/// Which of the two frames of a front-panel action the gateway plays to the radio.
enum RadioFrontEmuCommand : std::int32_t {
    FrontEmuPress = 0,
    FrontEmuRelease = 1,
    FrontEmuPressRelease = 2,
};

}  // namespace nox
