/*
 * Fills packet-sized slots of the caller's buffer with substitute audio chosen by the payload
 * code. Each conceal() call that gets past its argument checks lengthens the gap count, which
 * alawNoise() reads to fade its noise and reset() sets back to zero.
 */
#include "LossConcealer.h"

#include <algorithm>

#include "nox/VoIPDataType.h"

namespace nox::voipsrc {

LossConcealer::LossConcealer(std::uint32_t seed) : random_(seed) {}

void LossConcealer::alawNoise(std::span<std::uint8_t> packet) {
    for (std::size_t j = 0; j + 1 < packet.size(); j += 2) {
        // -2 .. 2 around silence, truncated toward zero as the gateway's own
        // concealment does, divided down once the gap is long.
        int c = static_cast<int>(noise_(random_) / 32768.0 * 5.0 - 2.0);
        // calls_ holds the earlier calls of this gap: at 5 the divisor is 1, at 6 it is 2 and
        // leaves -1 .. 1, and from 7 on each value becomes 0, plain silence.
        if (calls_ > kNoiseFadeStart) c /= calls_ - kNoiseFadeStart;
        packet[j] = static_cast<std::uint8_t>(kAlawSilence + c);
        packet[j + 1] = kAlawSilence;
    }
}

std::size_t LossConcealer::conceal(int dataType, int packets, std::span<std::uint8_t> out) {
    const int size = VoIPDataType(static_cast<VoIPDataType::DataType>(dataType)).getPerPacketAudioSize();
    if (size <= 0 || packets <= 0) return 0;
    const auto packetBytes = static_cast<std::size_t>(size);
    // Only whole packets are written; a shorter rest of the buffer stays untouched.
    const std::size_t count = std::min(static_cast<std::size_t>(packets), out.size() / packetBytes);
    for (std::size_t p = 0; p < count; ++p) {
        const std::span<std::uint8_t> packet = out.subspan(p * packetBytes, packetBytes);
        switch (dataType) {
            case VoIPDataType::Alaw:
                alawNoise(packet);
                break;
            case VoIPDataType::Gsm:
                std::copy(kGsmSilenceFrame.begin(), kGsmSilenceFrame.end(), packet.begin());
                break;
            default:
                std::fill(packet.begin(), packet.end(), std::uint8_t{0});
                break;
        }
    }
    ++calls_;
    return count * packetBytes;
}

}  // namespace nox::voipsrc
