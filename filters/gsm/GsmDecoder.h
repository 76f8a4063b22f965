#pragma once

// Decodes GSM 06.10 frames into 8000 Hz mono S16LE PCM. The codec history
// carries from frame to frame, so feed one stream in order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "GsmFrame.h"

namespace nox::gsm {

class GsmDecoder {
public:
    /// Null when the codec state cannot be allocated.
    static std::unique_ptr<GsmDecoder> create();

    /// Decodes every whole frame of `coded`, in order, into consecutive
    /// kPcmBytesPerFrame bytes of `pcm`; a trailing partial frame is ignored and
    /// a frame that is not GSM 06.10 decodes to silence. Frames that do not fit
    /// in `pcm` are not decoded. Returns the bytes written.
    std::size_t decode(std::span<const std::uint8_t> coded, std::span<std::uint8_t> pcm);

private:
    explicit GsmDecoder(GsmState state) : state_(std::move(state)) {}

    GsmState state_;
};

}  // namespace nox::gsm
