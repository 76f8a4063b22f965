/*
 * Plays the gateway's end of the link for tests: it accepts connections, answers their records and
 * keeps what arrived for later inspection. One thread accepts, and each connection gets its own
 * thread that shakes hands, greets and then reads and answers requests until the link or the
 * emulator ends. An answer comes from the shared model unless a test has set an override for that
 * record type. mutex_ guards the shared state and changed_ announces its changes, while a
 * per-session write lock keeps output whole. The two locks are never held together, and no network
 * read or write happens under mutex_.
 */
#include "GatewayEmulator.h"

#include <algorithm>
#include <array>

#include "link/StreamRecordSource.h"
#include "wire/Framing.h"
#include "wire/RecordLayouts.h"

namespace nox::gateway {

namespace {

constexpr std::size_t ImageChunk = 64 * 1024;

// The encoder fills a fixed buffer and reports how much of it is used; just that part is returned.
std::vector<std::uint8_t> frameOf(const Packet& record) {
    wire::FrameBytes frame;
    const wire::EncodedFrame encoded = wire::encodeFrame(record, wire::Peer::Gateway, frame);
    return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(encoded.size)};
}

}  // namespace

// Leaves the content to the model, which is useful with a modifier: standard().delayed(...) sends
// the usual answer late.
Answer Answer::standard() {
    Answer answer;
    answer.kind = Kind::Table;
    return answer;
}

Answer Answer::ack() { return with(wire::makePacket(RecordType::Ack)); }
Answer Answer::deny(std::uint32_t reason) { return with(wire::makePacket(RecordType::Deny, Deny{reason})); }
Answer Answer::with(Packet record) { return with(std::vector<Packet>{record}); }

// An empty list is valid: nothing is sent and the session goes on, which is how none() works.
Answer Answer::with(std::vector<Packet> records) {
    Answer answer;
    answer.records = std::move(records);
    return answer;
}

Answer Answer::none() { return with(std::vector<Packet>{}); }

Answer Answer::close() {
    Answer answer;
    answer.kind = Kind::Close;
    return answer;
}

Answer Answer::bytes(std::vector<std::uint8_t> raw) {
    Answer answer;
    answer.kind = Kind::Bytes;
    answer.raw = std::move(raw);
    return answer;
}

Answer Answer::cut(const Packet& record, std::size_t keep) {
    std::vector<std::uint8_t> frame = frameOf(record);
    // Without the minimum, a keep beyond the frame's length would make resize add zero bytes; with
    // it, the whole frame is sent.
    frame.resize(std::min(keep, frame.size()));
    return bytes(std::move(frame));
}

// The modifiers work on temporaries, so they can be chained as in
// Answer::ack().delayed(wait).once(), each handing the value on by move.
Answer Answer::delayed(std::chrono::milliseconds wait) && {
    delay = wait;
    return std::move(*this);
}

Answer Answer::thenClose() && {
    closeAfter = true;
    return std::move(*this);
}

Answer Answer::once() && {
    onlyOnce = true;
    return std::move(*this);
}

/// One console's connection. Everything but the stream's use, the write lock and the
/// thread is guarded by the emulator's mutex.
struct GatewayEmulator::Session {
    SessionId id = 0;
    std::shared_ptr<ByteStream> stream;
    bool open = false;   // handshake done, not yet ended
    bool ended = false;  // the thread has nothing more to do
    SessionState state;
    // Looked up before the emulator-wide overrides, so an answer set for one session wins there.
    std::map<std::int32_t, Answer> overrides;
    bool stalled = false;
    bool stallHeld = false;  // the session has seen its stall and reads no more
    std::mutex writeMutex;   // keeps records whole on the wire
    std::jthread thread;     // last: joined before the rest goes
};

