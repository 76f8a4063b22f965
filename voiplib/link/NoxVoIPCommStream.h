#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "link/ClientStream.h"
#include "link/CommandChannel.h"
#include "nox/AsyncPacketsSink.h"
#include "nox/Packet.h"
#include "nox/TrustStore.h"

namespace nox {

/// How long a requester waits for the gateway's answer.
inline constexpr std::chrono::milliseconds kReplyWait{6000};
/// How often an idle reader looks whether it is to stop.
inline constexpr std::chrono::milliseconds kReaderPoll{200};
/// How long the rest of a record may take once its first byte came; a gateway that
/// stalls longer in the middle of a record has left the stream out of step.
inline constexpr std::chrono::milliseconds kRecordTimeout{5000};

struct CommStreamTimeouts {
    std::chrono::milliseconds replyWait = kReplyWait;
    std::chrono::milliseconds readerPoll = kReaderPoll;
    std::chrono::milliseconds record = kRecordTimeout;
    SocketTimeouts socket{};  ///< connect, TLS handshake, write stall, TLS close notice
};

/// The time-outs the library's own command channels are opened with; the manager's
/// time-outs take them in, and tests shorten them.
struct ChannelTimeouts {
    /// How long a request waits for the gateway's answer.
    static inline std::atomic<int> replyWaitMs{static_cast<int>(kReplyWait.count())};
    /// How long opening the channel may take to reach the gateway, and then for the
    /// TLS handshake.
    static inline std::atomic<int> connectMs{static_cast<int>(kConnectTimeout.count())};
    static inline std::atomic<int> handshakeMs{static_cast<int>(kHandshakeTimeout.count())};
};

/// The request/answer channel to one gateway: one connection, a reader thread that
/// frames the gateway's records, a queue of answers that requesters take with a
/// time-out, and the gateway's notices handed to an AsyncPacketsSink.
///
/// The channel does not pair answers with requests: one requester at a time sends a
/// request and takes its answers. So that an answer is never taken for the wrong
/// request, the channel is dropped when an answer does not come in time (the late
/// answer could only be mistaken for the next one's), and answers still queued when a
/// request goes out are discarded (they cannot answer it).
///
/// Writes are whole or the link counts as lost. Once lost, the link stays lost: sends
/// write nothing, receivePacket answers NoAnswer at once, and the sink is told once,
/// with a ConnectionLost packet, on the reader thread. Internal to the library.
class NoxVoIPCommStream final : public CommandChannel {
public:
    /// Connects to the gateway at address (network byte order) and port, over TLS when
    /// `ssl` is set, trusting what `trust` trusts; never over plain TCP then. Null only
    /// when the channel could not be built at all; a channel whose connection failed is
    /// returned too, not connected, with the reason in connectResult().
    static std::unique_ptr<NoxVoIPCommStream> create(const in_addr& address, std::uint16_t port, bool ssl,
                                                      const CommStreamTimeouts& timeouts = {},
                                                      TrustStore& trust = TrustStore::global()) noexcept;

    ~NoxVoIPCommStream() override;
    NoxVoIPCommStream(const NoxVoIPCommStream&) = delete;
    NoxVoIPCommStream& operator=(const NoxVoIPCommStream&) = delete;

    /// The connection was made and the channel has not been closed since (a lost link
    /// does not clear it).
    bool isConnected() const override;

    /// How the connection attempt ended; for a refused certificate it carries the
    /// fingerprint the gateway presented (also kept by the trust store).
    const ConnectResult& connectResult() const noexcept { return connectResult_; }

    /// Writes the packet's frame whole. Writes nothing (and answers false) for a type
    /// the console does not send, for a head whose length is beyond its field, and once
    /// the link is lost.
    bool sendPacket(const Packet& packet) override;

    /// Writes raw bytes (a firmware image) whole; nothing once the link is lost.
    bool sendRaw(std::span<const std::uint8_t> data) override;

    /// The next answer, waiting at most the reply wait. NoAnswer when none came (the
    /// link is then dropped), when the link is lost and no answer read before the loss
    /// is left, and after close.
    void receivePacket(Packet& packet) override;

    /// Where the gateway's notices go; null drops them. Once this returns, the previous
    /// sink is no longer called. May be called from inside the sink's own call.
    void setAsyncPacketsSink(AsyncPacketsSink* sink) override;

    /// Stops the reader (the connection is shut down so that no read keeps it), then
    /// ends the connection. Bounded by the sink's current call, if any. Idempotent. Not
    /// to be called from the sink: the channel cannot wait for its own reader there.
    void close() override;

    /// As given to create; zero (false) after close.
    in_addr getIP() const override;
    int getPort() const override;
    bool isSsl() const override;
    std::optional<RefusedCertificate> refusedCertificate() const override { return connectResult_.refusal; }

    /// The language of the channel's own messages.
    std::uint16_t getLanguageId() const;

private:
    NoxVoIPCommStream(const in_addr& address, std::uint16_t port, bool ssl, const CommStreamTimeouts& timeouts,
                      TrustStore& trust);

    void connect();
    void readRecords(std::stop_token stop);
    void deliver(const Packet& packet);
    /// Marks the link lost and cuts the connection, so the reader ends and tells the sink.
    void dropLink();
    /// Discards answers left queued and writes `bytes` whole, or drops the link.
    bool writeWhole(std::span<const std::uint8_t> bytes);
    void reportSslSetupFailure();
    /// Under the state lock, after the queue or the running flag changed.
    void answerStateChanged();

    const CommStreamTimeouts timeouts_;
    TrustStore& trust_;
    std::unique_ptr<ClientStream> stream_;  // set once in connect(), before the reader starts; lives as long as the channel
    ConnectResult connectResult_{ConnectStatus::NetworkError, std::nullopt};

    // Guards the answer queue, the flags and the address; the reader pushes under it.
    mutable std::mutex stateMutex_;
    std::condition_variable replyArrived_;
    std::deque<Packet> replies_;
    bool connected_ = false;  // the connection was made; cleared by close
    bool running_ = false;    // the link is up: set with the connection, cleared on loss and close
    bool closing_ = false;
    in_addr address_{};
    std::uint16_t port_ = 0;
    bool ssl_ = false;
    // Whether a receiver has anything to take (an answer, or the end of the link),
    // readable without the lock for the receiver's short spin.
    std::atomic<bool> answerReady_{false};

    // Keeps frames whole and in their order on the wire.
    std::mutex writeMutex_;

    // Held for every call of the sink, so that detaching waits for a call in progress.
    // Recursive: the sink may detach itself from within its call.
    std::recursive_mutex sinkMutex_;
    AsyncPacketsSink* sink_ = nullptr;

    std::mutex closeMutex_;  // close() runs once at a time
    std::jthread reader_;
};

/// Opens the library's command channels, with the channel time-outs as they are when
/// the channel is opened, trusting what `trust` trusts. The library's own parts use
/// the global trust store.
ChannelFactory commandChannelFactory(TrustStore& trust);

}  // namespace nox
