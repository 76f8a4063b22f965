#pragma once
// The fields of the gateway's main configuration record, each by its offset, width
// and encoding, read and written little-endian whatever the host. The console writes
// only the fields named here and sends every other byte back as it came.

#include <QString>

#include <cstdint>
#include <string_view>

#include "nox/Records.h"

namespace orca::admin {

enum class FieldType {
    Text,      ///< code page 1250, zero-terminated inside its width
    Unsigned16,
    Signed32,
};

struct MainConfigField {
    std::string_view name;
    int offset;
    int width;
    FieldType type;
};

namespace field {
inline constexpr MainConfigField IpAddress{"IP address", 2, 16, FieldType::Text};
inline constexpr MainConfigField NetworkMask{"network mask", 18, 16, FieldType::Text};
inline constexpr MainConfigField DefaultGateway{"default gateway", 34, 16, FieldType::Text};
inline constexpr MainConfigField DeviceName{"device name", 50, 64, FieldType::Text};
inline constexpr MainConfigField TcpPort{"TCP port", 114, 2, FieldType::Unsigned16};
inline constexpr MainConfigField MaxConnections{"maximum connections", 116, 4, FieldType::Signed32};
inline constexpr MainConfigField VoipPort{"VoIP port", 120, 2, FieldType::Unsigned16};
inline constexpr MainConfigField Codec{"codec", 122, 4, FieldType::Signed32};
inline constexpr MainConfigField MaxSendingTime{"maximum sending time", 150, 4, FieldType::Signed32};
inline constexpr MainConfigField BufferSize{"buffer size", 154, 4, FieldType::Signed32};
inline constexpr MainConfigField OutputLevel{"audio output level", 158, 4, FieldType::Signed32};
inline constexpr MainConfigField InputLevel{"audio input level", 162, 4, FieldType::Signed32};
inline constexpr MainConfigField InputBoost{"input amplification", 166, 4, FieldType::Signed32};
inline constexpr MainConfigField ProducerId{"producer id", 170, 2, FieldType::Unsigned16};
inline constexpr MainConfigField ModelId{"model id", 172, 2, FieldType::Unsigned16};
}  // namespace field

/// Every field the console edits, in record order.
inline constexpr MainConfigField kEditedFields[] = {
    field::IpAddress,  field::NetworkMask,    field::DefaultGateway, field::DeviceName, field::TcpPort,
    field::MaxConnections, field::VoipPort,   field::Codec,          field::MaxSendingTime,
    field::BufferSize, field::OutputLevel,    field::InputLevel,     field::InputBoost, field::ProducerId,
    field::ModelId,
};

/// The number in a numeric field (an unsigned 16-bit field as 0 to 65535).
std::int64_t readNumber(const nox::MainConfig& config, const MainConfigField& field);
/// Writes a numeric field; the value must fit it (the callers check their ranges).
void writeNumber(nox::MainConfig& config, const MainConfigField& field, std::int64_t value);

/// The text of a text field up to its first zero, at most `limit` bytes (width - 1
/// when 0), from code page 1250.
QString readText(const nox::MainConfig& config, const MainConfigField& field, int limit = 0);
/// The text in code page 1250, cut to `limit` bytes (width - 1 when 0), zero-padded
/// over the whole field so that its last byte is zero. Whether the field changed.
bool writeText(nox::MainConfig& config, const MainConfigField& field, const QString& text, int limit = 0);

}  // namespace orca::admin
