#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <stop_token>
#include <thread>
#include <vector>

#include "GatewayListener.h"
#include "GatewayModel.h"
#include "link/ByteStream.h"
#include "wire/Framing.h"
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
    /// How soon the emulator's threads notice a stop, a stall and a new connection.
    std::chrono::milliseconds poll{50};
    /// How long the rest of a record, or of a firmware image, may take once begun.
    std::chrono::milliseconds record{2000};
    SocketTimeouts socket{};  ///< TLS handshake, write stall, close notice
};

/// What the emulator keeps of what consoles sent, so that it can run for days.
struct EmulatorLimits {
    /// The last this many received records are kept (0: none).
    std::size_t records = 1024;
    /// Firmware images are kept up to this many bytes; the rest is read and dropped.
    std::size_t imageBytes = 16 * 1024 * 1024;
};

/// A session of the emulator: the connections are numbered from 1 in the order they
/// were accepted.
using SessionId = std::uint64_t;

/// A record a console sent, the session it came in and when it was read.
struct ReceivedRecord {
    SessionId session = 0;
    Packet record;
    std::chrono::steady_clock::time_point at{};
};

/// The gateway's side of the control link, for tests and for people without a gateway:
/// greets each console, logs it in against its users, answers every request by its own
/// table (GatewayModel) or an override, records what the consoles sent, and sends
/// notices and faults on demand. Serves every connection at once, each in a session of
/// its own (greeting, login, stall, overrides) over the one gateway's configuration,
/// users and radio state. Listens on 127.0.0.1.
///
/// A member without a SessionId aims at every session (sendNotice, closeSession,
/// setStalled, setAnswer; a stall and an override also hold for sessions that begin
/// later); one with a SessionId at that session alone. Every member is safe to call
/// from any thread; every thread stops within the poll period (a TLS handshake in
/// progress within its time-out).
class GatewayEmulator {
public:
    /// Listens at once (port 0: the system picks one). Throws std::runtime_error when
    /// the port or the TLS identity cannot be set up.
    explicit GatewayEmulator(GatewayConfig config = {}, std::optional<TlsIdentity> tls = std::nullopt,
                             std::uint16_t port = 0, EmulatorTimeouts timeouts = {}, EmulatorLimits limits = {});
    ~GatewayEmulator();
    GatewayEmulator(const GatewayEmulator&) = delete;
    GatewayEmulator& operator=(const GatewayEmulator&) = delete;

    /// Ends every session and thread; idempotent.
    void stop();

    in_addr address() const;
    std::uint16_t port() const;

    /// The gateway's state as requests left it (users added, outputs set, ...).
    GatewayConfig config() const;
    /// Changes the gateway's state; takes effect from the next request.
    void updateConfig(const std::function<void(GatewayConfig&)>& change);

    /// Answers requests of `type` (or UpgradeImageAnswer) this way until cleared. A
    /// session's own override comes before the one for all; a once() override for all
    /// serves the first session that asks.
    void setAnswer(std::int32_t type, Answer answer);
    void setAnswer(SessionId session, std::int32_t type, Answer answer);
    void clearAnswer(std::int32_t type);
    void clearAnswers();  ///< those for all and every session's own

    /// Waits until at least `count` sessions have begun (greeting sent).
    bool waitForSessions(std::size_t count, std::chrono::milliseconds timeout) const;
    /// How many sessions have begun since the start.
    std::size_t sessions() const;
    /// The sessions whose connection is open now, oldest first.
    std::vector<SessionId> liveSessions() const;
    /// Whether a console is connected now.
    bool connected() const;
    /// Waits until no console is connected.
    bool waitForDisconnect(std::chrono::milliseconds timeout) const;
    /// Waits until `session` has ended (true at once for one that never was).
    bool waitForDisconnect(SessionId session, std::chrono::milliseconds timeout) const;
    /// The login of the session's last successful login; empty before one, or for a
    /// session that has ended.
    std::string loggedIn(SessionId session) const;

