// The radio's serial traffic and the gateway's notices through each model's adapter,
// and the bytes through the model's frame-pattern decoder on its own: any body under
// any head, lengths that lie, the ring buffer wrapping.
//
// Input: u8 model (a RadioType, modulo the models), u16 size of the decoder's own ring,
// then operations (SerialOp, modulo its count) with their arguments.

#include <memory>

#include "FakeRadioLink.h"
#include "FuzzFormats.h"
#include "FuzzInput.h"
#include "nox/RadioType.h"
#include "radios/GmRadioManager.h"
#include "radios/RadioManagerFactory.h"
#include "radios/TK7180RadioManager.h"

namespace {

using namespace nox;
using fuzz::SerialOp;

std::unique_ptr<Rs232Decoder> decoderOf(RadioType model) {
    switch (model) {
        case RadioType::GM360:
            return std::make_unique<GM360Rs232Decoder>();
        case RadioType::TK7180:
            return std::make_unique<TK7180Rs232Decoder>();
        case RadioType::GM380:
            return std::make_unique<GM380Rs232Decoder>();
        case RadioType::GM660:
            return std::make_unique<GM660Rs232Decoder>();
        case RadioType::GM1280:
            return std::make_unique<GM1280Rs232Decoder>();
    }
    return nullptr;
}

/// A packet of `type` whose body starts with `body` (cut to the body's size).
Packet packetWith(std::int32_t type, std::span<const std::uint8_t> body) {
    Packet packet;
    packet.header.type = type;
    std::copy_n(body.begin(), std::min(body.size(), packet.body.size()), packet.body.begin());
    return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in({data, size});
    const auto model = static_cast<RadioType>(in.u8() % fuzz::RadioModels);
    const int ringSize = 1 + in.u16() % RadioManager::SerialBufferSize;

    test::FakeRadioLink link;
    test::RecordingListener listener;
    link.listeners.push_back(&listener);
    const std::unique_ptr<RadioManager> adapter = createRadioManager(static_cast<std::uint16_t>(model), link);
    const std::unique_ptr<Rs232Decoder> decoder = decoderOf(model);
    fuzz::require(adapter && decoder);
    Rs232DataBuffer ring(ringSize);

    for (int op = 0; op < fuzz::MaxOperations && !in.empty(); ++op) {
        switch (static_cast<SerialOp>(in.u8() % static_cast<int>(SerialOp::Count))) {
            case SerialOp::SerialNotice:
                adapter->processPacket(packetWith(RecordType::SerialSendData, in.chunk()));
                break;
            case SerialOp::GpioNotice:
                adapter->processPacket(packetWith(RecordType::AsyncGpioChanged, in.chunk()));
                break;
            case SerialOp::UpgradeNotice:
                adapter->processPacket(packetWith(RecordType::AsyncUpgradeStatus, in.chunk()));
                break;
            case SerialOp::AnyNotice: {
                const auto type = static_cast<std::int32_t>(in.u32());
                adapter->processPacket(packetWith(type, in.chunk()));
                break;
            }
            case SerialOp::DecodeBytes: {
                const auto bytes = in.chunk();
                ring.appendData(bytes.data(), static_cast<int>(bytes.size()));
                decoder->decode(ring);
                break;
            }
            case SerialOp::LinkFlags: {
                const std::uint8_t flags = in.u8();
                link.connected = (flags & 1) == 0;
                link.busy = (flags & 2) != 0;
                link.broken = (flags & 4) != 0 ? 1 : 0;
                break;
            }
            case SerialOp::Count:
                break;
        }
        // What the listeners saw is what the manager holds; keep the log from growing.
        listener.seen.clear();
        listener.addresses.clear();
        link.requests.clear();
        link.events.clear();
    }
    return 0;
}
