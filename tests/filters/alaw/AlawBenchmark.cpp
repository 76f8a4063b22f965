// Cost of one second of audio through our A-law decoder and through
// GStreamer's own alawdec, fed as the network source feeds it: 20 ms packets.
#include <benchmark/benchmark.h>

#include <vector>

#include "FilterBenchmark.h"

namespace {

std::vector<GstBuffer*> alawSecond() {
    nox::test::Bytes packet(160);
    for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<std::uint8_t>(i * 37);
    std::vector<GstBuffer*> buffers;
    for (int i = 0; i < 50; ++i) buffers.push_back(nox::test::bufferOf(packet));
    return buffers;
}

void decode(benchmark::State& state, const char* factory) {
    nox::test::runSecondThrough(state, factory, "audio/x-alaw, rate=8000, channels=1", alawSecond);
}

}  // namespace

BENCHMARK_CAPTURE(decode, noxalawdecoder, "noxalawdecoder");
BENCHMARK_CAPTURE(decode, alawdec, "alawdec");