GatewayEmulator::GatewayEmulator(GatewayConfig config, std::optional<TlsIdentity> tls, std::uint16_t port,
                                 EmulatorTimeouts timeouts, EmulatorLimits limits)
    : timeouts_(timeouts),
      limits_(limits),
      listener_(std::move(tls), 16, timeouts.socket, port),
      model_(std::move(config)) {
    // Started in the constructor's body, when the members that run() uses are already built.
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

GatewayEmulator::~GatewayEmulator() { stop(); }

void GatewayEmulator::stop() {
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();  // no session begins after this
    std::map<SessionId, SessionPtr> ending;
    {
        std::lock_guard lock(mutex_);
        // The sessions move to a local map so that they can be joined without mutex_. Each session
        // thread takes that mutex in its last step, and joining under it would deadlock.
        ending.swap(sessions_);
        for (auto& [id, session] : ending) {
            // The stop request ends waits that watch the token, and the shutdown ends a read or
            // write blocked on the stream; a thread may be in either.
            session->thread.request_stop();
            session->stream->shutdown();
        }
        changed_.notify_all();
    }
    ending.clear();  // joins each session's thread
}

in_addr GatewayEmulator::address() const { return listener_.address(); }
std::uint16_t GatewayEmulator::port() const { return listener_.port(); }

GatewayConfig GatewayEmulator::config() const {
    std::lock_guard lock(mutex_);
    return model_.config();
}

// The change runs with mutex_ held, so it must not call the emulator's own methods, which take the
// same mutex.
void GatewayEmulator::updateConfig(const std::function<void(GatewayConfig&)>& change) {
    std::lock_guard lock(mutex_);
    change(model_.config());
}

void GatewayEmulator::setAnswer(std::int32_t type, Answer answer) {
    std::lock_guard lock(mutex_);
    overrides_.insert_or_assign(type, std::move(answer));
}

void GatewayEmulator::setAnswer(SessionId session, std::int32_t type, Answer answer) {
    std::lock_guard lock(mutex_);
    // For a session that is unknown or already removed, the answer is dropped without notice.
    if (const auto found = sessions_.find(session); found != sessions_.end())
        found->second->overrides.insert_or_assign(type, std::move(answer));
}

// Removes the emulator-wide override alone; one set for a single session stays until
// clearAnswers() or its own use under once().
void GatewayEmulator::clearAnswer(std::int32_t type) {
    std::lock_guard lock(mutex_);
    overrides_.erase(type);
}

void GatewayEmulator::clearAnswers() {
    std::lock_guard lock(mutex_);
    overrides_.clear();
    for (auto& [id, session] : sessions_) session->overrides.clear();
}

// begun_ counts sessions since the start and does not fall when they end. After two sessions in a
// row, a wait for 2 succeeds even if neither is still open.
bool GatewayEmulator::waitForSessions(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return begun_ >= count; });
}

std::size_t GatewayEmulator::sessions() const {
    std::lock_guard lock(mutex_);
    return begun_;
}

std::vector<SessionId> GatewayEmulator::liveSessions() const {
    std::lock_guard lock(mutex_);
    std::vector<SessionId> live;
    for (const auto& [id, session] : sessions_)
        if (session->open) live.push_back(id);
    return live;
}

bool GatewayEmulator::connected() const { return !liveSessions().empty(); }

// Also true at once if no session has opened yet, so a test should wait for the session to begin
// before waiting for its end.
bool GatewayEmulator::waitForDisconnect(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return std::none_of(sessions_.begin(), sessions_.end(), [](const auto& entry) { return entry.second->open; });
    });
}

bool GatewayEmulator::waitForDisconnect(SessionId session, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        const auto found = sessions_.find(session);
        // A missing id counts as disconnected, because finished sessions are removed from the map.
        // Testing ended rather than open keeps a session still in its handshake from passing as
        // gone.
        return found == sessions_.end() || found->second->ended;
    });
}

std::string GatewayEmulator::loggedIn(SessionId session) const {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(session);
    return found != sessions_.end() && found->second->open ? found->second->state.loggedIn : std::string{};
}

