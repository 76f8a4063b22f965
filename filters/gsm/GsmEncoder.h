#pragma once

// Encodes 8000 Hz mono S16LE PCM into GSM 06.10 frames, one frame at a time.
// The codec history carries from frame to frame, so feed one stream in order.

#include <cstdint>
#include <memory>
#include <span>

#include "GsmFrame.h"

namespace nox::gsm {

class GsmEncoder {
public:
    /// Null when the codec state cannot be allocated.
    static std::unique_ptr<GsmEncoder> create();

    /// Encodes up to one frame of S16LE PCM (at most kPcmBytesPerFrame bytes;
    /// any odd last byte is ignored) into `frame`. A shorter input is completed
    /// with silence; the input itself is only read.
    void encodeFrame(std::span<const std::uint8_t> pcm, std::span<std::uint8_t, kFrameBytes> frame);

private:
    explicit GsmEncoder(GsmState state) : state_(std::move(state)) {}

    GsmState state_;
};

}  // namespace nox::gsm
