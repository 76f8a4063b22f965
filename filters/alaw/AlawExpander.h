#pragma once

// G.711 A-law expansion into 16-bit linear PCM.

#include <cstddef>
#include <cstdint>
#include <span>

namespace nox::alaw {

class AlawExpander {
public:
    /// The linear value of one A-law code (ITU-T G.711).
    static constexpr std::int16_t decode(std::uint8_t code) {
        const int b = (code & 0x7F) ^ 0x55;
        const int segment = b >> 4;
        const int mantissa = b & 0x0F;
        const int magnitude = segment == 0 ? 16 * mantissa + 8 : (16 * mantissa + 264) << (segment - 1);
        return static_cast<std::int16_t>((code & 0x80) ? magnitude : -magnitude);
    }

    /// Expands each code into one S16LE sample of `pcm`, as many as fit.
    /// Returns the bytes written: twice the codes expanded.
    static std::size_t expand(std::span<const std::uint8_t> codes, std::span<std::uint8_t> pcm);
};

}  // namespace nox::alaw
