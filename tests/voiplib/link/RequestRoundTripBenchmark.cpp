// A request's round trip over the command channel beside a raw socket client on the
// same gateway emulator, one request of each in turn: the raw client writes the
// record's frame and reads the answer's with blocking calls and nothing else. Reported: the round trip at the
// 50th and 99th percentile of each, and their ratio at the 50th beside its goal
// (at most 1.3).
#include <benchmark/benchmark.h>

#include "Percentile.h"
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "GatewayEmulator.h"
#include "link/NoxVoIPCommStream.h"
#include "wire/Framing.h"
#include "wire/RecordLayouts.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Us = std::chrono::duration<double, std::micro>;

constexpr int kRequests = 500;
constexpr double kGoalRatio = 1.3;
/// The serial port a keep-alive asks for: the emulator answers it at once.
constexpr std::uint32_t kKeepAlivePort = 255;

nox::Packet request() {
    return nox::wire::makePacket(nox::RecordType::SerialGetParamsReq, nox::SerialGetParamsReq{kKeepAlivePort});
}

/// A blocking TCP socket that reads and writes frames as they are.
class RawClient final : public nox::wire::ByteSource {
public:
    explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawClient() override { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    bool send(const nox::Packet& packet) {
        nox::wire::FrameBytes frame{};
        const auto encoded = nox::wire::encodeFrame(packet, nox::wire::Peer::Console, frame);
        return encoded.status == nox::wire::SendStatus::Ready &&
               ::send(fd_, frame.data(), encoded.size, MSG_NOSIGNAL) == static_cast<ssize_t>(encoded.size);
    }
    bool receive(nox::Packet& packet) {
        return nox::wire::readFrame(*this, nox::wire::Peer::Console, packet).status == nox::wire::FrameStatus::Record;
    }
    nox::wire::ReadResult readExactly(std::span<std::uint8_t> into) override {
        std::size_t got = 0;
        while (got < into.size()) {
            const ssize_t n = ::recv(fd_, into.data() + got, into.size() - got, 0);
            if (n == 0) return {nox::wire::ReadOutcome::Closed, got};
            if (n < 0) return {nox::wire::ReadOutcome::Failed, got};
            got += static_cast<std::size_t>(n);
        }
        return {nox::wire::ReadOutcome::Complete, got};
    }

private:
    int fd_;
    bool connected_ = false;
};

nox::gateway::GatewayConfig config() {
    nox::gateway::GatewayConfig config;
    config.users = {{"dispatcher", "radio", {20, 0, 0}}};
    return config;
}

void BM_RequestRoundTrip(benchmark::State& state) {
    nox::gateway::EmulatorTimeouts timeouts;
    timeouts.poll = 20ms;
    nox::gateway::GatewayEmulator emulator(config(), std::nullopt, 0, timeouts);
    const in_addr loopback{htonl(INADDR_LOOPBACK)};
    std::vector<double> channelUs;
    std::vector<double> rawUs;
    for (auto _ : state) {
        nox::CommStreamTimeouts channelTimeouts;
        channelTimeouts.replyWait = 2s;
        auto channel = nox::NoxVoIPCommStream::create(loopback, emulator.port(), false, channelTimeouts);
        nox::Packet answer;
        if (!channel || !channel->isConnected()) {
            state.SkipWithError("no channel to the emulator");
            return;
        }
        channel->receivePacket(answer);  // the greeting
        RawClient raw(emulator.port());
        if (!raw.connected() || !raw.receive(answer)) {
            state.SkipWithError("no raw connection to the emulator");
            return;
        }
        // One request of each in turn, so that both see the same machine: on a shared
        // one its load changes from one second to the next.
        for (int i = 0; i < kRequests; ++i) {
            auto sent = Clock::now();
            channel->sendPacket(request());
            channel->receivePacket(answer);
            channelUs.push_back(Us(Clock::now() - sent).count());
            if (answer.header.type == nox::RecordType::NoAnswer) {
                state.SkipWithError("the channel got no answer");
                return;
            }
            sent = Clock::now();
            if (!raw.send(request()) || !raw.receive(answer)) {
                state.SkipWithError("the raw client got no answer");
                return;
            }
            rawUs.push_back(Us(Clock::now() - sent).count());
        }
    }
    const double channelP50 = nox::test::percentile(channelUs, 50);
    const double rawP50 = nox::test::percentile(rawUs, 50);
    state.counters["channel_p50_us"] = channelP50;
    state.counters["channel_p99_us"] = nox::test::percentile(channelUs, 99);
    state.counters["raw_p50_us"] = rawP50;
    state.counters["raw_p99_us"] = nox::test::percentile(rawUs, 99);
    state.counters["p50_ratio"] = rawP50 > 0 ? channelP50 / rawP50 : 0;
    state.counters["goal_p50_ratio_max"] = kGoalRatio;
    state.counters["meets_goal"] = rawP50 > 0 && channelP50 / rawP50 <= kGoalRatio ? 1 : 0;
}
BENCHMARK(BM_RequestRoundTrip)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
