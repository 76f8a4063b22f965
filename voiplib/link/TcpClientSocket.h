#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "link/ClientStream.h"

namespace nox {

/// A TCP connection over a non-blocking POSIX socket: bounded connect, reads that wait at
/// most their time-out, complete writes without SIGPIPE.
class TcpClientSocket final : public ClientStream {
public:
    explicit TcpClientSocket(SocketTimeouts timeouts = {});
    ~TcpClientSocket() override;
    TcpClientSocket(const TcpClientSocket&) = delete;
    TcpClientSocket& operator=(const TcpClientSocket&) = delete;

    /// Takes over a socket that is connected already (a test server's accepted one).
    static std::unique_ptr<TcpClientSocket> adopt(int fd, SocketTimeouts timeouts = {});

    ConnectResult connect(const in_addr& address, std::uint16_t port) override;
    ReadResult read(std::span<std::byte> buffer, std::chrono::milliseconds timeout) override;
    bool writeAll(std::span<const std::byte> data) override;
    void shutdown() noexcept override;
    void close() noexcept override;
    bool isConnected() const noexcept override;

    /// writeAll with its own stall limit.
    bool writeAll(std::span<const std::byte> data, std::chrono::milliseconds stallTimeout);

private:
    const SocketTimeouts timeouts_;
    // Guards the descriptor against shutdown() from another thread while close() frees it,
    // so that shutdown never reaches a descriptor number the system has handed out again.
    std::mutex descriptorMutex_;
    int fd_ = -1;
    bool used_ = false;
    std::atomic<bool> connected_{false};
    std::atomic<bool> shutDown_{false};
};

}  // namespace nox
