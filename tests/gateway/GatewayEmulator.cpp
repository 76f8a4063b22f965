#include "GatewayEmulator.h"

#include <algorithm>
#include <array>

#include "link/StreamRecordSource.h"
#include "link/wire/Framing.h"
#include "link/wire/RecordLayouts.h"

namespace nox::gateway {

namespace {

/// Firmware images are kept up to this size; the rest is read and dropped.
constexpr std::size_t MaxKeptImage = 16 * 1024 * 1024;
constexpr std::size_t ImageChunk = 64 * 1024;

std::vector<std::uint8_t> frameOf(const Packet& record) {
    wire::FrameBytes frame;
    const wire::EncodedFrame encoded = wire::encodeFrame(record, wire::Peer::Gateway, frame);
    return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(encoded.size)};
}

}  // namespace

Answer Answer::standard() {
    Answer answer;
    answer.kind = Kind::Table;
    return answer;
}

Answer Answer::ack() { return with(wire::makePacket(RecordType::Ack)); }
Answer Answer::deny(std::uint32_t reason) { return with(wire::makePacket(RecordType::Deny, Deny{reason})); }
Answer Answer::with(Packet record) { return with(std::vector<Packet>{record}); }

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
    frame.resize(std::min(keep, frame.size()));
    return bytes(std::move(frame));
}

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

GatewayEmulator::GatewayEmulator(GatewayConfig config, std::optional<TlsIdentity> tls, std::uint16_t port,
                                 EmulatorTimeouts timeouts)
    : timeouts_(timeouts), listener_(std::move(tls), 4, timeouts.socket, port), model_(std::move(config)) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

GatewayEmulator::~GatewayEmulator() { stop(); }

void GatewayEmulator::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    closeSession();
    thread_.join();
}

in_addr GatewayEmulator::address() const { return listener_.address(); }
std::uint16_t GatewayEmulator::port() const { return listener_.port(); }

GatewayConfig GatewayEmulator::config() const {
    std::lock_guard lock(mutex_);
    return model_.config();
}

void GatewayEmulator::updateConfig(const std::function<void(GatewayConfig&)>& change) {
    std::lock_guard lock(mutex_);
    change(model_.config());
}

void GatewayEmulator::setAnswer(std::int32_t type, Answer answer) {
    std::lock_guard lock(mutex_);
    overrides_.insert_or_assign(type, std::move(answer));
}

void GatewayEmulator::clearAnswer(std::int32_t type) {
    std::lock_guard lock(mutex_);
    overrides_.erase(type);
}

void GatewayEmulator::clearAnswers() {
    std::lock_guard lock(mutex_);
    overrides_.clear();
}

bool GatewayEmulator::waitForSessions(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return sessions_ >= count; });
}

std::size_t GatewayEmulator::sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
}

bool GatewayEmulator::connected() const {
    std::lock_guard lock(mutex_);
    return session_ != nullptr;
}

bool GatewayEmulator::waitForDisconnect(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return session_ == nullptr; });
}

std::vector<Packet> GatewayEmulator::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool GatewayEmulator::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

std::vector<std::uint8_t> GatewayEmulator::receivedImage() const {
    std::lock_guard lock(mutex_);
    return image_;
}

void GatewayEmulator::clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
    image_.clear();
}

std::shared_ptr<ByteStream> GatewayEmulator::currentSession() const {
    std::lock_guard lock(mutex_);
    return session_;
}

bool GatewayEmulator::sendNotice(const Packet& record) {
    const std::shared_ptr<ByteStream> session = currentSession();
    return session && writeRecord(*session, record) == wire::SendStatus::Ready;
}

bool GatewayEmulator::sendFrontPanel() {
    Packet frames;
    {
        std::lock_guard lock(mutex_);
        const GatewayConfig& config = model_.config();
        frames = serialDataPacket(RecordType::SerialSendData, 0,
                                  frontPanelFrames(static_cast<RadioType>(config.radioModelId), config.frontPanel));
    }
    return sendNotice(frames);
}

bool GatewayEmulator::sendBytes(std::span<const std::uint8_t> raw) {
    const std::shared_ptr<ByteStream> session = currentSession();
    return session && write(*session, raw);
}

void GatewayEmulator::closeSession() {
    std::lock_guard lock(mutex_);
    // The session's own thread sees its reads fail and ends the session.
    if (session_) session_->shutdown();
    changed_.notify_all();
}

bool GatewayEmulator::setStalled(bool stalled) {
    std::unique_lock lock(mutex_);
    stalled_ = stalled;
    stallHeld_ = false;
    changed_.notify_all();
    if (!stalled) return true;
    // A record being read or answered is finished first.
    return changed_.wait_for(lock, timeouts_.record + 4 * timeouts_.poll,
                             [&] { return stallHeld_ || session_ == nullptr; });
}

void GatewayEmulator::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::shared_ptr<ByteStream> stream = listener_.acceptWithHandshake(timeouts_.poll);
        if (!stream) continue;
        {
            std::lock_guard lock(mutex_);
            session_ = stream;
            if (stop.stop_requested()) stream->shutdown();  // stop() may have looked before the session was set
        }
        serve(stream, stop);
        {
            std::lock_guard writeLock(writeMutex_);
            stream->close();
        }
        std::lock_guard lock(mutex_);
        session_.reset();
        changed_.notify_all();
    }
}

