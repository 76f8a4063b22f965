#pragma once

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "nox/Export.h"
#include "nox/VoIPSession.h"

namespace nox {

struct RtpOpening;

/// A gateway link's RTP session over UDP/IPv4: RTP on the port base, RTCP bound on
/// the port above it and drained. A thread of the session receives in the
/// background and queues packets per source (by SSRC), in the order the sources
/// were first seen; only packets from a destination's address are taken.
class NOX_EXPORT RtpVoIPSession final : public VoIPSession {
public:
    /// What every packet carries: the gateway expects this dynamic payload type,
    /// a clear marker bit and a timestamp that grows by 20 per packet.
    static constexpr std::uint8_t kPayloadType = 127;
    static constexpr std::uint32_t kTimestampIncrement = 20;

    /// Where open() looks for a free port: 8000, 8010, ... 8990.
    static constexpr int kFirstPort = 8000;
    static constexpr int kPortStep = 10;
    static constexpr int kPortTries = 100;

    /// Waiting packets kept per source (2 s of audio); a full queue drops its oldest.
    /// Each source also keeps at most this many packets of the payload type in bytes.
    static constexpr std::size_t kMaxQueuedPackets = 100;
    /// A received payload longer than this many packets of the payload type is
    /// dropped unread: the gateway sends one packet a datagram, and a datagram of
    /// 64 KiB must not cost the session 64 KiB.
    static constexpr std::size_t kMaxPayloadPackets = 4;
    /// Sources kept at once; a new one replaces the oldest source with nothing waiting.
    static constexpr std::size_t kMaxSources = 8;

    /// Nothing is opened yet. The sockets bind to `localAddress` (INADDR_ANY for a
    /// gateway link) and `portBase`, taken as a 16-bit value; port base 0 lets the
    /// system choose a free pair of ports.
    RtpVoIPSession(in_addr localAddress, int portBase);
    ~RtpVoIPSession() override;

    /// The opening sequence of every gateway link: checks the payload type, finds
    /// a free port from kFirstPort, sends to the gateway's RTP port and sends the
    /// first packet, the 4-byte session token followed by zeros, one packet long.
    static RtpOpening open(const VoIPDataType& type, in_addr gatewayAddress, int gatewayRtpPort,
                           const std::array<std::uint8_t, 4>& sessionToken) noexcept;

    VoIPPackage* getData(unsigned int unused) override;
    void flushData() override;
    int getPacketsCount() override;
    void putData(unsigned int timestamp, const std::uint8_t* data, int length) override;
    /// Always 0: the gateway ignores the console's timestamps.
    unsigned int getFirstTimestamp() override;
    int getClockRate() override;
    bool addDestination(in_addr address, int port) override;
    bool remDestination(in_addr address, int port) override;
    /// Always 0, as getFirstTimestamp.
    unsigned int getCurrentTimestamp() override;
    /// Binds both ports and starts receiving; fails (isRunning false) when a port
    /// is taken or the payload type has no clock rate or packet size.
    void startRunning() override;
    bool isRunning() override;

    /// The bound RTP port, 0 while not running.
    int getLocalPort() const noexcept;
    /// Payload bytes waiting in the queues of every source.
    std::size_t getQueuedBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// How RtpVoIPSession::open ended.
enum class RtpOpenResult {
    Opened,
    UnknownPayloadType,  ///< the type has no packet size; nothing was bound or sent
    BadDestination,      ///< the gateway's RTP port is not a port; nothing was bound or sent
    NoFreePort,          ///< none of the kPortTries ports could be opened
};

struct RtpOpening {
    RtpOpenResult result = RtpOpenResult::NoFreePort;
    std::unique_ptr<RtpVoIPSession> session;  ///< running, when result is Opened
};

}  // namespace nox
