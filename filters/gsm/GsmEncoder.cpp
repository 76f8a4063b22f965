#include "GsmEncoder.h"

#include <gsm.h>

#include <algorithm>
#include <array>

#include "Pcm16.h"

namespace nox::gsm {

std::unique_ptr<GsmEncoder> GsmEncoder::create() {
    GsmState state = createGsmState();
    if (!state) return nullptr;
    return std::unique_ptr<GsmEncoder>(new GsmEncoder(std::move(state)));
}

void GsmEncoder::encodeFrame(std::span<const std::uint8_t> pcm, std::span<std::uint8_t, kFrameBytes> frame) {
    // libgsm takes a non-const pointer, so the samples go through a copy of
    // our own: the caller's buffer may be shared with other branches.
    std::array<gsm_signal, kSamplesPerFrame> samples{};
    const std::size_t count = std::min(pcm.size() / 2, kSamplesPerFrame);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = media::readS16LE(pcm.data() + 2 * i);
    gsm_encode(state_.get(), samples.data(), frame.data());
}

}  // namespace nox::gsm