std::vector<Packet> GatewayEmulator::received() const {
    std::lock_guard lock(mutex_);
    std::vector<Packet> records;
    records.reserve(received_.size());
    for (const ReceivedRecord& entry : received_) records.push_back(entry.record);
    return records;
}

std::vector<ReceivedRecord> GatewayEmulator::receivedRecords() const {
    std::lock_guard lock(mutex_);
    return {received_.begin(), received_.end()};
}

bool GatewayEmulator::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts arrivals, not stored records. With a limit of 2 and five arrivals, a wait for 5
    // succeeds although received() returns just the last two.
    return changed_.wait_for(lock, timeout, [&] { return receivedCount_ >= count; });
}

std::vector<std::uint8_t> GatewayEmulator::receivedImage() const {
    std::lock_guard lock(mutex_);
    return image_;
}

void GatewayEmulator::clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
    // The count restarts with the list, so later waits count from this point.
    receivedCount_ = 0;
    image_.clear();
}

void GatewayEmulator::setRequestObserver(RequestObserver observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void GatewayEmulator::record(SessionId session, const Packet& request) {
    std::lock_guard lock(mutex_);
    ++receivedCount_;
    // A limit of zero stores nothing but still counts; otherwise the oldest record makes room for
    // the newest.
    if (limits_.records > 0) {
        if (received_.size() >= limits_.records) received_.pop_front();
        received_.push_back({session, request, std::chrono::steady_clock::now()});
    }
    changed_.notify_all();
}

// Returns shared pointers so that callers can write without mutex_ while the sessions stay alive,
// even if they are removed from the map meanwhile.
std::vector<GatewayEmulator::SessionPtr> GatewayEmulator::targets(std::optional<SessionId> session) const {
    std::lock_guard lock(mutex_);
    std::vector<SessionPtr> chosen;
    for (const auto& [id, entry] : sessions_)
        if (entry->open && (!session || *session == id)) chosen.push_back(entry);
    return chosen;
}

bool GatewayEmulator::sendRecord(std::optional<SessionId> session, const Packet& record) {
    const std::vector<SessionPtr> chosen = targets(session);
    std::size_t sent = 0;
    for (const SessionPtr& target : chosen)
        if (writeRecord(*target, record) == wire::SendStatus::Ready) ++sent;
    // False when no session was open, and false when one of several sends failed; a failure does
    // not keep the remaining sessions from being tried.
    return !chosen.empty() && sent == chosen.size();
}

bool GatewayEmulator::sendRaw(std::optional<SessionId> session, std::span<const std::uint8_t> raw) {
    const std::vector<SessionPtr> chosen = targets(session);
    std::size_t sent = 0;
    for (const SessionPtr& target : chosen)
        if (write(*target, raw)) ++sent;
    return !chosen.empty() && sent == chosen.size();
}

bool GatewayEmulator::sendNotice(const Packet& record) { return sendRecord(std::nullopt, record); }
bool GatewayEmulator::sendNotice(SessionId session, const Packet& record) { return sendRecord(session, record); }

bool GatewayEmulator::sendFrontPanel() {
    Packet frames;
    {
        // The frames are built from one consistent configuration. The lock ends with this block
        // because sendNotice() takes mutex_ again to find its targets.
        std::lock_guard lock(mutex_);
        const GatewayConfig& config = model_.config();
        frames = serialDataPacket(RecordType::SerialSendData, 0,
                                  frontPanelFrames(static_cast<RadioType>(config.radioModelId), config.frontPanel));
    }
    return sendNotice(frames);
}

bool GatewayEmulator::sendBytes(std::span<const std::uint8_t> raw) { return sendRaw(std::nullopt, raw); }
bool GatewayEmulator::sendBytes(SessionId session, std::span<const std::uint8_t> raw) { return sendRaw(session, raw); }

void GatewayEmulator::closeSession() {
    // Each session's own thread sees its reads fail and ends the session.
    for (const SessionPtr& session : targets(std::nullopt)) session->stream->shutdown();
    // Notifying under the mutex keeps a waiter that has just checked its condition, but does not
    // sleep yet, from missing the shutdown.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

void GatewayEmulator::closeSession(SessionId session) {
    for (const SessionPtr& target : targets(session)) target->stream->shutdown();
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

bool GatewayEmulator::setStalled(bool stalled) { return stall(std::nullopt, stalled); }
bool GatewayEmulator::setStalled(SessionId session, bool stalled) { return stall(session, stalled); }

bool GatewayEmulator::stall(std::optional<SessionId> session, bool stalled) {
    std::unique_lock lock(mutex_);
    // The emulator-wide flag also holds for sessions that connect later, which the loop below
    // cannot reach.
    if (!session) stalled_ = stalled;
    for (auto& [id, entry] : sessions_) {
        if (session && *session != id) continue;
        // Releasing all sessions also clears stalls set one by one. Stalling all leaves the single
        // flags alone, so they keep their own meaning.
        if (session || !stalled) entry->stalled = stalled;
        // Cleared so that the wait below needs a new confirmation from the session's thread, not
        // one left from an earlier stall.
        entry->stallHeld = false;
    }
    changed_.notify_all();
    if (!stalled) return true;
    // A record being read or answered is finished first.
    return changed_.wait_for(lock, timeouts_.record + 4 * timeouts_.poll, [&] {
        return std::all_of(sessions_.begin(), sessions_.end(), [&](const auto& entry) {
            const Session& s = *entry.second;
            // Sessions that were not addressed or are not open count as held, so the wait succeeds
            // at once when there is nothing to stall.
            return (session && *session != entry.first) || !s.open || s.stallHeld;
        });
    });
}

// Called by the accepting thread before each accept, so a finished session can stay in the map for
// about one poll interval, marked ended.
void GatewayEmulator::reap() {
    std::vector<SessionPtr> over;
    {
        std::lock_guard lock(mutex_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if (it->second->ended) {
                over.push_back(std::move(it->second));
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock: a session's last step takes it.
}

void GatewayEmulator::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        reap();
        // The poll limit bounds how long a stop request goes unnoticed when nobody connects.
        std::unique_ptr<ByteStream> connection = listener_.acceptPending(timeouts_.poll);
        if (!connection) continue;
        auto session = std::make_shared<Session>();
        session->stream = std::move(connection);
        std::lock_guard lock(mutex_);
        session->id = ++lastSession_;
        // The thread gets a reference, not an owning pointer. If the thread held the last owner,
        // the Session would be destroyed on its own thread and would try to join itself.
        Session& served = *session;
        sessions_.emplace(session->id, session);
        served.thread = std::jthread([this, &served](std::stop_token sessionStop) { serve(served, sessionStop); });
    }
}

void GatewayEmulator::serve(Session& session, std::stop_token stop) {
    ByteStream& stream = *session.stream;
    // After a failed handshake the session is never marked open or counted as begun, but it still
    // runs the closing steps below, without which reap() would not remove it.
    if (listener_.handshake(stream)) {
        Packet greeting;
        bool greet = false;
        {
            std::lock_guard lock(mutex_);
            session.open = true;
            greet = model_.config().sendGreeting;
            greeting = model_.greeting();
        }
        // The greeting was copied under the lock and is written without it, so a slow peer cannot
        // block the other sessions. If the write fails, no requests are read.
        if (!greet || writeRecords(session, {greeting})) {
            {
                std::lock_guard lock(mutex_);
                ++begun_;
                changed_.notify_all();  // after the greeting, so that a waiting test sees a greeted session
            }
            serveRequests(session, stop);
        }
    }
    {
        // Closing waits for a write that another thread has in progress on this stream.
        std::lock_guard writeLock(session.writeMutex);
        stream.close();
    }
    std::lock_guard lock(mutex_);
    session.open = false;
    // Set last, because from here on reap() may take the session and join this thread.
    session.ended = true;
    changed_.notify_all();
}

void GatewayEmulator::serveRequests(Session& session, std::stop_token stop) {
    ByteStream& stream = *session.stream;
    StreamRecordSource source(stream, timeouts_.poll, timeouts_.record);
    Packet request;
    while (!stop.stop_requested() && stream.isConnected()) {
        {
            std::unique_lock lock(mutex_);
            if (stalled_ || session.stalled) {
                // Tells stall() that no record is being read or answered. If stall() resets the
                // mark during an ongoing stall, the next round sets it again, at most one poll
                // interval later.
                session.stallHeld = true;
                changed_.notify_all();
                changed_.wait_for(lock, stop, timeouts_.poll,
                                  [&] { return !(stalled_ || session.stalled) || !stream.isConnected(); });
                continue;
            }
        }
        source.beginRecord();
        const wire::FrameRead frame = wire::readFrame(source, wire::Peer::Gateway, request);
        // Nothing arrived within the poll interval; the next round looks at the stop request and
        // the stall flags again.
        if (frame.status == wire::FrameStatus::Idle) continue;
        // A record of an unknown type is kept too, so that a test sees what broke the session.
        if (frame.status == wire::FrameStatus::UnknownType || !wire::dropsLink(frame.status))
            record(session.id, request);
        if (wire::dropsLink(frame.status)) return;
        const bool goOn = answer(session, request, stop);
        RequestObserver observer;
        {
            std::lock_guard lock(mutex_);
            // Copied under the lock and called without it, so the observer may use the emulator's
            // methods. It runs after the answer, even when that answer ends the session.
            observer = observer_;
        }
        if (observer) observer(session.id, request);
        if (!goOn) return;
    }
}

std::optional<Answer> GatewayEmulator::takeOverride(Session& session, std::int32_t type) {
    std::lock_guard lock(mutex_);
    // The session's own map comes first, then the shared one. The answer is copied before a
    // single-use entry is erased, since erasing destroys the stored one.
    for (auto* overrides : {&session.overrides, &overrides_}) {
        const auto found = overrides->find(type);
        if (found == overrides->end()) continue;
        Answer answer = found->second;
        if (answer.onlyOnce) overrides->erase(found);
        return answer;
    }
    return std::nullopt;
}

bool GatewayEmulator::answer(Session& session, const Packet& request, std::stop_token stop) {
    ByteStream& stream = *session.stream;
    const std::int32_t type = request.header.type;
    const bool upgrade = type == RecordType::FlashUpgrade || type == RecordType::FlashUpgradeBefore12;
    // Stays empty for the Bytes and Close kinds, so the record writing below sends nothing for
    // them.
    Reply reply;
    std::optional<Answer> override = takeOverride(session, type);
    if (!override || override->kind == Answer::Kind::Table) {
        std::lock_guard lock(mutex_);
        // The model works on shared configuration and on this session's state, both guarded by
        // mutex_; the records themselves go out after the lock is released.
        reply = model_.answer(request, session.state);
    } else if (override->kind == Answer::Kind::Records) {
        reply.records = override->records;
        // A refused head is not followed by the image; any other answer is.
        const bool refused = !reply.records.empty() && reply.records.front().header.type == RecordType::Deny;
        if (upgrade && !refused) {
            // The model did not see this request, so the image has to be announced here. Otherwise
            // its raw bytes would be read as the next record.
            reply.imageBytes = GatewayModel::imageSizeOf(request);
            reply.imageFollows = true;
        }
    }

    // The first pass answers the request; when an image follows, another pass answers the image
    // with the same rules for delay, kind and closing.
    for (;;) {
        if (override) {
            pause(session, override->delay, stop);
            // The pause can end early, so the reason is checked before anything is written.
            if (stop.stop_requested() || !stream.isConnected()) return false;
            switch (override->kind) {
                case Answer::Kind::Close:
                    return false;
                case Answer::Kind::Bytes:
                    if (!write(session, override->raw)) return false;
                    break;
                case Answer::Kind::Table:
                case Answer::Kind::Records:
                    break;
            }
        }
        if (!writeRecords(session, reply.records)) return false;
        if (override && override->closeAfter) return false;
        if (!reply.imageFollows) return true;

        // A firmware image follows raw, and then its own answer.
        if (!readImage(session, reply.imageBytes)) return false;
        // The image has no record header, so its override is filed under this reserved key instead
        // of a received type.
        override = takeOverride(session, UpgradeImageAnswer);
        // Clears imageFollows along with the records; left set, it would make the loop wait for
        // another image.
        reply = {};
        if (!override || override->kind == Answer::Kind::Table) {
            std::lock_guard lock(mutex_);
            reply = model_.imageReply();
        } else if (override->kind == Answer::Kind::Records) {
            reply.records = override->records;
        }
    }
}

bool GatewayEmulator::readImage(Session& session, std::uint64_t size) {
    std::vector<std::byte> chunk(ImageChunk);
    while (size > 0) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(size, chunk.size()));
        // The timeout applies to each part, not to the whole image. An image of 150,000 bytes is
        // read as 65,536, 65,536 and 18,928.
        const ReadResult got = session.stream->readExactly(std::span(chunk).first(part), timeouts_.record);
        std::lock_guard lock(mutex_);
        // Bytes over the limit are still read, to keep the stream in step, but not stored. With a
        // limit of 100,000 and 65,536 stored, room is 34,464; the inner minimum keeps the unsigned
        // difference from wrapping.
        const std::size_t room = limits_.imageBytes - std::min(limits_.imageBytes, image_.size());
        const std::size_t keep = std::min(got.bytes, room);
        const auto* first = reinterpret_cast<const std::uint8_t*>(chunk.data());
        image_.insert(image_.end(), first, first + keep);
        changed_.notify_all();
        // Checked after storing, so the bytes of a broken upload remain visible in
        // receivedImage().
        if (got.status != IoStatus::Ok) return false;
        size -= part;
    }
    return true;
}

bool GatewayEmulator::write(Session& session, std::span<const std::uint8_t> bytes) {
    // Held for the whole buffer, so raw bytes and records from different threads follow one
    // another instead of mixing.
    std::lock_guard lock(session.writeMutex);
    return session.stream->writeAll(std::as_bytes(bytes));
}

wire::SendStatus GatewayEmulator::writeRecord(Session& session, const Packet& record) {
    // Through write(), so that a notice sent from another thread never splits a frame.
    struct SessionSink final : wire::ByteSink {
        // The sink only borrows the emulator and the session, which is enough because it lives no
        // longer than this call.
        SessionSink(GatewayEmulator& emulator, Session& session) : emulator(emulator), session(session) {}
        bool writeAll(std::span<const std::uint8_t> bytes) override { return emulator.write(session, bytes); }
        GatewayEmulator& emulator;
        Session& session;
    };
    SessionSink sink(*this, session);
    return wire::writeFrame(sink, record, wire::Peer::Gateway);
}

// Stops at the first failed write and returns false; an empty list returns true. This is more
// lenient than sendRecord(), which counts a record as sent only when its status is Ready.
bool GatewayEmulator::writeRecords(Session& session, const std::vector<Packet>& records) {
    // A record the gateway does not send is skipped; the session goes on.
    return std::none_of(records.begin(), records.end(), [&](const Packet& record) {
        return writeRecord(session, record) == wire::SendStatus::WriteFailed;
    });
}

void GatewayEmulator::pause(Session& session, std::chrono::milliseconds wait, std::stop_token stop) {
    if (wait <= std::chrono::milliseconds{0}) return;
    std::unique_lock lock(mutex_);
    // Ends on the stop token, after the full delay, or when a notification finds the stream
    // disconnected. Waiting releases mutex_, so other sessions go on during the delay.
    changed_.wait_for(lock, stop, wait, [&] { return !session.stream->isConnected(); });
}

}  // namespace nox::gateway
