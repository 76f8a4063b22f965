#pragma once

// The codec state that each GSM element owns from the start of streaming to its
// end, so that no history survives a stop.

#include <gst/gst.h>

#include <memory>

namespace nox::gsm {

/// Makes `codec` afresh at the start of streaming; false, with an error on the
/// bus, when libgsm cannot allocate its state.
template <typename Codec>
bool startCodec(GstElement* element, std::unique_ptr<Codec>& codec) {
    codec = Codec::create();
    if (codec) return true;
    GST_ELEMENT_ERROR(element, LIBRARY, INIT, ("Cannot create the GSM codec state."), (nullptr));
    return false;
}

/// Whether a buffer can be coded: a buffer before the start of streaming has
/// no codec state to go through and is a fault upstream.
template <typename Codec>
bool hasCodec(GstElement* element, const std::unique_ptr<Codec>& codec) {
    if (codec) return true;
    GST_ELEMENT_ERROR(element, CORE, NEGOTIATION, (nullptr), ("buffer before the start of streaming"));
    return false;
}

}  // namespace nox::gsm
