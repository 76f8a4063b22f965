/*
 * Maps a payload code to its decoder through a fixed table and builds the element from the row
 * found. An unknown code is turned away before GStreamer is started.
 */
#include "audio/PayloadDecoder.h"
#include "nox/MediaElements.h"

#include <array>

#include "audio/GstStart.h"
#include "audio/SpeexHeader.h"
#include "nox/VoIPDataType.h"

namespace nox::audio {

namespace {

constexpr std::array kDecoders{
    PayloadDecoder{VoIPDataType::Alaw, media::AlawDecoder.factory, "Nox Alaw Decoder"},
    PayloadDecoder{VoIPDataType::Gsm, media::GsmDecoder.factory, "Nox Gsm Decoder"},
    PayloadDecoder{VoIPDataType::Speex, media::SpeexDecoder.factory, "Nox Speex Decoder"},
};

}  // namespace

// Points into the static table: valid for the whole run, not to be freed.
const PayloadDecoder* payloadDecoder(std::int32_t dataType) {
    for (const PayloadDecoder& decoder : kDecoders) {
        if (decoder.dataType == dataType) return &decoder;
    }
    return nullptr;
}

GstElement* makePayloadDecoder(std::int32_t dataType) {
    const PayloadDecoder* decoder = payloadDecoder(dataType);
    if (!decoder || !startGstreamer()) return nullptr;
    GstElement* element = gst_element_factory_make(decoder->factory, decoder->name);
    if (!element) {
        GST_WARNING("no element \"%s\" for payload %d", decoder->factory, dataType);
        return nullptr;
    }
    // The headers go in before the caller gets the element; if that fails, the floating element is
    // released here.
    if (dataType == VoIPDataType::Speex && !feedSpeexHeader(element)) {
        gst_object_ref_sink(element);
        gst_object_unref(element);
        return nullptr;
    }
    return element;
}

}  // namespace nox::audio
