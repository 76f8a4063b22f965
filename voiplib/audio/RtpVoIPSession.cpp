#include "nox/RtpVoIPSession.h"

#include <gst/rtp/gstrtpbuffer.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/GstStart.h"
#include "audio/RtpSourceQueues.h"
#include "audio/UdpSocket.h"

namespace nox {

namespace {

constexpr std::size_t kRtpHeaderSize = 12;
// The largest datagram UDP over IPv4 can carry, and the payload that leaves room for
// the RTP header in it.
constexpr std::size_t kMaxDatagram = 65507;
constexpr std::size_t kMaxPayload = kMaxDatagram - kRtpHeaderSize;
// The poll thread is woken for its stop; the period only bounds a missed wake-up.
constexpr int kPollPeriodMs = 200;
// Datagrams read per socket and wake-up, so that a flood cannot keep the thread
// from seeing its stop.
constexpr std::size_t kMaxDatagramsPerWake = 64;
// Attempts at a free pair of ports when the system chooses the RTP port.
constexpr int kPortPairTries = 32;
// The first packet is one packet of the payload type; A-law's is the largest.
constexpr std::size_t kMaxFirstPacket = 160;

bool isPort(int port) { return port > 0 && port <= 65535; }

sockaddr_in toSocketAddress(in_addr address, int port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr = address;
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    return result;
}

bool sameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Payload types 72 to 76 with the marker bit are where RTCP packet types 200 to 204
// fall when read as RTP: such a datagram is RTCP sent to the wrong port.
bool looksLikeRtcp(std::uint8_t payloadType) { return payloadType >= 72 && payloadType <= 76; }

class BufferGuard {
public:
    explicit BufferGuard(GstBuffer* buffer) : buffer_(buffer) {}
    ~BufferGuard() { gst_buffer_unref(buffer_); }
    BufferGuard(const BufferGuard&) = delete;
    BufferGuard& operator=(const BufferGuard&) = delete;
    GstBuffer* get() const { return buffer_; }

private:
    GstBuffer* buffer_;
};

class RtpMapping {
public:
    RtpMapping(GstBuffer* buffer, GstMapFlags flags) : mapped_(gst_rtp_buffer_map(buffer, flags, &rtp_)) {}
    ~RtpMapping() {
        if (mapped_) gst_rtp_buffer_unmap(&rtp_);
    }
    RtpMapping(const RtpMapping&) = delete;
    RtpMapping& operator=(const RtpMapping&) = delete;
    bool isMapped() const { return mapped_; }
    GstRTPBuffer* get() { return &rtp_; }

private:
    GstRTPBuffer rtp_ = GST_RTP_BUFFER_INIT;
    bool mapped_;
};

struct ParsedPacket {
    std::uint32_t ssrc = 0;
    std::unique_ptr<RtpVoIPPackage> package;
};

// A valid RTP datagram whose payload is at most `maxPayload` bytes becomes a package
// with its own copy of the payload; anything else yields no package.
ParsedPacket parseRtpPacket(std::uint8_t* datagram, std::size_t size, std::size_t maxPayload) {
    ParsedPacket parsed;
    if (size < kRtpHeaderSize) return parsed;
    BufferGuard buffer(
        gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, datagram, size, 0, size, nullptr, nullptr));
    RtpMapping rtp(buffer.get(), GST_MAP_READ);
    if (!rtp.isMapped() || looksLikeRtcp(gst_rtp_buffer_get_payload_type(rtp.get()))) return parsed;
    if (gst_rtp_buffer_get_payload_len(rtp.get()) > maxPayload) return parsed;
    parsed.ssrc = gst_rtp_buffer_get_ssrc(rtp.get());
    parsed.package = std::make_unique<RtpVoIPPackage>(
        static_cast<const std::uint8_t*>(gst_rtp_buffer_get_payload(rtp.get())),
        gst_rtp_buffer_get_payload_len(rtp.get()), gst_rtp_buffer_get_seq(rtp.get()));
    return parsed;
}

// What the queues keep of a payload type whose packets are `packetSize` bytes.
audio::RtpQueueLimits queueLimits(std::size_t packetSize) {
    return {RtpVoIPSession::kMaxQueuedPackets, RtpVoIPSession::kMaxQueuedPackets * packetSize,
            RtpVoIPSession::kMaxSources};
}

}  // namespace

