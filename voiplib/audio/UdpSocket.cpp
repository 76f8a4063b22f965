/*
 * Owns one non-blocking IPv4 UDP descriptor, -1 meaning none, and closes it on destruction or when
 * another socket is moved in. bind creates the socket; receive, sendTo and drain then return at
 * once instead of waiting, so a reader polls first and reads until errno reports that nothing is
 * left.
 */
#include "audio/UdpSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace nox::audio {

UdpSocket::~UdpSocket() { close(); }

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void UdpSocket::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

UdpSocket UdpSocket::bind(in_addr address, std::uint16_t port) noexcept {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    // Takes ownership of fd here, so a failed bind below closes it on return.
    UdpSocket socket(fd);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return {};
    return socket;
}

// After a bind to port 0 this tells which port the system picked; 0 means there is no socket or
// the query failed.
std::uint16_t UdpSocket::localPort() const noexcept {
    if (fd_ < 0) return 0;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

ssize_t UdpSocket::receive(std::uint8_t* buffer, std::size_t size, sockaddr_in& from) noexcept {
    socklen_t length = sizeof from;
    ssize_t received;
    do {
        received = ::recvfrom(fd_, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
    } while (received < 0 && errno == EINTR);
    // The datagram is already consumed. An errno other than EAGAIN lets a caller that reads until
    // EAGAIN go on to the next one.
    if (received >= 0 && (length != sizeof from || from.sin_family != AF_INET)) {
        errno = EAFNOSUPPORT;
        return -1;
    }
    return received;
}

bool UdpSocket::sendTo(const std::uint8_t* data, std::size_t size, const sockaddr_in& to) noexcept {
    ssize_t sent;
    do {
        sent = ::sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

void UdpSocket::drain(std::size_t limit) noexcept {
    std::uint8_t scratch[1];
    // An interrupted call uses up one turn; other errors, an empty socket included, end the loop.
    for (std::size_t i = 0; i < limit; ++i) {
        // A datagram longer than the buffer is still consumed whole.
        if (::recv(fd_, scratch, sizeof scratch, MSG_TRUNC) < 0 && errno != EINTR) return;
    }
}

}  // namespace nox::audio
