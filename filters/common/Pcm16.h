#pragma once

// Signed 16-bit little-endian samples, read and written byte by byte so that
// the byte order on the wire never depends on the host.

#include <cstdint>

namespace nox::media {

inline std::int16_t readS16LE(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

inline void writeS16LE(std::uint8_t* bytes, std::int16_t sample) {
    const auto value = static_cast<std::uint16_t>(sample);
    bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace nox::media