struct RtpVoIPSession::Impl {
    Impl(in_addr address, int port) : localAddress(address), portBase(static_cast<std::uint16_t>(port)) {}
    ~Impl() { stop(); }

    bool bindPorts();
    bool bindPair(std::uint16_t rtpPort);
    void chooseIdentifiers();
    void pollLoop(std::stop_token stop);
    /// Whether a packet was queued.
    bool receiveRtp(std::vector<std::uint8_t>& buffer);
    bool isFromDestination(in_addr address);
    void send(const std::uint8_t* data, std::size_t length);
    void stop();

    const in_addr localAddress;
    const std::uint16_t portBase;

    audio::UdpSocket rtp;
    audio::UdpSocket rtcp;
    int wakeFd = -1;
    std::atomic<bool> running{false};
    std::atomic<std::uint16_t> localPort{0};

    // Chosen before the poll thread starts and fixed from then on.
    std::uint32_t ssrc = 0;
    std::size_t maxReceivedPayload = 0;

    std::mutex sendMutex;  // the sending state below
    std::uint16_t sequenceNumber = 0;
    std::uint32_t timestamp = 0;

    std::mutex destinationsMutex;
    std::vector<sockaddr_in> destinations;

    mutable std::mutex queuesMutex;
    // Sized for the payload type when the session starts.
    audio::RtpSourceQueues queues{queueLimits(0)};

    // Last, so that it is stopped before anything it uses goes away.
    RtpVoIPSession* owner = nullptr;  // whose arrival notice the poll thread calls
    std::jthread pollThread;
};

bool RtpVoIPSession::Impl::bindPair(std::uint16_t rtpPort) {
    rtp = audio::UdpSocket::bind(localAddress, rtpPort);
    if (!rtp.isValid()) return false;
    const std::uint16_t bound = rtp.localPort();
    if (bound == 0 || bound == 65535) {
        rtp = {};
        return false;
    }
    rtcp = audio::UdpSocket::bind(localAddress, static_cast<std::uint16_t>(bound + 1));
    if (!rtcp.isValid()) {
        rtp = {};
        return false;
    }
    localPort = bound;
    return true;
}

bool RtpVoIPSession::Impl::bindPorts() {
    if (portBase != 0) return bindPair(portBase);
    // The system picks the RTP port; the one above it may be taken, so try again.
    for (int i = 0; i < kPortPairTries; ++i) {
        if (bindPair(0)) return true;
    }
    return false;
}

void RtpVoIPSession::Impl::chooseIdentifiers() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    std::mt19937 engine(seed);
    std::uniform_int_distribution<std::uint32_t> word;
    ssrc = word(engine);
    sequenceNumber = static_cast<std::uint16_t>(word(engine));
    timestamp = word(engine);
}

bool RtpVoIPSession::Impl::isFromDestination(in_addr address) {
    std::lock_guard lock(destinationsMutex);
    return std::any_of(destinations.begin(), destinations.end(),
                       [address](const sockaddr_in& d) { return d.sin_addr.s_addr == address.s_addr; });
}

bool RtpVoIPSession::Impl::receiveRtp(std::vector<std::uint8_t>& buffer) {
    bool queued = false;
    for (std::size_t i = 0; i < kMaxDatagramsPerWake; ++i) {
        sockaddr_in from{};
        const ssize_t received = rtp.receive(buffer.data(), buffer.size(), from);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return queued;
            continue;
        }
        // Only the gateway may put audio on the speaker, or on the air when relayed.
        if (!isFromDestination(from.sin_addr)) continue;
        try {
            ParsedPacket parsed =
                parseRtpPacket(buffer.data(), static_cast<std::size_t>(received), maxReceivedPayload);
            if (!parsed.package || parsed.ssrc == ssrc) continue;
            std::lock_guard lock(queuesMutex);
            queues.push(parsed.ssrc, std::move(parsed.package));
            queued = true;
        } catch (...) {
            // Out of memory for one packet: it is lost, the session goes on.
        }
    }
    return queued;
}

