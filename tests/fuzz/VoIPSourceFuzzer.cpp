// Packets of any size through the network source's jitter queue: repeats over a gap,
// concealment in each payload's type, a packet held over for the next sample, the
// session's type changing under it, blocking fills, detaching. A sample never holds
// more than its buffer or the sample's size, nor more packets than a sample has.
//
// Input: u8 packets per sample (1 + its value modulo 8), u8 payload code (a signed
// byte), then operations (VoIPSourceOp, modulo its count) with their arguments.

#include <chrono>
#include <cstdlib>
#include <memory>

#include "FakeVoIPSession.h"
#include "FuzzFormats.h"
#include "FuzzInput.h"
#include "VoIPSourceQueue.h"

namespace {

using namespace nox;
using fuzz::require;
using fuzz::VoIPSourceOp;
using Queue = voipsrc::VoIPSourceQueue;

VoIPDataType typeOf(std::uint8_t code) {
    return VoIPDataType(static_cast<VoIPDataType::DataType>(static_cast<std::int8_t>(code)));
}

// A blocking fill gives up on a gap at once; the drain thread looks at the session
// only when it is attached, so that what an input does hardly depends on timing.
constexpr voipsrc::VoIPSourceTiming Timing{std::chrono::hours(1), std::chrono::milliseconds(0)};

void checkSample(const Queue::Sample& sample, std::size_t buffer, const Queue& queue, int packetsPerSample) {
    require(sample.bytes <= std::min(buffer, queue.sampleBytes()));
    require(sample.packets >= 0 && sample.packets <= packetsPerSample);
    if (sample.status == Queue::Sample::Status::Filled) require(sample.packets >= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in({data, size});
    const int packetsPerSample = 1 + in.u8() % 8;
    test::FakeVoIPSession session;
    session.setDataType(typeOf(in.u8()));
    Queue queue(packetsPerSample, Timing, 1);
    queue.setSession(&session);
    queue.setGraphState(Queue::GraphState::Running);
    bool blocking = false;
    Queue::GraphState state = Queue::GraphState::Running;

    for (int op = 0; op < fuzz::MaxOperations && !in.empty(); ++op) {
        switch (static_cast<VoIPSourceOp>(in.u8() % static_cast<int>(VoIPSourceOp::Count))) {
            case VoIPSourceOp::Packet: {
                const auto payload = in.chunk();
                session.queue({payload.begin(), payload.end()});
                break;
            }
            case VoIPSourceOp::SizedPacket: {
                const std::size_t length = in.u16();
                session.queue(std::vector<std::uint8_t>(length, in.u8()));
                break;
            }
            case VoIPSourceOp::Fill: {
                const std::size_t buffer = in.u16() % (2 * queue.sampleBytes() + 1);
                // A blocking fill of a paused graph waits for a packet or an interrupt, as
                // the element's streaming thread does; here nothing else would come, so
                // the graph runs for the fill.
                const bool waitsForever = blocking && state == Queue::GraphState::Paused;
                if (waitsForever) queue.setGraphState(Queue::GraphState::Running);
                const auto out = std::make_unique<std::uint8_t[]>(buffer);
                checkSample(queue.fill({out.get(), buffer}), buffer, queue, packetsPerSample);
                if (waitsForever) queue.setGraphState(state);
                break;
            }
            case VoIPSourceOp::SetType:
                session.setDataType(typeOf(in.u8()));
                break;
            case VoIPSourceOp::Blocking:
                blocking = in.flag();
                queue.setBlocking(blocking);
                break;
            case VoIPSourceOp::Flush:
                queue.setFlush(in.flag());
                break;
            case VoIPSourceOp::GraphState:
                state = static_cast<Queue::GraphState>(in.u8() % 3);
                queue.setGraphState(state);
                break;
            case VoIPSourceOp::Restart:
                queue.restart();
                break;
            case VoIPSourceOp::Interrupt:
                queue.interrupt();
                break;
            case VoIPSourceOp::Resume:
                queue.resume();
                break;
            case VoIPSourceOp::Detach:
                queue.setSession(queue.session() != nullptr ? nullptr : &session);
                break;
            case VoIPSourceOp::Count:
                break;
        }
    }
    queue.setSession(nullptr);
    return 0;
}
