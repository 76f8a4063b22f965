#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace nox::gateway {

/// One RTP packet the gateway received, with the time it reached the socket.
struct RtpArrival {
    std::chrono::steady_clock::time_point arrival;
    std::uint8_t payloadType = 0;
    bool marker = false;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    std::vector<std::uint8_t> payload;
};

/// The gateway's RTP side: a UDP port on 127.0.0.1 (the one its login answer
/// names), which records every packet that arrives and, on demand, streams a tone
/// in the link's payload every 20 ms to where the console's packets come from.
/// Every member is safe to call from any thread.
class GatewayRtp {
public:
    static constexpr std::chrono::milliseconds kPacketPeriod{20};
    static constexpr std::uint8_t kPayloadType = 127;

    /// Binds at once (port 0: the system picks one). Throws std::runtime_error when
    /// the port cannot be bound.
    explicit GatewayRtp(std::uint16_t port = 0);
    ~GatewayRtp();
    GatewayRtp(const GatewayRtp&) = delete;
    GatewayRtp& operator=(const GatewayRtp&) = delete;

    std::uint16_t port() const { return port_; }

    /// Every well-formed RTP packet received, in order of arrival.
    std::vector<RtpArrival> received() const;
    bool waitForPackets(std::size_t count, std::chrono::milliseconds timeout) const;
    void clearReceived();

    /// From now on every packet whose payload is not `bytes` long is counted as
    /// wrong, as a gateway rejects it (it is still recorded); 0 checks nothing.
    void expectPayloadBytes(std::size_t bytes);
    /// The payload sizes of the wrong packets, in order of arrival.
    std::vector<std::size_t> wrongSizes() const;

    /// How long startTone waits for the console's first packet when it has none yet.
    static constexpr std::chrono::milliseconds kConsoleAddressWait{5000};

    /// Streams `frequency` Hz at `amplitude` in `payload` (1 A-law, 2 GSM) every
    /// 20 ms to the address the console's packets came from (or `to`, when given),
    /// until stopTone. False for a payload it cannot code or no address to send to
    /// within kConsoleAddressWait.
    bool startTone(int payload, double frequency, double amplitude = 8000.0,
                   std::optional<sockaddr_in> to = std::nullopt);
    void stopTone();
    /// Packets the tone has sent so far.
    std::size_t toneSent() const;
    /// When each of them left, in order.
    std::vector<std::chrono::steady_clock::time_point> toneSendTimes() const;

private:
    void receive(std::stop_token stop);
    void stream(std::stop_token stop, int payload, double frequency, double amplitude, sockaddr_in to);

    int fd_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RtpArrival> received_;
    std::size_t expectedBytes_ = 0;
    std::vector<std::size_t> wrongSizes_;
    std::optional<sockaddr_in> console_;
    std::vector<std::chrono::steady_clock::time_point> toneTimes_;
    std::jthread receiver_;
    std::jthread tone_;
};

/// The payload of one 20 ms packet in `payload` (1 A-law, 2 GSM, 3 Speex at
/// the quality the gateway takes); 0 for a payload of no fixed size.
std::size_t packetPayloadBytes(int payload);

/// The linear sample of an A-law code, and the code of a sample (ITU-T G.711):
/// the gateway's own coding, apart from the filters'.
std::int16_t alawToLinear(std::uint8_t code);
std::uint8_t linearToAlaw(std::int16_t sample);

}  // namespace nox::gateway
