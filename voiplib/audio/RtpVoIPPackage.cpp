/*
 * Holds one packet's payload in a buffer of its own, filled by the constructor together with the
 * sequence number.
 */
#include "nox/RtpVoIPPackage.h"

#include <algorithm>

namespace nox {

RtpVoIPPackage::RtpVoIPPackage(const std::uint8_t* payload, unsigned int length,
                               std::uint16_t sequenceNumber) {
    // Returns before anything is stored, so the sequence number passed with a null or empty
    // payload is not kept.
    if (!payload || length == 0) return;
    payload_ = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    std::copy_n(payload, length, payload_.get());
    length_ = length;
    sequenceNumber_ = sequenceNumber;
}

RtpVoIPPackage::~RtpVoIPPackage() = default;

const std::uint8_t* RtpVoIPPackage::getData() const { return payload_.get(); }

unsigned int RtpVoIPPackage::getDataCount() const { return length_; }

int RtpVoIPPackage::getSeqNum() const { return sequenceNumber_; }

}  // namespace nox
