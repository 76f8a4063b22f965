#pragma once

// GSM 06.10 full-rate framing shared by the encoder and the decoder, and the
// libgsm state they both own.

#include <cstddef>
#include <memory>

struct gsm_state;

namespace nox::gsm {

/// Samples of 8000 Hz PCM in one 20 ms frame.
inline constexpr std::size_t kSamplesPerFrame = 160;
/// Bytes of S16LE PCM in one frame.
inline constexpr std::size_t kPcmBytesPerFrame = kSamplesPerFrame * 2;
/// Bytes of one coded frame.
inline constexpr std::size_t kFrameBytes = 33;

/// Bytes of PCM that `codedBytes` decode to: whole frames only, a trailing
/// partial frame yields nothing.
constexpr std::size_t decodedSize(std::size_t codedBytes) { return codedBytes / kFrameBytes * kPcmBytesPerFrame; }

struct GsmStateDeleter {
    void operator()(gsm_state* state) const;
};
/// A libgsm codec state, in its exact (default) mode.
using GsmState = std::unique_ptr<gsm_state, GsmStateDeleter>;

/// A fresh codec state; null when libgsm cannot allocate one.
GsmState createGsmState();

}  // namespace nox::gsm
