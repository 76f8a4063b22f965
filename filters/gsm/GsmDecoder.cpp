/*
 * Wraps libgsm's decoder: create() makes the codec state, and decode() runs whole frames through
 * it and stores the samples as little-endian bytes.
 */
#include "GsmDecoder.h"

#include <gsm.h>

#include <algorithm>
#include <array>

#include "Pcm16.h"

namespace nox::gsm {

std::unique_ptr<GsmDecoder> GsmDecoder::create() {
    GsmState state = createGsmState();
    if (!state) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<GsmDecoder>(new GsmDecoder(std::move(state)));
}

std::size_t GsmDecoder::decode(std::span<const std::uint8_t> coded, std::span<std::uint8_t> pcm) {
    // Integer division drops a partial frame on either side: 70 coded bytes hold two 33-byte
    // frames.
    const std::size_t frames = std::min(coded.size() / kFrameBytes, pcm.size() / kPcmBytesPerFrame);
    std::array<gsm_byte, kFrameBytes> frame;
    std::array<gsm_signal, kSamplesPerFrame> samples;
    for (std::size_t f = 0; f < frames; ++f) {
        // libgsm takes a non-const pointer; the coded buffer is only ours to read.
        std::copy_n(coded.begin() + f * kFrameBytes, kFrameBytes, frame.begin());
        // A rejected frame still fills its place with silence, so later frames keep their position
        // in time.
        if (gsm_decode(state_.get(), frame.data(), samples.data()) != 0) samples.fill(0);
        std::uint8_t* out = pcm.data() + f * kPcmBytesPerFrame;
        for (std::size_t i = 0; i < kSamplesPerFrame; ++i) media::writeS16LE(out + 2 * i, samples[i]);
    }
    return frames * kPcmBytesPerFrame;
}

}  // namespace nox::gsm
