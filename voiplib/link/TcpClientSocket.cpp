/*
 * Runs one IPv4 connection on a non-blocking descriptor: reads and writes try the system call
 * first and wait in waitForSocket only when the kernel has nothing to give or no room. An object
 * serves one connection, through connect() or adopt(), and used_ stays set afterwards. Another
 * thread may call shutdown() to wake a blocked read or write. Both use fd_ without the lock, so
 * they must have returned before close() frees it.
 */
#include "link/TcpClientSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "link/SocketWait.h"

namespace nox {

TcpClientSocket::TcpClientSocket(SocketTimeouts timeouts) : timeouts_(timeouts) {}

TcpClientSocket::~TcpClientSocket() { close(); }

// Owns fd from here on, even when it cannot be made non-blocking: the socket then reports not
// connected, and its destructor closes fd.
std::unique_ptr<TcpClientSocket> TcpClientSocket::adopt(int fd, SocketTimeouts timeouts) {
    auto socket = std::make_unique<TcpClientSocket>(timeouts);
    socket->fd_ = fd;
    socket->used_ = true;
    const int flags = ::fcntl(fd, F_GETFL);
    socket->connected_ = flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    return socket;
}

ConnectResult TcpClientSocket::connect(const in_addr& address, std::uint16_t port) {
    if (used_) return {ConnectStatus::AlreadyUsed, std::nullopt};
    used_ = true;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return {ConnectStatus::NetworkError, std::nullopt};
    // Every record is written on its own; Nagle would hold the second of two back
    // until the gateway's delayed acknowledgement. Without it the link still works.
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    {
        std::lock_guard lock(descriptorMutex_);
        fd_ = fd;
    }

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr = address;
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        error = errno;
        // An interrupted connect goes on in the background, as a non-blocking one does.
        if (error == EINPROGRESS || error == EINTR) {
            const auto waited = waitForSocket(fd, POLLOUT, SteadyClock::now() + timeouts_.connect);
            if (waited == WaitResult::TimedOut) {
                close();
                return {ConnectStatus::TimedOut, std::nullopt};
            }
            // SO_ERROR replaces EINPROGRESS with the final outcome: 0 for a connection made,
            // ECONNREFUSED for a port nobody listens on.
            socklen_t length = sizeof error;
            if (waited == WaitResult::Failed || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = EIO;
        }
    }
    // A shutdown() during the wait wins over a connect that succeeded; error is 0 then, so the
    // result is NetworkError.
    if (error == 0 && !shutDown_) {
        connected_ = true;
        return {ConnectStatus::Connected, std::nullopt};
    }
    close();
    return {error == ECONNREFUSED ? ConnectStatus::Refused : ConnectStatus::NetworkError, std::nullopt};
}

ReadResult TcpClientSocket::read(std::span<std::byte> buffer, std::chrono::milliseconds timeout) {
    if (!isConnected()) return {IoStatus::Failed, 0};
    if (buffer.empty()) return {IoStatus::Ok, 0};
    const auto deadline = SteadyClock::now() + timeout;
    for (;;) {
        // Tried before any wait, so a time-out of zero still returns bytes that have already
        // arrived.
        const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (got > 0) return {IoStatus::Ok, static_cast<std::size_t>(got)};
        if (got == 0) {
            connected_ = false;
            // shutdown() ends reads the way a peer's close would; tell the two apart.
            return {shutDown_ ? IoStatus::Failed : IoStatus::Closed, 0};
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            connected_ = false;
            return {IoStatus::Failed, 0};
        }
        switch (waitForSocket(fd_, POLLIN, deadline)) {
            case WaitResult::Ready:
                // poll also wakes for shutdown(), which must not be taken for data or for the
                // peer's close.
                if (shutDown_) return {IoStatus::Failed, 0};
                break;
            case WaitResult::TimedOut:
                // The connection stays up, since nothing was taken from the stream.
                return {IoStatus::TimedOut, 0};
            case WaitResult::Failed:
                connected_ = false;
                return {IoStatus::Failed, 0};
        }
    }
}

bool TcpClientSocket::writeAll(std::span<const std::byte> data) { return writeAll(data, timeouts_.writeStall); }

bool TcpClientSocket::writeAll(std::span<const std::byte> data, std::chrono::milliseconds stallTimeout) {
    auto deadline = SteadyClock::now() + stallTimeout;
    while (!data.empty()) {
        if (!isConnected()) return false;
        const ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            data = data.subspan(static_cast<std::size_t>(sent));
            // The limit is on stalling, not on the whole write: with 1000 ms, a peer that takes
            // some bytes every 900 ms is not cut off.
            deadline = SteadyClock::now() + stallTimeout;
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            waitForSocket(fd_, POLLOUT, deadline) == WaitResult::Ready)
            continue;
        // Part of a frame may be out: the stream is out of step, so it counts as lost.
        connected_ = false;
        return false;
    }
    return true;
}

void TcpClientSocket::shutdown() noexcept {
    std::lock_guard lock(descriptorMutex_);
    shutDown_ = true;
    connected_ = false;
    // The descriptor stays open, so a thread waiting on it wakes and still holds a valid number.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpClientSocket::close() noexcept {
    std::lock_guard lock(descriptorMutex_);
    connected_ = false;
    if (fd_ < 0) return;
    // Never retried: on Linux the descriptor is gone even when close reports EINTR.
    ::close(fd_);
    // Makes a second close(), such as the destructor's, do nothing, and keeps shutdown() off the
    // freed number.
    fd_ = -1;
}

bool TcpClientSocket::isConnected() const noexcept { return connected_ && !shutDown_; }

}  // namespace nox
