#pragma once

#include <cstdint>

namespace nox {

/// What a radio model adapter is asked to fetch from the gateway.
enum RadioQuery : std::int32_t {
    QueryGpio = 0,       ///< the GPIO line state
    QueryDisplay = 1,    ///< the front panel display
    QuerySecondary = 2,  ///< the model's second display query
};

}  // namespace nox
