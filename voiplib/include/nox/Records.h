#pragma once

// The records of the control link between the library and a gateway, and the records
// that travel with them through the library's interface. The members follow the
// order of the fields on the wire; the library reads and writes them field by field
// (little-endian), so the in-memory layout of these structures does not matter.

#include <array>
#include <cstddef>
#include <cstdint>

#include "nox/FixedText.h"
#include "nox/RadioFrontEmuCommand.h"
#include "nox/SerialMode.h"

namespace nox {

/// Largest data tail of a record: parameter data, serial data, configuration upload.
inline constexpr std::size_t MaxRecordData = 4096;

/// A gateway user's rights.
struct Privileges {
    std::uint32_t level = 0;         ///< 0 to 999, lower is stronger; 0 is the administrator
    std::uint32_t reserved = 0;      ///< sent as 0, never read
    std::uint32_t radioControl = 0;  ///< bit 0: may press the radio panel's buttons remotely
    bool operator==(const Privileges&) const = default;
};

/// The gateway's greeting (type 0).
struct ProtocolInfo {
    std::uint16_t protocolMinor = 0;
    std::uint16_t protocolMajor = 0;
    std::uint32_t reserved = 0;  ///< not interpreted
    std::uint16_t softwareMinor = 0;
    std::uint16_t softwareMajor = 0;
    std::uint32_t softwareBuild = 0;
    bool operator==(const ProtocolInfo&) const = default;
};

/// A refusal (type 1). Reason 1 means refused; any other reason is an error.
struct Deny {
    std::uint32_t reason = 0;
    bool operator==(const Deny&) const = default;
};

/// A login (type 3).
struct LoginReq {
    FixedText<32> login;
    FixedText<32> password;
    std::uint32_t reserved = 0;
    bool operator==(const LoginReq&) const = default;
};

/// The answer to a login (type 4).
struct LoginAck {
    Privileges privileges;
    std::uint32_t rtpPort = 0;                    ///< the gateway's RTP port for this session
    std::array<std::uint8_t, 4> sessionToken{};  ///< repeated in the first RTP packet
    std::int32_t payloadType = 0;
    FixedText<64> deviceName;
    /// Radio type data as 16 little-endian words; word 1 is the radio model id.
    std::array<std::uint16_t, 16> radioTypeData{};
    bool operator==(const LoginAck&) const = default;
};

/// PTT (type 5): 1 on, 0 off, -1 query only.
struct SetPtt {
    std::int32_t state = 0;
    bool operator==(const SetPtt&) const = default;
};

/// A new user account (type 6); type 8 alters an account with the same fields.
struct UserAdd {
    FixedText<32> login;
    FixedText<32> password;
    Privileges privileges;
    bool operator==(const UserAdd&) const = default;
};
using UserAlter = UserAdd;

/// Deletes a user account (type 7).
struct UserDelete {
    FixedText<32> login;
    bool operator==(const UserDelete&) const = default;
};

/// The head of the user list (type 10). The count is read as signed: zero or less
/// means that no entries follow.
struct UserListAck {
    std::int32_t count = 0;
    bool operator==(const UserListAck&) const = default;
};

/// One account of the user list (type 11).
struct UserListEntry {
    FixedText<32> login;
    Privileges privileges;
    bool operator==(const UserListEntry&) const = default;
};

/// The gateway's main configuration, carried whole.
struct MainConfig {
    std::array<std::uint8_t, 202> bytes{};
    bool operator==(const MainConfig&) const = default;
};

/// The main configuration as the gateway reports it (type 13).
struct MainConfigGetAck {
    MainConfig config;
    bool operator==(const MainConfigGetAck&) const = default;
};

/// The main configuration to store (type 14).
struct MainConfigSave {
    MainConfig config;
    bool operator==(const MainConfigSave&) const = default;
};

/// Squelch (type 16): 0 activate, 1 deactivate (open), -1 query only.
struct UnlockSquelch {
    std::int32_t state = 0;
    bool operator==(const UnlockSquelch&) const = default;
};

/// The head of a firmware upgrade (types 17 and 20); the image follows raw.
struct FlashUpgrade {
    std::array<std::int32_t, 4> sectionSize{};
    bool operator==(const FlashUpgrade&) const = default;
};

/// The head of a server parameter request or answer. The lengths are signed on the
/// wire; a usable head has both at least 0 and their sum at most MaxRecordData.
struct ParameterOp {
    std::uint32_t operation = 0;
    std::int32_t length1 = 0;  ///< bytes the request carries
    std::int32_t length2 = 0;  ///< further bytes of the answer
    bool operator==(const ParameterOp&) const = default;
};

/// A server parameter request (type 18) or answer (type 19) with its data.
struct ParameterOpData {
    ParameterOp head;
    std::array<std::uint8_t, MaxRecordData> data{};
    bool operator==(const ParameterOpData&) const = default;
};

/// The GPIO pin states (type 103).
struct GpioPins {
    std::uint32_t pins = 0;
    bool operator==(const GpioPins&) const = default;
};

/// Asks for a serial port's parameters (type 200); port 255 is the keep-alive test.
struct SerialGetParamsReq {
    std::uint8_t port = 0;
    bool operator==(const SerialGetParamsReq&) const = default;
};

/// A serial port's parameters (type 201), not interpreted.
struct SerialGetParamsAck {
    std::array<std::uint8_t, 8> data{};
    bool operator==(const SerialGetParamsAck&) const = default;
};

/// Sets the use of a gateway serial port (type 202).
struct SerialSetParams {
    std::uint8_t port = 0;
    SerialMode mode = SerialPassThroughOff;  ///< one byte on the wire
    std::uint32_t reserved = 0;
    std::uint16_t reserved2 = 0;
    bool operator==(const SerialSetParams&) const = default;
};

/// The head of serial traffic (type 203, and the pass-through data of type 204).
struct SerialSendData {
    std::uint8_t port = 0;
    std::uint16_t length = 0;  ///< data bytes that follow, at most MaxRecordData
    bool operator==(const SerialSendData&) const = default;
};

/// Serial traffic with its data.
struct SerialData {
    SerialSendData head;
    std::array<std::uint8_t, MaxRecordData> data{};
    bool operator==(const SerialData&) const = default;
};

/// Asks the radio for its frame buffer (type 205; type 209 without a display refresh).
struct SerialFramebufferReq {
    std::uint8_t port = 0;
    bool operator==(const SerialFramebufferReq&) const = default;
};

/// The head of a configuration upload from the gateway (type 206).
struct SerialUploadConfig {
    std::uint8_t port = 0;
    std::uint32_t length = 0;  ///< data bytes that follow, at most MaxRecordData
    bool operator==(const SerialUploadConfig&) const = default;
};

/// A configuration upload with its data.
struct SerialUploadConfigData {
    SerialUploadConfig head;
    std::array<std::uint8_t, MaxRecordData> data{};
    bool operator==(const SerialUploadConfigData&) const = default;
};

/// A front-panel action (type 207): two frames of 1 to 64 bytes, zero-filled.
struct SerialGMFrontEmuAction {
    std::array<std::uint8_t, 64> data1{};
    std::array<std::uint8_t, 64> data2{};
    std::uint32_t length1 = 0;
    std::uint32_t length2 = 0;
    RadioFrontEmuCommand command = FrontEmuPress;
    bool operator==(const SerialGMFrontEmuAction&) const = default;
};

/// The front panel's display (answer of type 208). Valid when the cell count is at
/// most 64 and a non-zero row width divides it.
struct SerialGMFrontEmuGetDisplay {
    std::uint32_t cellCount = 0;
    std::uint32_t rowWidth = 0;
    std::array<std::uint16_t, 64> cells{};  ///< low byte the character, high byte the attribute
    std::array<std::uint8_t, 8> trailing{};  ///< the record's last 8 bytes, not interpreted
    bool operator==(const SerialGMFrontEmuGetDisplay&) const = default;
};

/// PTT changed at the gateway (type 501).
struct AsyncPttChanged {
    std::uint32_t state = 0;  ///< 1 on, 0 off
    FixedText<32> user;       ///< who keyed the radio
    bool operator==(const AsyncPttChanged&) const = default;
};

/// GPIO lines changed (type 502).
struct AsyncGpioChanged {
    std::uint32_t value = 0;  ///< bit set = line high
    std::uint32_t mask = 0;   ///< the lines reported
    bool operator==(const AsyncGpioChanged&) const = default;
};

/// Squelch changed (type 503).
struct AsyncSquelchChanged {
    std::uint32_t state = 0;  ///< 1 = squelch open
    bool operator==(const AsyncSquelchChanged&) const = default;
};

/// The outcome of a firmware upgrade (type 504).
struct AsyncUpgradeStatus {
    std::uint32_t result = 0;              ///< 0 = success
    std::array<std::uint8_t, 8> extra{};  ///< not interpreted
    bool operator==(const AsyncUpgradeStatus&) const = default;
};

/// A firmware image to upgrade a gateway with; the caller owns the image bytes.
struct FlashUpgradeData {
    std::array<std::int32_t, 4> sectionSize{};  ///< 0 for an empty section; an upgrade with a negative size is refused
    const std::uint8_t* image = nullptr;         ///< imageSize() bytes
    bool operator==(const FlashUpgradeData&) const = default;
};

/// The number of image bytes of an upgrade: the section sizes, each below 1 counted as 0.
constexpr std::uint64_t imageSize(const FlashUpgradeData& upgrade) noexcept {
    std::uint64_t total = 0;
    for (const std::int32_t size : upgrade.sectionSize) {
        total += size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
    return total;
}

/// The head of a firmware upgrade file.
struct FlashUpgradeFileHeader {
    std::array<char, 8> magic{};  ///< "NoxOrca" and a zero byte
    std::int32_t formatVersion = 0;
    std::uint16_t firmwareMinor = 0;
    std::uint16_t firmwareMajor = 0;
    std::uint32_t buildNumber = 0;
    bool operator==(const FlashUpgradeFileHeader&) const = default;
};

/// The shape of one serial line in the radio configuration block.
struct SerialParams {
    std::uint32_t rate = 0;
    char parity = 0;  ///< a parity letter such as 'n'
    std::uint8_t stopBits = 0;
    bool operator==(const SerialParams&) const = default;
};

/// Four words; part of the interface, not used by the system.
struct RandomVal {
    std::array<std::uint32_t, 4> values{};
    bool operator==(const RandomVal&) const = default;
};

}  // namespace nox
