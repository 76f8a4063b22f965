#pragma once

// Framing of the control link: how many bytes follow a record type, read from a
// byte source, and how many a record takes when it is sent. The console and the
// gateway each have their own two tables; the library uses the console's, the
// gateway emulator the gateway's.
//
// There is no resynchronisation on this link: a record that cannot be framed (an
// unknown type, a length beyond its field, a short read) leaves the stream out of
// step, and the only way back is a new connection. readFrame says so with a status
// for which dropsLink() is true.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "nox/Packet.h"

namespace nox::wire {

/// The end of the link that reads or sends.
enum class Peer { Console, Gateway };

/// Where the console's reader hands a record: an answer goes to the reply queue, a
/// notice to the asynchronous sink. The gateway's reader reports the same value for a
/// type; it has no use there.
enum class Route { Reply, Notice };

inline constexpr std::size_t FrameTypeSize = 4;
inline constexpr std::size_t MaxFrameSize = FrameTypeSize + PacketBodySize;

/// How one bounded read of a byte source ended.
enum class ReadOutcome {
    Complete,  ///< every byte asked for arrived
    TimedOut,  ///< the source's time bound passed first
    Closed,    ///< the peer closed the connection
    Failed,    ///< any other failure of the source
};

struct ReadResult {
    ReadOutcome outcome;
    std::size_t count;  ///< bytes placed at the start of the buffer, also when not complete
};

/// Where records are read from, such as a socket. Each call must return within the
/// source's own time bound; the framing never asks for more than MaxFrameSize bytes
/// in all for one record.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// Fills all of `into`, or says why not.
    virtual ReadResult readExactly(std::span<std::uint8_t> into) = 0;
};

/// Where frames are written to. A write is complete or the link counts as lost.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    /// Writes all of `bytes`; false when that could not be done.
    virtual bool writeAll(std::span<const std::uint8_t> bytes) = 0;
};

enum class FrameStatus {
    Record,       ///< a whole record was read
    Idle,         ///< no byte arrived within the source's bound; the stream is still in step
    Closed,       ///< the peer closed the connection
    ReadFailed,   ///< the source failed or timed out after the record had begun
    UnknownType,  ///< the type is not in the reader's table; its body length is unknown
    BadLength,    ///< a variable record's head gives a length beyond its field
};

/// Whether the stream can no longer be trusted, so that the link must be dropped.
constexpr bool dropsLink(FrameStatus status) {
    return status != FrameStatus::Record && status != FrameStatus::Idle;
}

struct FrameRead {
    FrameStatus status;
    Route route;  ///< meaningful for a Record only
};

/// Reads one record by the table of `reader` into `packet`: the type, then the body at
/// the offsets of the frame. The packet's type is set once the type code has been read
/// (so an UnknownType packet names the type); its body is undefined unless the status
/// is Record. Nothing after an unknown type or a bad head is read.
FrameRead readFrame(ByteSource& source, Peer reader, Packet& packet);

enum class SendStatus {
    Ready,        ///< the frame was built (or, for writeFrame, written)
    NotSendable,  ///< the type is not in the sender's table: nothing to write
    BadLength,    ///< a variable record's head gives a length beyond its field: refused
    WriteFailed,  ///< the sink could not write the whole frame
};

using FrameBytes = std::array<std::uint8_t, MaxFrameSize>;

struct EncodedFrame {
    SendStatus status;
    std::size_t size;  ///< frame bytes at the start of the buffer; 0 unless Ready
};

/// Builds the frame of `packet` by the table of `sender`: the type, then as much of the
/// body as the type fixes (for a variable record, its head and the tail the head gives).
EncodedFrame encodeFrame(const Packet& packet, Peer sender, FrameBytes& out);

/// encodeFrame, then one complete write of the frame to `sink`.
SendStatus writeFrame(ByteSink& sink, const Packet& packet, Peer sender);

}  // namespace nox::wire