void RtpVoIPSession::Impl::pollLoop(std::stop_token stop) {
    std::vector<std::uint8_t> buffer(kMaxDatagram);
    pollfd fds[] = {{rtp.fd(), POLLIN, 0}, {rtcp.fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (!stop.stop_requested()) {
        const int ready = ::poll(fds, std::size(fds), kPollPeriodMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The queue's lock is released before the reader hears of it.
        if ((fds[0].revents & POLLIN) && receiveRtp(buffer)) owner->noticeArrival();
        // Nothing here reads RTCP; it is only kept from filling the socket.
        if (fds[1].revents & POLLIN) rtcp.drain(kMaxDatagramsPerWake);
        if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLNVAL)) break;
    }
    running = false;
}

void RtpVoIPSession::Impl::send(const std::uint8_t* data, std::size_t length) {
    std::lock_guard sendLock(sendMutex);
    BufferGuard buffer(gst_rtp_buffer_new_allocate(static_cast<guint>(length), 0, 0));
    {
        RtpMapping packet(buffer.get(), GST_MAP_WRITE);
        if (!packet.isMapped()) return;
        gst_rtp_buffer_set_payload_type(packet.get(), kPayloadType);
        gst_rtp_buffer_set_marker(packet.get(), FALSE);
        gst_rtp_buffer_set_seq(packet.get(), sequenceNumber);
        gst_rtp_buffer_set_timestamp(packet.get(), timestamp);
        gst_rtp_buffer_set_ssrc(packet.get(), ssrc);
        if (length > 0) std::memcpy(gst_rtp_buffer_get_payload(packet.get()), data, length);
    }
    // The packet counts as sent whether or not a destination took it.
    ++sequenceNumber;
    timestamp += kTimestampIncrement;

    GstMapInfo map;
    if (!gst_buffer_map(buffer.get(), &map, GST_MAP_READ)) return;
    {
        std::lock_guard lock(destinationsMutex);
        for (const sockaddr_in& destination : destinations) rtp.sendTo(map.data, map.size, destination);
    }
    gst_buffer_unmap(buffer.get(), &map);
}

void RtpVoIPSession::Impl::stop() {
    if (pollThread.joinable()) {
        pollThread.request_stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
        // Bounded: the thread only waits in poll, which the wake-up (or its period) ends.
        pollThread.join();
    }
    running = false;
    if (wakeFd >= 0) ::close(wakeFd);
    wakeFd = -1;
}

RtpVoIPSession::RtpVoIPSession(in_addr localAddress, int portBase)
    : impl_(std::make_unique<Impl>(localAddress, portBase)) {}

RtpVoIPSession::~RtpVoIPSession() = default;

RtpOpening RtpVoIPSession::open(const VoIPDataType& type, in_addr gatewayAddress, int gatewayRtpPort,
                                const std::array<std::uint8_t, 4>& sessionToken) noexcept {
    // Checked before any port is taken: without a packet size there is no first packet.
    const int packetSize = type.getPerPacketAudioSize();
    if (packetSize < static_cast<int>(sessionToken.size()) ||
        packetSize > static_cast<int>(kMaxFirstPacket) || type.getClockRate() <= 0) {
        return {RtpOpenResult::UnknownPayloadType, nullptr};
    }
    if (!isPort(gatewayRtpPort)) return {RtpOpenResult::BadDestination, nullptr};

    in_addr anyAddress{};
    anyAddress.s_addr = htonl(INADDR_ANY);
    for (int attempt = 0, port = kFirstPort; attempt < kPortTries; ++attempt, port += kPortStep) {
        std::unique_ptr<RtpVoIPSession> session;
        try {
            session = std::make_unique<RtpVoIPSession>(anyAddress, port);
        } catch (...) {
            continue;
        }
        session->setDataType(type);
        session->startRunning();
        if (!session->isRunning()) continue;
        if (!session->addDestination(gatewayAddress, gatewayRtpPort)) {
            return {RtpOpenResult::BadDestination, nullptr};
        }
        std::array<std::uint8_t, kMaxFirstPacket> first{};
        std::copy(sessionToken.begin(), sessionToken.end(), first.begin());
        session->putData(session->getFirstTimestamp(), first.data(), packetSize);
        return {RtpOpenResult::Opened, std::move(session)};
    }
    return {RtpOpenResult::NoFreePort, nullptr};
}

VoIPPackage* RtpVoIPSession::getData(unsigned int) {
    std::lock_guard lock(impl_->queuesMutex);
    return impl_->queues.popFirst().release();
}

void RtpVoIPSession::flushData() {
    std::lock_guard lock(impl_->queuesMutex);
    impl_->queues.flushFirst();
}

int RtpVoIPSession::getPacketsCount() {
    std::lock_guard lock(impl_->queuesMutex);
    return static_cast<int>(impl_->queues.countFirst());
}

void RtpVoIPSession::putData(unsigned int, const std::uint8_t* data, int length) {
    if (!impl_->running || length < 0 || static_cast<std::size_t>(length) > kMaxPayload ||
        (length > 0 && !data)) {
        return;
    }
    try {
        impl_->send(data, static_cast<std::size_t>(length));
    } catch (...) {
        // Nothing is reported: the stream goes on with the next packet.
    }
}

unsigned int RtpVoIPSession::getFirstTimestamp() { return 0; }

unsigned int RtpVoIPSession::getCurrentTimestamp() { return 0; }

int RtpVoIPSession::getClockRate() { return getDataType().getClockRate(); }

bool RtpVoIPSession::addDestination(in_addr address, int port) {
    if (!isPort(port)) return false;
    const sockaddr_in destination = toSocketAddress(address, port);
    try {
        std::lock_guard lock(impl_->destinationsMutex);
        auto& list = impl_->destinations;
        if (std::any_of(list.begin(), list.end(),
                        [&](const sockaddr_in& d) { return sameEndpoint(d, destination); })) {
            return false;
        }
        list.push_back(destination);
        return true;
    } catch (...) {
        return false;
    }
}

bool RtpVoIPSession::remDestination(in_addr address, int port) {
    if (!isPort(port)) return false;
    const sockaddr_in destination = toSocketAddress(address, port);
    std::lock_guard lock(impl_->destinationsMutex);
    auto& list = impl_->destinations;
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const sockaddr_in& d) { return sameEndpoint(d, destination); });
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

