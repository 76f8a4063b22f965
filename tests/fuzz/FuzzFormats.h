#pragma once

// The operations each fuzz target reads from its input, shared with the seed maker.
// An operation code is taken modulo its enum's Count, so every byte means something.

#include <cstdint>

namespace nox::fuzz {

/// Operations per input at most, so that no input runs long.
inline constexpr int MaxOperations = 256;

/// The radio models (RadioType 0 to 4).
inline constexpr int RadioModels = 5;

/// serial_fuzzer: notices to a model's adapter and bytes to its pattern decoder.
enum class SerialOp : std::uint8_t {
    SerialNotice,   ///< chunk: the body of a serial data notice (203)
    GpioNotice,     ///< chunk: the body of a GPIO notice (502)
    UpgradeNotice,  ///< chunk: the body of an upgrade outcome (504)
    AnyNotice,      ///< u32 type, chunk: a body under any type
    DecodeBytes,    ///< chunk: bytes into the decoder's own ring, then a decode
    LinkFlags,      ///< u8: bit 0 not connected, bit 1 busy, bit 2 broken
    Count,
};

/// rtp_fuzzer: datagrams to a running session, and its reader's calls.
enum class RtpOp : std::uint8_t {
    Datagram,  ///< u8 sender (bit 0: an address that is no destination), chunk: the datagram
    Take,      ///< takes one packet
    Flush,     ///< drops the first source's packets
    Waiting,   ///< asks how many wait
    Count,
};

/// voipsrc_fuzzer: packets through the network source's jitter queue.
enum class VoIPSourceOp : std::uint8_t {
    Packet,       ///< chunk: one payload
    SizedPacket,  ///< u16 size, u8 fill: a payload of any size cheaply
    Fill,         ///< u16: the size of the sample buffer, at most the sample's
    SetType,      ///< u8: the session's payload code, as a signed byte
    Blocking,     ///< u8 flag
    Flush,        ///< u8 flag
    GraphState,   ///< u8: Stopped, Paused, Running (modulo 3)
    Restart,
    Interrupt,
    Resume,
    Detach,       ///< detaches the session, or attaches it again
    Count,
};

/// manager_fuzzer: an administrator's requests, each with the chunk the gateway answers
/// with. The gateway answers the n-th request it reads with the n-th chunk, whatever
/// the bytes, so a request the manager refuses to send shifts the answers.
enum class ManagerOp : std::uint8_t {
    Parameter,   ///< u32 operation, u32 length 1, u32 length 2, chunk: data; then the answer chunk
    UserList,    ///< answer chunk
    MainConfig,  ///< answer chunk
    Display,     ///< answer chunk
    Upgrade,     ///< answer chunk: to the head and then to the (empty) image
    Count,
};

}  // namespace nox::fuzz
