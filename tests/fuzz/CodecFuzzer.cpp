// Any payload through the GSM 06.10 decoder and the A-law expander, into an output of
// any size: neither may write past the output, and each writes exactly the whole
// frames (samples) that both the payload and the output have room for.
//
// Input: u16 size of the output, then the payload.

#include <cstdlib>
#include <memory>

#include "AlawExpander.h"
#include "FuzzInput.h"
#include "GsmDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nox;
    using fuzz::require;
    fuzz::FuzzInput in({data, size});
    const std::size_t capacity = in.u16();
    const auto payload = in.rest();
    // Exactly as large as asked, so that AddressSanitizer sees a byte written past it.
    const auto pcm = std::make_unique<std::uint8_t[]>(capacity);
    const std::span<std::uint8_t> out(pcm.get(), capacity);

    const auto decoder = gsm::GsmDecoder::create();
    require(decoder != nullptr);
    const std::size_t frames = std::min(payload.size() / gsm::kFrameBytes, capacity / gsm::kPcmBytesPerFrame);
    require(decoder->decode(payload, out) == frames * gsm::kPcmBytesPerFrame);

    const std::size_t samples = std::min(payload.size(), capacity / 2);
    require(alaw::AlawExpander::expand(payload, out) == samples * 2);
    for (std::size_t i = 0; i < samples; ++i) {
        const auto sample = static_cast<std::int16_t>(out[2 * i] | (out[2 * i + 1] << 8));
        require(sample == alaw::AlawExpander::decode(payload[i]));
    }
    return 0;
}
