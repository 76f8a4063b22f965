// Cost of one second of audio through our GSM filters and through GStreamer's
// own gsmenc and gsmdec, fed as the graphs feed them: 20 ms buffers.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "AudioSignals.h"
#include "FilterBenchmark.h"
#include "GsmEncoder.h"

namespace {

constexpr const char* kPcmCaps = "audio/x-raw, format=S16LE, layout=interleaved, channels=1, rate=8000";
constexpr const char* kGsmCaps = "audio/x-gsm, rate=8000, channels=1";
// 8000 samples in 50 buffers make 160 samples each, which is 320 bytes of S16LE and one GSM frame.
constexpr std::size_t kBuffersPerSecond = 50;

// bufferOf copies its slice, so pcm may be destroyed on return. The references pass to
// runSecondThrough, which drops them after its loop.
std::vector<GstBuffer*> pcmSecond() {
    const auto pcm = nox::test::toS16LE(nox::test::speechLikeSignal(8000));
    std::vector<GstBuffer*> buffers;
    for (std::size_t i = 0; i < kBuffersPerSecond; ++i)
        buffers.push_back(nox::test::bufferOf(std::span(pcm).subspan(i * 320, 320)));
    return buffers;
}

// The coding is done here, ahead of the timed loop, so the decode benchmarks measure decoding
// alone. A single encoder runs through the 50 frames because GSM coding carries state from one
// frame to the next.
std::vector<GstBuffer*> gsmSecond() {
    const auto pcm = nox::test::toS16LE(nox::test::speechLikeSignal(8000));
    auto encoder = nox::gsm::GsmEncoder::create();
    std::vector<GstBuffer*> buffers;
    for (std::size_t i = 0; i < kBuffersPerSecond; ++i) {
        std::array<std::uint8_t, nox::gsm::kFrameBytes> frame;
        encoder->encodeFrame(std::span(pcm).subspan(i * 320, 320), frame);
        buffers.push_back(nox::test::bufferOf(frame));
    }
    return buffers;
}

// pcmSecond is handed over as a function, since its buffers can be made only once makeHarness has
// initialised GStreamer.
void encode(benchmark::State& state, const char* factory) {
    nox::test::runSecondThrough(state, factory, kPcmCaps, pcmSecond);
}

void decode(benchmark::State& state, const char* factory) {
    nox::test::runSecondThrough(state, factory, kGsmCaps, gsmSecond);
}

}  // namespace

BENCHMARK_CAPTURE(encode, noxdxgsmenc, "noxdxgsmenc");
BENCHMARK_CAPTURE(encode, gsmenc, "gsmenc");
BENCHMARK_CAPTURE(decode, noxdxgsmdec, "noxdxgsmdec");
BENCHMARK_CAPTURE(decode, gsmdec, "gsmdec");
