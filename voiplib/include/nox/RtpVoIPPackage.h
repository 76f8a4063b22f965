#pragma once

#include <cstdint>
#include <memory>

#include "nox/Export.h"
#include "nox/VoIPPackage.h"

namespace nox {

/// A received packet holding its own copy of the payload.
class NOX_EXPORT RtpVoIPPackage final : public VoIPPackage {
public:
    /// Copies `length` payload bytes. A packet without payload (length 0 or no
    /// bytes) makes an empty package: null data, length 0, sequence number -1.
    RtpVoIPPackage(const std::uint8_t* payload, unsigned int length, std::uint16_t sequenceNumber);
    ~RtpVoIPPackage() override;
    RtpVoIPPackage(const RtpVoIPPackage&) = delete;
    RtpVoIPPackage& operator=(const RtpVoIPPackage&) = delete;

    const std::uint8_t* getData() const override;
    unsigned int getDataCount() const override;
    int getSeqNum() const override;

private:
    std::unique_ptr<std::uint8_t[]> payload_;
    std::uint32_t length_ = 0;
    std::int32_t sequenceNumber_ = -1;
};

}  // namespace nox
