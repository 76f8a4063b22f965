/*
 * Looks up clock rate and packet size per payload in one table, answering -1 for a type without a
 * row.
 */
#include "nox/VoIPDataType.h"

namespace nox {

namespace {

struct PayloadFacts {
    VoIPDataType::DataType type;
    int clockRate;
    int bytesPerPacket;  // one 20 ms packet
};

// At 8000 Hz a 20 ms packet covers 160 samples: A-law spends one byte on each, hence 160, while
// GSM and Speex code them as one frame of 33 or 20 bytes.
constexpr PayloadFacts kPayloads[] = {
    {VoIPDataType::Alaw, 8000, 160},
    {VoIPDataType::Gsm, 8000, 33},
    {VoIPDataType::Speex, 8000, 20},
};

const PayloadFacts* find(VoIPDataType::DataType type) noexcept {
    for (const PayloadFacts& facts : kPayloads) {
        if (facts.type == type) return &facts;
    }
    return nullptr;
}

}  // namespace

VoIPDataType::~VoIPDataType() = default;

bool VoIPDataType::isDefined() const noexcept { return type_ != Undefined; }

int VoIPDataType::getClockRate() const noexcept {
    const PayloadFacts* facts = find(type_);
    return facts ? facts->clockRate : -1;
}

int VoIPDataType::getPerPacketAudioSize() const noexcept {
    const PayloadFacts* facts = find(type_);
    return facts ? facts->bytesPerPacket : -1;
}

}  // namespace nox
