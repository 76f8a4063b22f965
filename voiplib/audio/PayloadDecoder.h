#pragma once

// The decoder of a link's payload, chosen by its nox::VoIPDataType code.

#include <gst/gst.h>

#include <cstdint>

namespace nox::audio {

struct PayloadDecoder {
    std::int32_t dataType;
    const char* factory;
    /// The name the decoder has in a graph.
    const char* name;
};

/// The decoder of `dataType` (1 A-law, 2 GSM, 3 Speex); null for any other code.
const PayloadDecoder* payloadDecoder(std::int32_t dataType);

/// A new floating decoder element for `dataType` under its graph name, ready to
/// decode bare frames (the Speex decoder is given its stream headers); null for
/// an unknown payload or when the element cannot be made.
GstElement* makePayloadDecoder(std::int32_t dataType);

}  // namespace nox::audio
