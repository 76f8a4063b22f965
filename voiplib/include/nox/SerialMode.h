#pragma once

#include <cstdint>

namespace nox {

/// The use of a gateway serial port; sent as one byte.
enum SerialMode : std::int32_t {
    SerialPassThroughOff = 0,  ///< the port serves the radio again
    SerialPassThroughOn = 1,   ///< the port is joined to a local port of the console's PC
};

}  // namespace nox
