#pragma once

// libgsm called directly, frame by frame: the coding our filters must reproduce.

#include <gsm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace nox::test {

/// Encodes `pcm` with a fresh libgsm state; a last short frame is completed with silence.
inline std::vector<std::uint8_t> referenceEncode(std::span<const std::int16_t> pcm) {
    ::gsm state = gsm_create();
    std::vector<std::uint8_t> coded;
    for (std::size_t start = 0; start < pcm.size(); start += 160) {
        std::array<gsm_signal, 160> frame{};
        std::copy_n(pcm.begin() + start, std::min<std::size_t>(160, pcm.size() - start), frame.begin());
        std::array<gsm_byte, 33> bytes;
        gsm_encode(state, frame.data(), bytes.data());
        coded.insert(coded.end(), bytes.begin(), bytes.end());
    }
    gsm_destroy(state);
    return coded;
}

/// Decodes whole 33-byte frames with a fresh libgsm state.
inline std::vector<std::int16_t> referenceDecode(std::span<const std::uint8_t> coded) {
    ::gsm state = gsm_create();
    std::vector<std::int16_t> pcm;
    for (std::size_t start = 0; start + 33 <= coded.size(); start += 33) {
        std::array<gsm_byte, 33> bytes;
        std::copy_n(coded.begin() + start, 33, bytes.begin());
        std::array<gsm_signal, 160> frame;
        gsm_decode(state, bytes.data(), frame.data());
        pcm.insert(pcm.end(), frame.begin(), frame.end());
    }
    gsm_destroy(state);
    return pcm;
}

}  // namespace nox::test
