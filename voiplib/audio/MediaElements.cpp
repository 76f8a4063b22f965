/*
 * Keeps the list of elements the library needs and checks it against GStreamer's registry, looking
 * up factories without creating elements. Missing entries keep the list's order, and an empty
 * result means all were found.
 */
#include "nox/MediaElements.h"

#include <gst/gst.h>

#include <array>

#include "audio/GstStart.h"

namespace nox {

namespace {

namespace m = media;
constexpr std::array kRequired{m::Tee,         m::Queue,         m::CapsFilter,    m::FileWriter,
                               m::AlawEncoder, m::WavWriter,     m::SpeexEncoder,  m::SpeexDecoder,
                               m::NetworkSource, m::NetworkSink, m::Resampler,     m::HighPass,
                               m::AlawDecoder, m::GsmDecoder,    m::GsmEncoder,    m::SoundRenderer};

}  // namespace

std::span<const MediaElement> requiredMediaElements() noexcept { return kRequired; }

std::vector<MediaElement> missingMediaElements() {
    // Without GStreamer nothing can be looked up, so the whole list counts as missing.
    if (!audio::startGstreamer()) return {kRequired.begin(), kRequired.end()};
    std::vector<MediaElement> missing;
    for (const MediaElement& element : kRequired) {
        GstElementFactory* factory = gst_element_factory_find(element.factory);
        if (factory) {
            gst_object_unref(factory);
        } else {
            missing.push_back(element);
        }
    }
    return missing;
}

}  // namespace nox
