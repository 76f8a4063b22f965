// Bytes from a peer through the control link's record reader, by either end's table:
// a stream of records, stalls, a close or a failure part-way. Every record read must
// be framed again, by the sending end's table, into exactly the bytes it was read
// from, and nothing may be read beyond the frame its type allows.
//
// Input: u8 reader (bit 0: the gateway's table, else the console's), then steps of
// u8 how the step ends (a ReadOutcome other than Complete) and a chunk of bytes.

#include <algorithm>
#include <cstdlib>

#include "FuzzInput.h"
#include "WireFixtures.h"
#include "wire/Framing.h"

namespace {

using namespace nox;
using fuzz::require;
using wire::Peer;

constexpr std::size_t MaxSteps = 64;

wire::ReadOutcome endOfStep(std::uint8_t code) {
    constexpr wire::ReadOutcome ends[] = {wire::ReadOutcome::TimedOut, wire::ReadOutcome::Closed,
                                          wire::ReadOutcome::Failed};
    return ends[code % std::size(ends)];
}

/// Holds the framing to its side of the byte source's contract: one record never asks
/// for more than a frame, whether or not the peer has sent that much. So a length the
/// framing failed to check shows at once, not only once an input is long enough.
class BoundedSource final : public wire::ByteSource {
public:
    explicit BoundedSource(wire::ByteSource& inner) : inner_(inner) {}

    void beginRecord() { asked_ = 0; }

    wire::ReadResult readExactly(std::span<std::uint8_t> into) override {
        asked_ += into.size();
        require(asked_ <= wire::MaxFrameSize);
        return inner_.readExactly(into);
    }

private:
    wire::ByteSource& inner_;
    std::size_t asked_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in({data, size});
    const Peer reader = (in.u8() & 1) != 0 ? Peer::Gateway : Peer::Console;
    const Peer sender = reader == Peer::Gateway ? Peer::Console : Peer::Gateway;

    std::vector<test::ScriptedSource::Step> steps;
    fuzz::Bytes stream;  // everything the source hands out, in order
    while (!in.empty() && steps.size() < MaxSteps) {
        const wire::ReadOutcome then = endOfStep(in.u8());
        const auto bytes = in.chunk();
        steps.push_back({{bytes.begin(), bytes.end()}, then});
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    if (steps.empty()) steps.push_back({});
    test::ScriptedSource source(steps);
    BoundedSource bounded(source);

    // Every read but an idle one takes at least a byte, and an idle one moves on to
    // the next step: the loop ends once the stream is used up or the link dropped.
    std::size_t idleRounds = 0;
    Packet packet;
    while (idleRounds <= steps.size()) {
        const std::size_t before = source.consumed();
        bounded.beginRecord();
        const wire::FrameRead read = wire::readFrame(bounded, reader, packet);
        const std::size_t taken = source.consumed() - before;
        require(taken <= wire::MaxFrameSize);
        if (read.status == wire::FrameStatus::Idle) {
            require(taken == 0);
            ++idleRounds;
            continue;
        }
        if (wire::dropsLink(read.status)) break;

        wire::FrameBytes frame;
        const wire::EncodedFrame encoded = wire::encodeFrame(packet, sender, frame);
        // Both ends agree on how much a type carries: a record one reads, the other sends.
        require(encoded.status != wire::SendStatus::BadLength);
        if (encoded.status == wire::SendStatus::Ready) {
            require(encoded.size == taken);
            require(std::equal(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(taken),
                               stream.begin() + static_cast<std::ptrdiff_t>(before)));
        }
    }
    return 0;
}