void GatewayEmulator::serve(const std::shared_ptr<ByteStream>& stream, std::stop_token stop) {
    Packet greeting;
    bool greet = false;
    {
        std::lock_guard lock(mutex_);
        greet = model_.config().sendGreeting;
        greeting = model_.greeting();
        ++sessions_;
    }
    if (greet && !writeRecords(*stream, {greeting})) return;
    {
        std::lock_guard lock(mutex_);
        changed_.notify_all();  // after the greeting, so that a waiting test sees a greeted session
    }

    StreamRecordSource source(*stream, timeouts_.poll, timeouts_.record);
    Packet request;
    while (!stop.stop_requested() && stream->isConnected()) {
        {
            std::unique_lock lock(mutex_);
            if (stalled_) {
                stallHeld_ = true;
                changed_.notify_all();
                changed_.wait_for(lock, stop, timeouts_.poll, [&] { return !stalled_ || !stream->isConnected(); });
                continue;
            }
        }
        source.beginRecord();
        const wire::FrameRead frame = wire::readFrame(source, wire::Peer::Gateway, request);
        if (frame.status == wire::FrameStatus::Idle) continue;
        if (frame.status == wire::FrameStatus::UnknownType) {
            std::lock_guard lock(mutex_);
            received_.push_back(request);  // so that a test sees what broke the session
            changed_.notify_all();
        }
        if (wire::dropsLink(frame.status)) return;
        {
            std::lock_guard lock(mutex_);
            received_.push_back(request);
            changed_.notify_all();
        }
        if (!answer(*stream, request, stop)) return;
    }
}

std::optional<Answer> GatewayEmulator::takeOverride(std::int32_t type) {
    std::lock_guard lock(mutex_);
    const auto found = overrides_.find(type);
    if (found == overrides_.end()) return std::nullopt;
    Answer answer = found->second;
    if (answer.onlyOnce) overrides_.erase(found);
    return answer;
}

bool GatewayEmulator::answer(ByteStream& stream, const Packet& request, std::stop_token stop) {
    const std::int32_t type = request.header.type;
    const bool upgrade = type == RecordType::FlashUpgrade || type == RecordType::FlashUpgradeBefore12;
    Reply reply;
    std::optional<Answer> override = takeOverride(type);
    if (!override || override->kind == Answer::Kind::Table) {
        std::lock_guard lock(mutex_);
        reply = model_.answer(request);
    } else if (override->kind == Answer::Kind::Records) {
        reply.records = override->records;
        // A refused head is not followed by the image; any other answer is.
        const bool refused = !reply.records.empty() && reply.records.front().header.type == RecordType::Deny;
        if (upgrade && !refused) reply.imageBytes = GatewayModel::imageSizeOf(request);
    }

    for (;;) {
        if (override) {
            pause(override->delay, stop);
            if (stop.stop_requested() || !stream.isConnected()) return false;
            switch (override->kind) {
                case Answer::Kind::Close:
                    return false;
                case Answer::Kind::Bytes:
                    if (!write(stream, override->raw)) return false;
                    break;
                case Answer::Kind::Table:
                case Answer::Kind::Records:
                    break;
            }
        }
        if (!writeRecords(stream, reply.records)) return false;
        if (override && override->closeAfter) return false;
        if (reply.imageBytes == 0) return true;

        // A firmware image follows raw, and then its own answer.
        if (!readImage(stream, reply.imageBytes)) return false;
        override = takeOverride(UpgradeImageAnswer);
        reply = {};
        if (!override || override->kind == Answer::Kind::Table) {
            std::lock_guard lock(mutex_);
            reply = model_.imageReply();
        } else if (override->kind == Answer::Kind::Records) {
            reply.records = override->records;
        }
    }
}

bool GatewayEmulator::readImage(ByteStream& stream, std::uint64_t size) {
    std::vector<std::byte> chunk(ImageChunk);
    while (size > 0) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(size, chunk.size()));
        const ReadResult got = stream.readExactly(std::span(chunk).first(part), timeouts_.record);
        std::lock_guard lock(mutex_);
        const std::size_t keep = std::min(got.bytes, MaxKeptImage - std::min(MaxKeptImage, image_.size()));
        const auto* first = reinterpret_cast<const std::uint8_t*>(chunk.data());
        image_.insert(image_.end(), first, first + keep);
        changed_.notify_all();
        if (got.status != IoStatus::Ok) return false;
        size -= part;
    }
    return true;
}

bool GatewayEmulator::write(ByteStream& stream, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(writeMutex_);
    return stream.writeAll(std::as_bytes(bytes));
}

wire::SendStatus GatewayEmulator::writeRecord(ByteStream& stream, const Packet& record) {
    // Through write(), so that a notice sent from another thread never splits a frame.
    struct SessionSink final : wire::ByteSink {
        SessionSink(GatewayEmulator& emulator, ByteStream& stream) : emulator(emulator), stream(stream) {}
        bool writeAll(std::span<const std::uint8_t> bytes) override { return emulator.write(stream, bytes); }
        GatewayEmulator& emulator;
        ByteStream& stream;
    };
    SessionSink sink(*this, stream);
    return wire::writeFrame(sink, record, wire::Peer::Gateway);
}

bool GatewayEmulator::writeRecords(ByteStream& stream, const std::vector<Packet>& records) {
    // A record the gateway does not send is skipped; the session goes on.
    return std::none_of(records.begin(), records.end(), [&](const Packet& record) {
        return writeRecord(stream, record) == wire::SendStatus::WriteFailed;
    });
}

void GatewayEmulator::pause(std::chrono::milliseconds wait, std::stop_token stop) {
    if (wait <= std::chrono::milliseconds{0}) return;
    std::shared_ptr<ByteStream> session;
    std::unique_lock lock(mutex_);
    session = session_;
    changed_.wait_for(lock, stop, wait, [&] { return !session || !session->isConnected(); });
}

}  // namespace nox::gateway
