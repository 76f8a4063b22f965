// What one packet costs the session on each side: putData builds and sends it,
// getData hands out a packet that the receiving thread has queued.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "RtpTestPeer.h"
#include "nox/RtpVoIPSession.h"

namespace {

using nox::RtpVoIPSession;
using nox::VoIPDataType;
using nox::VoIPPackagePtr;
using nox::test::ipv4;

constexpr int kAlawPacket = 160;

void startAlaw(RtpVoIPSession& session) {
    session.setDataType(VoIPDataType(VoIPDataType::Alaw));
    session.startRunning();
}

void BM_PutData(benchmark::State& state) {
    nox::test::UdpPeer gateway;  // left unread: once its buffer is full the kernel drops
    RtpVoIPSession session(ipv4("127.0.0.1"), 0);
    startAlaw(session);
    if (!session.isRunning() || !session.addDestination(ipv4("127.0.0.1"), gateway.port())) {
        state.SkipWithError("no session");
        return;
    }
    const std::vector<std::uint8_t> payload(kAlawPacket, 0x55);
    for (auto _ : state) session.putData(0, payload.data(), kAlawPacket);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutData);

// Packets are queued outside the timed part, in batches that fit one source's queue.
void BM_GetData(benchmark::State& state) {
    constexpr int kBatch = 64;
    nox::test::UdpPeer gateway;
    RtpVoIPSession session(ipv4("127.0.0.1"), 0);
    startAlaw(session);
    if (!session.isRunning() || !session.addDestination(ipv4("127.0.0.1"), gateway.port())) {
        state.SkipWithError("no session");
        return;
    }
    nox::test::RtpFields fields;
    fields.ssrc = 1;
    fields.payload.assign(kAlawPacket, 0x55);
    const auto port = static_cast<std::uint16_t>(session.getLocalPort());
    std::int64_t packets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) {
            ++fields.sequenceNumber;
            gateway.sendTo(nox::test::buildRtp(fields), port);
        }
        const bool queued = nox::test::waitFor([&] { return session.getPacketsCount() == kBatch; });
        state.ResumeTiming();
        if (!queued) {
            state.SkipWithError("packets did not arrive");
            break;
        }
        for (int i = 0; i < kBatch; ++i) {
            VoIPPackagePtr package(session.getData(0));
            benchmark::DoNotOptimize(package.get());
        }
        packets += kBatch;
    }
    state.SetItemsProcessed(packets);
}
BENCHMARK(BM_GetData);

// What the network source's clock pays on every tick when nothing has come.
void BM_GetDataWhenNothingWaits(benchmark::State& state) {
    RtpVoIPSession session(ipv4("127.0.0.1"), 0);
    startAlaw(session);
    for (auto _ : state) benchmark::DoNotOptimize(session.getData(0));
}
BENCHMARK(BM_GetDataWhenNothingWaits);

}  // namespace

BENCHMARK_MAIN();
