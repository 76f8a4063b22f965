#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>

namespace nox::voipsrc {

/// GSM 06.10 full-rate frame that libgsm makes of 20 ms of silence.
inline constexpr std::array<std::uint8_t, 33> kGsmSilenceFrame = {
    0xD8, 0x20, 0xA2, 0xE1, 0x5A, 0x50, 0x00, 0x49, 0x24, 0x92, 0x49, 0x24, 0x50, 0x00, 0x49, 0x24, 0x92,
    0x49, 0x24, 0x50, 0x00, 0x49, 0x24, 0x92, 0x49, 0x24, 0x50, 0x00, 0x49, 0x24, 0x92, 0x49, 0x24};

/// The A-law code both halves of a concealment word start from: silence.
inline constexpr std::uint8_t kAlawSilence = 0x55;

/// Concealment calls after the last real packet before the A-law noise fades.
inline constexpr int kNoiseFadeStart = 4;

/// What the network source plays where packets are missing: for A-law a faint
/// comfort noise around silence that fades as the gap grows, for GSM the frame
/// of silence, for Speex a frame of zeros. Not thread-safe; its owner locks.
class LossConcealer {
public:
    /// `seed` starts the noise, so that tests can repeat it.
    explicit LossConcealer(std::uint32_t seed);

    /// Writes `packets` concealment packets of the payload code `dataType` (1
    /// A-law, 2 GSM, 3 Speex) from the start of `out`, as many as fit, and
    /// counts one more concealment call. Returns the bytes written: 0 for a code
    /// with no packet size.
    std::size_t conceal(int dataType, int packets, std::span<std::uint8_t> out);

    /// A real packet arrived: the next gap starts with full noise again.
    void reset() noexcept { calls_ = 0; }
    /// Concealment calls since the last reset.
    int calls() const noexcept { return calls_; }

private:
    void alawNoise(std::span<std::uint8_t> packet);

    std::minstd_rand random_;
    std::uniform_int_distribution<int> noise_{0, 32767};
    int calls_ = 0;
};

}  // namespace nox::voipsrc
