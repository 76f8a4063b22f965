#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace nox {

/// Record type codes of the control link. Two of them never travel on the wire:
/// ConnectionLost and NoAnswer exist only inside the library.
struct RecordType {
    static constexpr std::int32_t ConnectionLost = -1;
    static constexpr std::int32_t ProtocolInfo = 0;
    static constexpr std::int32_t Deny = 1;
    static constexpr std::int32_t Ack = 2;
    static constexpr std::int32_t LoginReq = 3;
    static constexpr std::int32_t LoginAck = 4;
    static constexpr std::int32_t SetPtt = 5;
    static constexpr std::int32_t UserAdd = 6;
    static constexpr std::int32_t UserDelete = 7;
    static constexpr std::int32_t UserAlter = 8;
    static constexpr std::int32_t UserListReq = 9;
    static constexpr std::int32_t UserListAck = 10;
    static constexpr std::int32_t UserListEntry = 11;
    static constexpr std::int32_t MainConfigReq = 12;
    static constexpr std::int32_t MainConfigGetAck = 13;
    static constexpr std::int32_t MainConfigSave = 14;
    static constexpr std::int32_t RestartReq = 15;
    static constexpr std::int32_t UnlockSquelch = 16;
    static constexpr std::int32_t FlashUpgradeBefore12 = 17;  ///< for gateways below protocol 1.2
    static constexpr std::int32_t ParameterOpReq = 18;
    static constexpr std::int32_t ParameterOpAck = 19;
    static constexpr std::int32_t FlashUpgrade = 20;
    static constexpr std::int32_t ClearOutputs = 100;
    static constexpr std::int32_t SetOutputs = 101;
    static constexpr std::int32_t GpioReadReq = 102;
    static constexpr std::int32_t GpioPins = 103;
    static constexpr std::int32_t Reply104 = 104;
    static constexpr std::int32_t Reply105 = 105;
    static constexpr std::int32_t Reply106 = 106;
    static constexpr std::int32_t GpioStateReq = 108;
    static constexpr std::int32_t SerialGetParamsReq = 200;
    static constexpr std::int32_t SerialGetParamsAck = 201;
    static constexpr std::int32_t SerialSetParams = 202;
    static constexpr std::int32_t SerialSendData = 203;
    static constexpr std::int32_t PassThroughData = 204;
    static constexpr std::int32_t SerialFramebufferReq = 205;
    static constexpr std::int32_t SerialUploadConfig = 206;
    static constexpr std::int32_t SerialGMFrontEmuAction = 207;
    /// The console's display request (no body) and the gateway's display answer.
    static constexpr std::int32_t SerialGMFrontEmuGetDisplay = 208;
    static constexpr std::int32_t SerialFramebufferReqNoDisplay = 209;
    static constexpr std::int32_t AsyncPttChanged = 501;
    static constexpr std::int32_t AsyncGpioChanged = 502;
    static constexpr std::int32_t AsyncSquelchChanged = 503;
    static constexpr std::int32_t AsyncUpgradeStatus = 504;
    static constexpr std::int32_t NoAnswer = 1000;
};

/// The record type that starts every frame.
struct Header {
    std::int32_t type = RecordType::NoAnswer;
};

/// Room for the largest body: a parameter head and its 4096 data bytes.
inline constexpr std::size_t PacketBodySize = 4108;

/// One frame of the control link in memory: the type and the body bytes as they
/// travel on the wire (little-endian, at the offsets of the record). Only the length
/// that the type fixes is meaningful; the rest of the body is zero or left over.
struct Packet {
    Header header;
    std::array<std::uint8_t, PacketBodySize> body{};
};

static_assert(sizeof(Packet) == 4112, "a type word and the largest body");

}  // namespace nox