    /// The records the consoles sent, in order, over all sessions: the last
    /// EmulatorLimits::records of them.
    std::vector<Packet> received() const;
    /// The same, with the session each came in.
    std::vector<ReceivedRecord> receivedRecords() const;
    /// Waits until at least `count` records have been received since the last clear.
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    /// The raw bytes of the firmware images received (as much as kept).
    std::vector<std::uint8_t> receivedImage() const;
    void clearReceived();

    /// Sends a record (a notice) by the gateway's send table to every session, or to
    /// one; false without a session or when the record could not be sent to each.
    bool sendNotice(const Packet& record);
    bool sendNotice(SessionId session, const Packet& record);
    /// Sends what the radio's front panel shows (GatewayConfig::frontPanel) as the radio
    /// model's serial frames, in a serial notice (203) from port 0, to every session.
    bool sendFrontPanel();
    /// Sends raw bytes: garbage, or a part of a record.
    bool sendBytes(std::span<const std::uint8_t> raw);
    bool sendBytes(SessionId session, std::span<const std::uint8_t> raw);
    /// Closes the connection of every session, or of one.
    void closeSession();
    void closeSession(SessionId session);
    /// While stalled a session reads and answers nothing. Stalling waits until the
    /// record in progress, if any, has been answered; false when that took longer than
    /// the record time-out. Without a SessionId it holds every session, those that
    /// begin later too; going on again also lets go of each session's own stall.
    bool setStalled(bool stalled);
    bool setStalled(SessionId session, bool stalled);

    /// Called on the session's thread with every request once it has been answered (a
    /// login's result is known by then), without the emulator's lock: it may ask the
    /// emulator, and must not wait for the session. Empty: none.
    using RequestObserver = std::function<void(SessionId session, const Packet& request)>;
    void setRequestObserver(RequestObserver observer);

private:
    struct Session;
    using SessionPtr = std::shared_ptr<Session>;

    void run(std::stop_token stop);
    /// A session's thread: handshake, greeting, requests, close.
    void serve(Session& session, std::stop_token stop);
    void serveRequests(Session& session, std::stop_token stop);
    /// Answers one request; false when the session is to end.
    bool answer(Session& session, const Packet& request, std::stop_token stop);
    bool readImage(Session& session, std::uint64_t size);
    bool write(Session& session, std::span<const std::uint8_t> bytes);
    wire::SendStatus writeRecord(Session& session, const Packet& record);
    bool writeRecords(Session& session, const std::vector<Packet>& records);
    void record(SessionId session, const Packet& request);
    /// The live sessions, or the one asked for (none when it has ended).
    std::vector<SessionPtr> targets(std::optional<SessionId> session) const;
    bool sendRecord(std::optional<SessionId> session, const Packet& record);
    bool sendRaw(std::optional<SessionId> session, std::span<const std::uint8_t> raw);
    bool stall(std::optional<SessionId> session, bool stalled);
    /// Ends the threads of the sessions that are over.
    void reap();
    std::optional<Answer> takeOverride(Session& session, std::int32_t type);
    /// Waits up to `wait` unless stopped or the session's connection was cut.
    void pause(Session& session, std::chrono::milliseconds wait, std::stop_token stop);

    const EmulatorTimeouts timeouts_;
    const EmulatorLimits limits_;
    GatewayListener listener_;

    mutable std::mutex mutex_;  // guards everything below but the threads
    mutable std::condition_variable_any changed_;
    GatewayModel model_;
    std::map<std::int32_t, Answer> overrides_;
    RequestObserver observer_;
    std::deque<ReceivedRecord> received_;
    std::size_t receivedCount_ = 0;  // since the last clear, kept or not
    std::vector<std::uint8_t> image_;
    std::map<SessionId, SessionPtr> sessions_;  // accepted and not yet reaped
    SessionId lastSession_ = 0;
    std::size_t begun_ = 0;
    bool stalled_ = false;

    std::jthread thread_;  // the acceptor; owns the sessions' threads through sessions_
};

}  // namespace nox::gateway
