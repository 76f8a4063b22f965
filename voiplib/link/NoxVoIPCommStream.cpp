#include "link/NoxVoIPCommStream.h"

#include "link/SslClientSocket.h"
#include "link/StreamRecordSource.h"
#include "link/TcpClientSocket.h"
#include "wire/Framing.h"
#include "wire/LibraryMessages.h"
#include "wire/RecordLayouts.h"

namespace nox {

std::unique_ptr<NoxVoIPCommStream> NoxVoIPCommStream::create(const in_addr& address, std::uint16_t port, bool ssl,
                                                             const CommStreamTimeouts& timeouts,
                                                             TrustStore& trust) noexcept {
    try {
        std::unique_ptr<NoxVoIPCommStream> channel(new NoxVoIPCommStream(address, port, ssl, timeouts, trust));
        channel->connect();
        return channel;
    } catch (...) {
        // Out of memory, or no thread for the reader: there is no channel.
        return nullptr;
    }
}

NoxVoIPCommStream::NoxVoIPCommStream(const in_addr& address, std::uint16_t port, bool ssl,
                                     const CommStreamTimeouts& timeouts, TrustStore& trust)
    : timeouts_(timeouts), trust_(trust), address_(address), port_(port), ssl_(ssl) {}

NoxVoIPCommStream::~NoxVoIPCommStream() { close(); }

void NoxVoIPCommStream::connect() {
    if (ssl_)
        stream_ = std::make_unique<SslClientSocket>(trust_, timeouts_.socket);
    else
        stream_ = std::make_unique<TcpClientSocket>(timeouts_.socket);
    connectResult_ = stream_->connect(address_, port_);
    if (connectResult_.status == ConnectStatus::TrustSetupFailed) reportSslSetupFailure();
    if (connectResult_.status != ConnectStatus::Connected) return;
    {
        std::lock_guard lock(stateMutex_);
        connected_ = true;
        running_ = true;
    }
    try {
        reader_ = std::jthread([this](std::stop_token stop) { readRecords(stop); });
    } catch (...) {
        stream_->close();
        throw;
    }
}

void NoxVoIPCommStream::reportSslSetupFailure() {
    showMessage(composeMessage(getLanguageId(), MessageId::SslInitError, {}, MessageId::SslLibrariesMissing));
}

std::uint16_t NoxVoIPCommStream::getLanguageId() const { return getMessageLanguage(); }

bool NoxVoIPCommStream::isConnected() const {
    std::lock_guard lock(stateMutex_);
    return connected_;
}

in_addr NoxVoIPCommStream::getIP() const {
    std::lock_guard lock(stateMutex_);
    return address_;
}

bool NoxVoIPCommStream::isSsl() const {
    std::lock_guard lock(stateMutex_);
    return ssl_;
}

int NoxVoIPCommStream::getPort() const {
    std::lock_guard lock(stateMutex_);
    return port_;
}

void NoxVoIPCommStream::readRecords(std::stop_token stop) {
    StreamRecordSource source(*stream_, timeouts_.readerPoll, timeouts_.record);
    Packet packet;
    while (!stop.stop_requested()) {
        source.beginRecord();
        const wire::FrameRead frame = wire::readFrame(source, wire::Peer::Console, packet);
        if (frame.status == wire::FrameStatus::Idle) continue;
        // No resynchronisation: a record that cannot be framed ends the link.
        if (wire::dropsLink(frame.status)) break;
        if (frame.route == wire::Route::Reply) {
            std::lock_guard lock(stateMutex_);
            if (!running_) break;
            replies_.push_back(packet);
            answerStateChanged();
        } else {
            try {
                deliver(packet);
            } catch (...) {
                break;  // a sink that fails counts as a lost link
            }
        }
    }

    bool lost = false;
    {
        std::lock_guard lock(stateMutex_);
        lost = !closing_;
        running_ = false;
        answerStateChanged();
    }
    if (!lost) return;
    stream_->shutdown();
    try {
        deliver(wire::makePacket(RecordType::ConnectionLost));
    } catch (...) {
        // The link is gone already; there is nothing more to drop.
    }
}

void NoxVoIPCommStream::deliver(const Packet& packet) {
    std::lock_guard lock(sinkMutex_);
    if (sink_ != nullptr) sink_->onIncommingPacket(packet);
}

void NoxVoIPCommStream::dropLink() {
    {
        std::lock_guard lock(stateMutex_);
        running_ = false;
        answerStateChanged();
    }
    // The reader's read fails at once; the reader then tells the sink.
    stream_->shutdown();
}

bool NoxVoIPCommStream::writeWhole(std::span<const std::uint8_t> bytes) {
    std::lock_guard writeLock(writeMutex_);
    {
        std::lock_guard lock(stateMutex_);
        if (!running_) return false;
        replies_.clear();
        answerStateChanged();
    }
    if (!stream_->writeAll(std::as_bytes(bytes))) {
        dropLink();  // part of it may be out: out of step
        return false;
    }
    return true;
}

bool NoxVoIPCommStream::sendPacket(const Packet& packet) {
    wire::FrameBytes frame;
    const wire::EncodedFrame encoded = wire::encodeFrame(packet, wire::Peer::Console, frame);
    return encoded.status == wire::SendStatus::Ready && writeWhole(std::span(frame).first(encoded.size));
}

bool NoxVoIPCommStream::sendRaw(std::span<const std::uint8_t> data) { return data.empty() || writeWhole(data); }

void NoxVoIPCommStream::answerStateChanged() {
    answerReady_.store(!replies_.empty() || !running_, std::memory_order_release);
    replyArrived_.notify_all();
}

namespace {

/// A gateway on the local network mostly answers within a few tens of microseconds:
/// as long as the reader thread takes to read it. Sleeping on the condition for it
/// would add a second thread's wake-up, which costs as much again; so the receiver
/// looks for it this long before it sleeps.
constexpr std::chrono::microseconds kAnswerSpin{100};

void relaxCpu() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

void NoxVoIPCommStream::receivePacket(Packet& packet) {
    for (const auto until = SteadyClock::now() + kAnswerSpin;
         !answerReady_.load(std::memory_order_acquire) && SteadyClock::now() < until;) {
        relaxCpu();
    }
    std::unique_lock lock(stateMutex_);
    replyArrived_.wait_for(lock, timeouts_.replyWait, [this] { return !replies_.empty() || !running_; });
    // Answers read before a loss are still the answers they were.
    if (!replies_.empty() && !closing_) {
        packet = replies_.front();
        replies_.pop_front();
        answerStateChanged();
        return;
    }
    packet = wire::makePacket(RecordType::NoAnswer);
    if (running_) {
        // The answer is late: if it comes after all, it must not be taken for the
        // answer to the next request, and only a new connection is sure to be rid of it.
        lock.unlock();
        dropLink();
    }
}

void NoxVoIPCommStream::setAsyncPacketsSink(AsyncPacketsSink* sink) {
    std::lock_guard lock(sinkMutex_);
    sink_ = sink;
}

void NoxVoIPCommStream::close() {
    std::lock_guard closeLock(closeMutex_);
    {
        std::lock_guard lock(stateMutex_);
        closing_ = true;
        running_ = false;
        replies_.clear();
        answerStateChanged();
    }
    if (reader_.joinable()) {
        reader_.request_stop();
        // A reader blocked in a read (a gateway that stalls in the middle of a record)
        // returns at once once the connection is shut down.
        stream_->shutdown();
        if (reader_.get_id() == std::this_thread::get_id()) return;  // the sink closed us: it cannot wait for itself
        reader_.join();
    }
    setAsyncPacketsSink(nullptr);
    {
        // Writers hold the write lock while they use the connection.
        std::lock_guard writeLock(writeMutex_);
        if (stream_) stream_->close();
    }
    std::lock_guard lock(stateMutex_);
    if (connected_) {
        connected_ = false;
        address_ = in_addr{};
        port_ = 0;
        ssl_ = false;
    }
}

ChannelFactory commandChannelFactory(TrustStore& trust) {
    return [&trust](in_addr address, int port, bool ssl) -> std::unique_ptr<CommandChannel> {
        if (port < 0 || port > 0xFFFF) {
            return nullptr;
        }
        using std::chrono::milliseconds;
        CommStreamTimeouts timeouts;
        timeouts.replyWait = milliseconds(ChannelTimeouts::replyWaitMs.load());
        timeouts.socket.connect = milliseconds(ChannelTimeouts::connectMs.load());
        timeouts.socket.handshake = milliseconds(ChannelTimeouts::handshakeMs.load());
        return NoxVoIPCommStream::create(address, static_cast<std::uint16_t>(port), ssl, timeouts, trust);
    };
}

}  // namespace nox