void RtpVoIPSession::startRunning() {
    Impl& impl = *impl_;
    if (impl.running || impl.pollThread.joinable()) return;
    // Without a clock rate there is no timestamp unit to stamp packets with, and
    // without a packet size no bound on what is received.
    const int packetSize = getDataType().getPerPacketAudioSize();
    if (getClockRate() <= 0 || packetSize <= 0 || !audio::startGstreamer()) return;
    try {
        if (!impl.bindPorts()) return;
        impl.maxReceivedPayload = kMaxPayloadPackets * static_cast<std::size_t>(packetSize);
        {
            std::lock_guard lock(impl.queuesMutex);
            impl.queues = audio::RtpSourceQueues(queueLimits(static_cast<std::size_t>(packetSize)));
        }
        impl.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (impl.wakeFd < 0) throw std::system_error(errno, std::generic_category());
        impl.chooseIdentifiers();
        impl.running = true;
        impl.owner = this;
        impl.pollThread = std::jthread([&impl](std::stop_token stop) { impl.pollLoop(stop); });
    } catch (...) {
        impl.stop();
        impl.rtp = {};
        impl.rtcp = {};
        impl.localPort = 0;
    }
}

bool RtpVoIPSession::isRunning() { return impl_->running; }

int RtpVoIPSession::getLocalPort() const noexcept { return impl_->running ? impl_->localPort.load() : 0; }

std::size_t RtpVoIPSession::getQueuedBytes() const {
    std::lock_guard lock(impl_->queuesMutex);
    return impl_->queues.bytes();
}

}  // namespace nox
