#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace nox::audio {

/// A non-blocking UDP/IPv4 socket, closed with the object. No address reuse is
/// asked for, so a port that another socket holds fails to bind.
class UdpSocket {
public:
    UdpSocket() noexcept = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    /// A socket bound to `address`:`port` (0 for any free port); an invalid
    /// socket when that fails.
    static UdpSocket bind(in_addr address, std::uint16_t port) noexcept;

    bool isValid() const noexcept { return fd_ >= 0; }
    int fd() const noexcept { return fd_; }
    /// The bound port, 0 for an invalid socket.
    std::uint16_t localPort() const noexcept;

    /// One datagram, or -1 with errno set (EAGAIN when nothing waits).
    ssize_t receive(std::uint8_t* buffer, std::size_t size, sockaddr_in& from) noexcept;
    /// Sends one datagram; a failure is left to the caller to ignore.
    bool sendTo(const std::uint8_t* data, std::size_t size, const sockaddr_in& to) noexcept;
    /// Reads and discards every datagram waiting, at most `limit` of them.
    void drain(std::size_t limit) noexcept;

private:
    explicit UdpSocket(int fd) noexcept : fd_(fd) {}
    void close() noexcept;

    int fd_ = -1;
};

}  // namespace nox::audio
