#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "GatewayListener.h"
#include "GatewayModel.h"
#include "link/ByteStream.h"
#include "link/wire/Framing.h"
#include "nox/Packet.h"

namespace nox::gateway {

/// How the emulator answers one type of request instead of its own table.
struct Answer {
    enum class Kind {
        Table,    ///< the emulator's own answer (to be delayed or followed by a close)
        Records,  ///< write these records (none: stay silent)
        Bytes,    ///< write these raw bytes: garbage, or the first part of a record
        Close,    ///< close the connection instead of answering
    };

    static Answer standard();
    static Answer ack();
    static Answer deny(std::uint32_t reason);
    static Answer with(Packet record);
    static Answer with(std::vector<Packet> records);
    static Answer none();
    static Answer close();
    static Answer bytes(std::vector<std::uint8_t> raw);
    /// The first `keep` bytes of the record's frame, and then nothing: a gateway that
    /// stalls in the middle of a record (followed by thenClose(): one that closes there).
    static Answer cut(const Packet& record, std::size_t keep);

    /// Waits this long before answering; the session reads nothing meanwhile.
    Answer delayed(std::chrono::milliseconds wait) &&;
    /// Closes the connection after the answer.
    Answer thenClose() &&;
    /// Serves one request, then the emulator's own table answers again.
    Answer once() &&;

    Kind kind = Kind::Records;
    std::vector<Packet> records;
    std::vector<std::uint8_t> raw;
    std::chrono::milliseconds delay{0};
    bool closeAfter = false;
    bool onlyOnce = false;
};

/// The key of the answer that follows a firmware image (not a record type).
inline constexpr std::int32_t UpgradeImageAnswer = -2;

struct EmulatorTimeouts {
    /// How soon the emulator's thread notices a stop, a stall and a new connection.
    std::chrono::milliseconds poll{50};
    /// How long the rest of a record, or of a firmware image, may take once begun.
    std::chrono::milliseconds record{2000};
    SocketTimeouts socket{};  ///< TLS handshake, write stall, close notice
};

/// The gateway's side of the control link, for tests and for people without a gateway:
/// greets the console, logs it in against its users, answers every request by its own
/// table (GatewayModel) or an override, records what the console sent, and sends
/// notices and faults on demand. One console session at a time; a new connection is
/// taken once the last one ended. Listens on 127.0.0.1. Every member is safe to call
/// from any thread; its one thread stops within the poll period (a TLS handshake in
/// progress within its time-out).
class GatewayEmulator {
public:
    /// Listens at once (port 0: the system picks one). Throws std::runtime_error when
    /// the port or the TLS identity cannot be set up.
    explicit GatewayEmulator(GatewayConfig config = {}, std::optional<TlsIdentity> tls = std::nullopt,
                             std::uint16_t port = 0, EmulatorTimeouts timeouts = {});
    ~GatewayEmulator();
    GatewayEmulator(const GatewayEmulator&) = delete;
    GatewayEmulator& operator=(const GatewayEmulator&) = delete;

    /// Ends the session and the thread; idempotent.
    void stop();

    in_addr address() const;
    std::uint16_t port() const;

    /// The gateway's state as requests left it (users added, outputs set, ...).
    GatewayConfig config() const;
    /// Changes the gateway's state; takes effect from the next request.
    void updateConfig(const std::function<void(GatewayConfig&)>& change);

    /// Answers requests of `type` (or UpgradeImageAnswer) this way until cleared.
    void setAnswer(std::int32_t type, Answer answer);
    void clearAnswer(std::int32_t type);
    void clearAnswers();

    /// Waits until at least `count` sessions have begun (greeting sent).
    bool waitForSessions(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t sessions() const;
    /// Whether a console is connected now.
    bool connected() const;
    /// Waits until no console is connected.
    bool waitForDisconnect(std::chrono::milliseconds timeout) const;

    /// Every record the console sent, in order, over all sessions.
    std::vector<Packet> received() const;
    /// Waits until at least `count` records have been received.
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    /// The raw bytes of the firmware images received (as much as kept: at most 16 MiB).
    std::vector<std::uint8_t> receivedImage() const;
    void clearReceived();

    /// Sends a record (a notice) by the gateway's send table; false without a session
    /// or when the record cannot be sent.
    bool sendNotice(const Packet& record);
    /// Sends what the radio's front panel shows (GatewayConfig::frontPanel) as the radio
    /// model's serial frames, in a serial notice (203) from port 0.
    bool sendFrontPanel();
    /// Sends raw bytes: garbage, or a part of a record.
    bool sendBytes(std::span<const std::uint8_t> raw);
    /// Closes the current session's connection.
    void closeSession();
    /// While stalled the emulator reads and answers nothing. Stalling waits until the
    /// record in progress, if any, has been answered; false when that took longer than
    /// the record time-out.
    bool setStalled(bool stalled);

private:
    using Clock = std::chrono::steady_clock;

    void run(std::stop_token stop);
    void serve(const std::shared_ptr<ByteStream>& stream, std::stop_token stop);
    /// Answers one request; false when the session is to end.
    bool answer(ByteStream& stream, const Packet& request, std::stop_token stop);
    bool readImage(ByteStream& stream, std::uint64_t size);
    std::shared_ptr<ByteStream> currentSession() const;
    bool write(ByteStream& stream, std::span<const std::uint8_t> bytes);
    wire::SendStatus writeRecord(ByteStream& stream, const Packet& record);
    bool writeRecords(ByteStream& stream, const std::vector<Packet>& records);
    std::optional<Answer> takeOverride(std::int32_t type);
    /// Waits up to `wait` unless stopped or the session's connection was cut.
    void pause(std::chrono::milliseconds wait, std::stop_token stop);

    const EmulatorTimeouts timeouts_;
    GatewayListener listener_;

    mutable std::mutex mutex_;  // guards everything below but the thread
    mutable std::condition_variable_any changed_;
    GatewayModel model_;
    std::map<std::int32_t, Answer> overrides_;
    std::vector<Packet> received_;
    std::vector<std::uint8_t> image_;
    std::shared_ptr<ByteStream> session_;
    std::size_t sessions_ = 0;
    bool stalled_ = false;
    bool stallHeld_ = false;  // the session has seen the stall and reads no more

    std::mutex writeMutex_;  // keeps records whole on the wire

    std::jthread thread_;
};

}  // namespace nox::gateway
