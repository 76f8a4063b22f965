#pragma once

#include <cstdint>

namespace nox {

/// The model of the radio wired to a gateway. The numbers are the model ids that the
/// login answer and the main configuration carry.
enum class RadioType : std::int32_t {
    GM360 = 0,
    TK7180 = 1,
    GM380 = 2,
    GM660 = 3,
    GM1280 = 4,
};

}  // namespace nox
