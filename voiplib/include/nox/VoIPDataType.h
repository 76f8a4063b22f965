#pragma once

#include <cstdint>

#include "nox/Export.h"

namespace nox {

/// The audio payload of a gateway link, as the gateway chose it at login. Every
/// part of the audio path reads the same object, so they all agree on the coding.
class NOX_EXPORT VoIPDataType {
public:
    /// The payload code as the gateway sends it. Codes outside this list are kept
    /// as given: a link may carry a code that no graph can handle.
    enum DataType : std::int32_t {
        Undefined = -1,
        Alaw = 1,   ///< G.711 A-law, 8 bits a sample
        Gsm = 2,    ///< GSM 06.10 full rate, one 33-byte frame a packet
        Speex = 3,  ///< Speex, one 20-byte frame a packet
    };

    VoIPDataType() noexcept = default;
    explicit VoIPDataType(DataType type) noexcept : type_(type) {}
    VoIPDataType(const VoIPDataType&) noexcept = default;
    VoIPDataType& operator=(const VoIPDataType&) noexcept = default;
    virtual ~VoIPDataType();

    DataType getDataType() const noexcept { return type_; }
    /// True for every code but Undefined, also for codes this class does not know.
    bool isDefined() const noexcept;
    /// The RTP clock rate of the link: 8000 for the known payloads, else -1.
    int getClockRate() const noexcept;
    /// Bytes of one 20 ms packet: 160, 33 or 20 for the known payloads, else -1.
    int getPerPacketAudioSize() const noexcept;

private:
    DataType type_ = Undefined;
};

}  // namespace nox
