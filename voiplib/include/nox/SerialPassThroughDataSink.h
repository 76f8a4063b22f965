#pragma once

#include <cstdint>

#include "nox/Export.h"

namespace nox {

/// Takes the bytes that a gateway serial port in pass-through mode sends, on the
/// link manager's worker thread.
class NOX_EXPORT SerialPassThroughDataSink {
public:
    SerialPassThroughDataSink() = default;
    SerialPassThroughDataSink(const SerialPassThroughDataSink&) = default;
    SerialPassThroughDataSink& operator=(const SerialPassThroughDataSink&) = default;
    virtual ~SerialPassThroughDataSink();

    virtual void onPassThroughData(const std::uint8_t* data, int length) = 0;
    /// Part of the interface; the library never calls it.
    virtual void onPassThroughEvent(std::uint32_t value) = 0;
};

}  // namespace nox
