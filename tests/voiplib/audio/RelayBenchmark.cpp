// The relay to the air: the link's gateway streams 20 ms packets, and each of 16
// broadcast servers should receive them 20 ms apart, while busy loops load half the
// cores. Reported per run: the spacing at the 1st and 99th percentile over all
// servers beside its goal (within 20 ± 1 ms), the same for the link's gateway's
// own sending (what the relay was given: steady input), and the packets whose
// payload was not one packet time.
#include <benchmark/benchmark.h>

#include "Percentile.h"

#include <algorithm>
#include <cstdint>
#include <stop_token>
#include <thread>
#include <vector>

#include "BranchTestSupport.h"
#include "GstTestSupport.h"
#include "audio/BranchPeriods.h"
#include "nox/VoIPTransmitter.h"

namespace {

using namespace std::chrono_literals;
using nox::test::TestGateway;

constexpr int kServers = 16;
constexpr auto kStream = 3s;
/// Arrivals at the start, while the graph settles, are not the steady stream.
constexpr std::size_t kSettlePackets = 10;
constexpr double kGoalMs = 20.0;
constexpr double kGoalToleranceMs = 1.0;

/// Busy loops on half the cores for as long as it lives.
class CpuLoad {
public:
    CpuLoad() {
        const unsigned loops = std::max(1u, std::thread::hardware_concurrency() / 2);
        for (unsigned i = 0; i < loops; ++i) {
            threads_.emplace_back([](std::stop_token stop) {
                volatile std::uint64_t spin = 0;
                while (!stop.stop_requested()) spin = spin + 1;
            });
        }
    }
    std::size_t loops() const { return threads_.size(); }

private:
    std::vector<std::jthread> threads_;
};

void BM_RelayTo16BroadcastServers(benchmark::State& state) {
    nox::test::initGstreamer();
    nox::audio::BranchPeriods::requestPollMs.store(10);
    TestGateway main(1, "dispatcher");
    std::vector<std::unique_ptr<TestGateway>> servers;
    for (int i = 0; i < kServers; ++i) servers.push_back(std::make_unique<TestGateway>(1, "relay" + std::to_string(i)));
    nox::test::TestLink own = nox::test::connectTo(main);
    if (!own.channel) {
        state.SkipWithError("no link to the gateway");
        return;
    }
    nox::VoIPTransmitter relay("dispatcher", "secret", *own.channel, *own.session, "", 0, nullptr, nullptr);
    if (!relay.init()) {
        state.SkipWithError("no transmitter");
        return;
    }
    for (auto& server : servers) {
        nox::test::TestLink broadcast = nox::test::connectTo(*server);
        if (!relay.addVoIPRenderer(server->login, server->password, std::move(broadcast.channel),
                                   std::move(broadcast.session))) {
            state.SkipWithError("a branch could not be added");
            return;
        }
    }
    std::vector<double> spacings;
    std::vector<double> sent;
    std::size_t wrongSize = 0;
    const CpuLoad load;
    for (auto _ : state) {
        relay.start();
        nox::test::eventually([&] { return relay.getGraphState() == nox::VoIPController::kGraphRunning; });
        for (auto& server : servers) server->rtp.clearReceived();
        const auto began = std::chrono::steady_clock::now();
        main.rtp.startTone(1, 1000.0);
        std::this_thread::sleep_for(kStream);
        main.rtp.stopTone();
        const auto times = main.rtp.toneSendTimes();
        for (std::size_t i = kSettlePackets + 1; i < times.size(); ++i) {
            sent.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        for (auto& server : servers) {
            const auto packets = server->rtp.received();
            for (std::size_t i = kSettlePackets + 1; i < packets.size(); ++i) {
                spacings.push_back(std::chrono::duration<double, std::milli>(packets[i].arrival -
                                                                             packets[i - 1].arrival)
                                       .count());
            }
            wrongSize += server->rtp.wrongSizes().size();
        }
        relay.pause();
    }
    state.counters["spacing_p1_ms"] = nox::test::percentile(spacings, 1.0);
    state.counters["spacing_p50_ms"] = nox::test::percentile(spacings, 50.0);
    state.counters["spacing_p99_ms"] = nox::test::percentile(spacings, 99.0);
    state.counters["spacings"] = static_cast<double>(spacings.size());
    state.counters["sent_p1_ms"] = nox::test::percentile(sent, 1.0);
    state.counters["sent_p99_ms"] = nox::test::percentile(sent, 99.0);
    state.counters["goal_p1_min_ms"] = kGoalMs - kGoalToleranceMs;
    state.counters["goal_p99_max_ms"] = kGoalMs + kGoalToleranceMs;
    state.counters["meets_goal"] = nox::test::percentile(spacings, 1.0) >= kGoalMs - kGoalToleranceMs &&
                                           nox::test::percentile(spacings, 99.0) <= kGoalMs + kGoalToleranceMs
                                       ? 1
                                       : 0;
    state.counters["load_loops"] = static_cast<double>(load.loops());
    state.counters["wrong_size_packets"] = static_cast<double>(wrongSize);
}
BENCHMARK(BM_RelayTo16BroadcastServers)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
