#pragma once

#include <chrono>
#include <cstddef>
#include <span>

namespace nox {

enum class IoStatus {
    Ok,        ///< the bytes asked for (or, for read, at least one) arrived
    TimedOut,  ///< nothing more arrived in time; the stream is still usable
    Closed,    ///< the peer ended the connection
    Failed,    ///< an error, or the stream was shut down or closed here
};

struct ReadResult {
    IoStatus status;
    std::size_t bytes;  ///< how many bytes landed in the buffer, whatever the status
};

/// A connected byte stream with bounded waits. One thread may read while another writes;
/// shutdown() may be called from any thread at any time; close() only by the owner once
/// no other thread uses the stream.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    /// Waits up to `timeout` for data and reads what is there, at most the buffer's size.
    virtual ReadResult read(std::span<std::byte> buffer, std::chrono::milliseconds timeout) = 0;

    /// Fills the whole buffer; `timeout` bounds the whole call.
    ReadResult readExactly(std::span<std::byte> buffer, std::chrono::milliseconds timeout);

    /// Writes every byte or fails; a peer that takes nothing for the write time-out fails it.
    /// After a failed write the stream is out of step and no longer connected.
    virtual bool writeAll(std::span<const std::byte> data) = 0;

    /// Makes a blocked read or write return at once and every later one fail. Nothing more
    /// goes out, not even a TLS close notice.
    virtual void shutdown() noexcept = 0;

    /// Ends the connection (a TLS stream says goodbye first, once) and frees the socket.
    virtual void close() noexcept = 0;

    /// Connected, and neither shut down, closed, nor found broken by a read or write.
    virtual bool isConnected() const noexcept = 0;
};

}  // namespace nox
