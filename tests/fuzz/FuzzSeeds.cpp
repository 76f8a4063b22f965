// Writes the seed inputs of every fuzz target: well-formed traffic of each kind, made
// with the link's own record code, the emulator's radio frames and an RTP header
// written by hand, so that the fuzzers start from what real peers send.
//
//     nox_fuzz_seeds <folder>    writes <folder>/<target>/seed-<n>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "FrontPanel.h"
#include "FuzzFormats.h"
#include "FuzzInput.h"
#include "LossConcealer.h"
#include "RtpTestPeer.h"
#include "wire/Framing.h"
#include "wire/RecordLayouts.h"
#include "nox/RadioType.h"
#include "nox/VoIPDataType.h"
#include "radios/RadioManager.h"

namespace {

using namespace nox;
using fuzz::Bytes;
using fuzz::SeedWriter;
using T = RecordType;

// The byte that makes a target pick `op`. Targets take it modulo the enum's Count, and an
// enumerator below Count comes through that unchanged.
template <class Op>
std::uint8_t code(Op op) {
    return static_cast<std::uint8_t>(op);
}

/// The frame of `packet` as `sender` writes it.
Bytes frame(const Packet& packet, wire::Peer sender = wire::Peer::Gateway) {
    wire::FrameBytes bytes;
    const wire::EncodedFrame encoded = wire::encodeFrame(packet, sender, bytes);
    // Only the first encoded.size bytes of the buffer belong to the frame. Anything after them
    // would be read as the start of the next record.
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(encoded.size)};
}

// Joins the parts in order with nothing between them, so the result has no length of its own: a
// reader learns it from the chunk around it. The list holds copies, which is why `out = cat({out,
// ...})` in userList() does not read `out` while replacing it.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

/// The body bytes of a record, as the framing would carry them.
template <class R>
Bytes body(const R& record) {
    // The body alone, without the record header that frame() also writes: the serial target's
    // notice operations take a body, not a frame.
    Bytes out(wire::wireSize<R>());
    wire::encodeRecord(record, std::span(out));
    return out;
}

// The head's length tells the reader how many bytes of the data field count. `bytes` must fit that
// field, since the copy goes by the source's size alone.
Packet serialPacket(std::int32_t type, std::span<const std::uint8_t> bytes) {
    SerialData data;
    data.head.length = static_cast<std::uint16_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.data.begin());
    return wire::makePacket(type, data);
}

// The panel is the same for each model, so that the seeds differ only in how the model's own
// frames carry it.
Bytes radioFrames(RadioType model) {
    gateway::FrontPanelState panel;
    panel.rows = {"CHANNEL 1", "ZONE 2", "SCAN", "PRIO"};
    return gateway::frontPanelFrames(model, panel);
}

Packet parameterAnswer() {
    ParameterOpData answer;
    // The two lengths split the text below: 4 for "name" and 6 for " value", together the 10
    // characters copied. The terminating zero is the eleventh and stays out. Change the text and
    // both lengths and the count must follow.
    answer.head = {1, 4, 6};
    const char text[] = "name value";
    std::copy_n(text, 10, answer.data.begin());
    return wire::makePacket(T::ParameterOpAck, answer);
}

Packet display() {
    // Two rows of 22 cells, under the 64 cells the manager target accepts. The letters start again
    // after 26, so the second row begins with 'W' (cell 22) and the rows can be told apart.
    SerialGMFrontEmuGetDisplay content{.cellCount = 44, .rowWidth = 22};
    for (std::size_t i = 0; i < content.cellCount; ++i) content.cells[i] = static_cast<std::uint16_t>('A' + i % 26);
    return wire::makePacket(T::SerialGMFrontEmuGetDisplay, content);
}

Bytes userList() {
    // The 2 announces how many entry frames follow, so it must match the number of names in the
    // loop.
    Bytes out = frame(wire::makePacket(T::UserListAck, UserListAck{2}));
    for (const char* name : {"admin", "ann"}) {
        UserListEntry entry;
        entry.login.assign(name);
        entry.privileges.level = 5;
        out = cat({out, frame(wire::makePacket(T::UserListEntry, entry))});
    }
    return out;
}

using Seeds = std::vector<Bytes>;

Seeds framingSeeds() {
    const Bytes fromGateway = cat({
        frame(wire::makePacket(T::ProtocolInfo, ProtocolInfo{.protocolMinor = 3, .protocolMajor = 1})),
        frame(wire::makePacket(T::LoginAck, LoginAck{})),
        frame(wire::makePacket(T::Ack)),
        frame(wire::makePacket(T::Deny, Deny{1})),
        userList(),
        frame(wire::makePacket(T::MainConfigGetAck, MainConfigGetAck{})),
        frame(parameterAnswer()),
        frame(serialPacket(T::SerialSendData, radioFrames(RadioType::GM360))),
        frame(serialPacket(T::PassThroughData, Bytes{1, 2, 3})),
        frame(display()),
        frame(wire::makePacket(T::AsyncGpioChanged, AsyncGpioChanged{0x10, 0xFF})),
        frame(wire::makePacket(T::AsyncPttChanged, AsyncPttChanged{})),
        frame(wire::makePacket(T::AsyncUpgradeStatus, AsyncUpgradeStatus{})),
    });
    ParameterOpData parameterRequest;
    parameterRequest.head = {1, 4, 0};
    // The sender has to be given here, because frame() assumes the gateway and the framing encodes
    // by the sending end's table.
    const Bytes fromConsole = cat({
        frame(wire::makePacket(T::LoginReq, LoginReq{}), wire::Peer::Console),
        frame(wire::makePacket(T::SetPtt, SetPtt{1}), wire::Peer::Console),
        frame(wire::makePacket(T::UserListReq), wire::Peer::Console),
        frame(wire::makePacket(T::ParameterOpReq, parameterRequest), wire::Peer::Console),
        frame(serialPacket(T::SerialSendData, Bytes{0x02, 'Q', 'D', 'S', 0x03}), wire::Peer::Console),
        frame(wire::makePacket(T::SerialGMFrontEmuGetDisplay), wire::Peer::Console),
        frame(wire::makePacket(T::FlashUpgrade, FlashUpgrade{}), wire::Peer::Console),
    });
    // Both chunks of the last seed are cut at this one offset, so together they are the whole
    // stream again, with no byte lost or repeated.
    const auto half = static_cast<std::ptrdiff_t>(fromGateway.size() / 2);
    // The first byte names the reading end, which must be the opposite of the sender: 0 lets the
    // console read the gateway's stream, 1 the gateway the console's. The byte before each chunk
    // says how that step ends, 0 a time-out and 1 a close. A chunk's length has 16 bits, so a
    // stream must stay below 65536 bytes, or its tail would be read as further steps.
    return {
        SeedWriter().u8(0).u8(0).chunk(fromGateway).get(),
        SeedWriter().u8(1).u8(0).chunk(fromConsole).get(),
        // A pause in the middle of a record, then the rest and a close.
        SeedWriter()
            .u8(0)
            .u8(0)
            .chunk({fromGateway.begin(), fromGateway.begin() + half})
            .u8(1)
            .chunk({fromGateway.begin() + half, fromGateway.end()})
            .get(),
    };
}

/// The body of a serial notice: its head (port 0) and the bytes, nothing after them.
Bytes serialBody(std::span<const std::uint8_t> bytes) {
    SerialSendData head;
    // Counts just the bytes appended below, so half a frame still travels in a notice whose length
    // is right.
    head.length = static_cast<std::uint16_t>(bytes.size());
    return cat({body(head), Bytes(bytes.begin(), bytes.end())});
}

Seeds serialSeeds() {
    Seeds seeds;
    for (int m = 0; m < fuzz::RadioModels; ++m) {
        const Bytes frames = radioFrames(static_cast<RadioType>(m));
        const auto half = frames.size() / 2;
        SeedWriter seed;
        seed.u8(static_cast<std::uint8_t>(m)).u16(RadioManager::SerialBufferSize - 1);
        seed.u8(code(fuzz::SerialOp::SerialNotice)).chunk(serialBody(frames));
        // A frame split over two notices.
        seed.u8(code(fuzz::SerialOp::SerialNotice)).chunk(serialBody(std::span(frames).first(half)));
        // Starts where the first half stopped, so an odd size loses nothing: 7 bytes go out as 3
        // and 4.
        seed.u8(code(fuzz::SerialOp::SerialNotice)).chunk(serialBody(std::span(frames).subspan(half)));
        seed.u8(code(fuzz::SerialOp::GpioNotice)).chunk(body(AsyncGpioChanged{0x0, 0xFFFF}));
        seed.u8(code(fuzz::SerialOp::UpgradeNotice)).chunk(body(AsyncUpgradeStatus{}));
        // The bare frames, without a serial head: this operation feeds the decoder's ring
        // directly.
        seed.u8(code(fuzz::SerialOp::DecodeBytes)).chunk(frames);
        seeds.push_back(seed.get());
    }
    return seeds;
}

Seeds rtpSeeds() {
    Seeds seeds;
    for (const VoIPDataType::DataType type : {VoIPDataType::Alaw, VoIPDataType::Gsm, VoIPDataType::Speex}) {
        const auto packetSize = static_cast<std::size_t>(VoIPDataType(type).getPerPacketAudioSize());
        SeedWriter seed;
        // One less than the type's code, where voipSourceSeeds() writes the code itself.
        seed.u8(static_cast<std::uint8_t>(type - 1));
        // Packets 0 to 2 come from one source and packet 3 from a second, with timestamps 0, 20,
        // 40 and 60. Each payload is filled with its packet's number.
        for (std::uint16_t n = 0; n < 4; ++n) {
            test::RtpFields fields;
            fields.sequenceNumber = n;
            fields.timestamp = 20u * n;
            fields.ssrc = n < 3 ? 0x1234 : 0x5678;
            fields.payload.assign(packetSize, static_cast<std::uint8_t>(n));
            seed.u8(code(fuzz::RtpOp::Datagram)).u8(0).chunk(test::buildRtp(fields));
        }
        // The 1 after the operation code marks a sender that is no destination of the session.
        seed.u8(code(fuzz::RtpOp::Datagram)).u8(1).chunk(test::buildRtp({.ssrc = 9, .payload = Bytes(packetSize)}));
        // Longer than the session keeps of this type.
        seed.u8(code(fuzz::RtpOp::Datagram)).u8(0).chunk(test::buildRtp({.ssrc = 7, .payload = Bytes(5 * packetSize)}));
        // These operations have no arguments, so their codes stand side by side. The two takes
        // below come after the flush, when the first source's packets have been dropped.
        seed.u8(code(fuzz::RtpOp::Waiting)).u8(code(fuzz::RtpOp::Take)).u8(code(fuzz::RtpOp::Flush));
        seed.u8(code(fuzz::RtpOp::Take)).u8(code(fuzz::RtpOp::Take));
        seeds.push_back(seed.get());
    }
    return seeds;
}

Seeds codecSeeds() {
    Bytes frames;
    for (int i = 0; i < 3; ++i) frames.insert(frames.end(), voipsrc::kGsmSilenceFrame.begin(), voipsrc::kGsmSilenceFrame.end());
    Bytes tone;
    // The cast keeps the low byte. As 37 is odd, i * 37 has a different low byte for each i below
    // 256, so the 160 codes are all distinct.
    for (int i = 0; i < 160; ++i) tone.push_back(static_cast<std::uint8_t>(0xD5 ^ (i * 37)));
    // The output sizes count 320 bytes a GSM frame. The first has room for all three frames; the
    // second, 647 bytes, for two with 7 bytes left over, which must stay unused by the decoder.
    // The third fits 160 A-law bytes exactly, at two output bytes each.
    return {
        SeedWriter().u16(3 * 320).bytes(frames).get(),
        SeedWriter().u16(2 * 320 + 7).bytes(frames).get(),
        SeedWriter().u16(320).bytes(tone).get(),
    };
}

Seeds voipSourceSeeds() {
    using Op = fuzz::VoIPSourceOp;
    Seeds seeds;
    for (const VoIPDataType::DataType type : {VoIPDataType::Alaw, VoIPDataType::Gsm, VoIPDataType::Speex}) {
        const auto packetSize = static_cast<std::uint16_t>(VoIPDataType(type).getPerPacketAudioSize());
        SeedWriter seed;
        seed.u8(1).u8(static_cast<std::uint8_t>(type));  // two packets a sample
        // Size and fill byte stand in for a payload, which keeps the seed short. The fill differs
        // per packet.
        for (int n = 0; n < 3; ++n) seed.u8(code(Op::SizedPacket)).u16(packetSize).u8(static_cast<std::uint8_t>(n));
        seed.u8(code(Op::Fill)).u16(2 * 160).u8(code(Op::Fill)).u16(2 * 160);
        // A gap: repeats, then concealment.
        for (int n = 0; n < 5; ++n) seed.u8(code(Op::Fill)).u16(2 * 160);
        seed.u8(code(Op::SizedPacket)).u16(1000).u8(7).u8(code(Op::Fill)).u16(2 * 160);
        seed.u8(code(Op::Blocking)).u8(1).u8(code(Op::SizedPacket)).u16(packetSize).u8(9);
        seed.u8(code(Op::Fill)).u16(2 * 160).u8(code(Op::Fill)).u16(2 * 160);
        seeds.push_back(seed.get());
    }
    return seeds;
}

Seeds managerSeeds() {
    using Op = fuzz::ManagerOp;
    const Bytes ack = frame(wire::makePacket(T::Ack));
    MainConfig config;
    config.bytes[0] = 10;
    SeedWriter seed;
    seed.u8(3).u8(0);  // protocol 1.3, a GM-360
    // The order is that of readStep(): operation, both lengths, the data chunk, then the answer
    // chunk. Length 4 covers "name", and the second length is 0 as the request brings no value.
    seed.u8(code(Op::Parameter)).u32(1).u32(4).u32(0).chunk(Bytes{'n', 'a', 'm', 'e'}).chunk(frame(parameterAnswer()));
    // The acknowledgement and both entries go into one chunk, because the gateway writes a single
    // chunk for each request.
    seed.u8(code(Op::UserList)).chunk(userList());
    seed.u8(code(Op::MainConfig)).chunk(frame(wire::makePacket(T::MainConfigGetAck, MainConfigGetAck{config})));
    // The radio's serial data, a notice, before the answer.
    seed.u8(code(Op::Display))
        .chunk(cat({frame(serialPacket(T::SerialSendData, radioFrames(RadioType::GM360))), frame(display())}));
    // The u32 is read as four one-byte section sizes, here all zero. The first acknowledgement
    // answers the head, the second the empty image.
    seed.u8(code(Op::Upgrade)).u32(0).chunk(cat({ack, ack}));
    // Sections of 3, 0, 1 and 0 bytes, so there is an image to send, and it is refused after its
    // head was accepted.
    seed.u8(code(Op::Upgrade)).u8(3).u8(0).u8(1).u8(0).chunk(cat({ack, frame(wire::makePacket(T::Deny, Deny{1}))}));
    // The second seed holds the upgrade alone, over protocol 1.1 with model 1, so the fuzzer can
    // reach it without earlier requests.
    return {
        seed.get(),
        SeedWriter().u8(1).u8(1).u8(code(Op::Upgrade)).u32(0).chunk(cat({ack, ack})).get(),
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Each name becomes a folder, and each maker writes the input layout of that one target: a
    // change to how a target reads its input needs the same change in its maker.
    const std::map<std::string, std::function<Seeds()>> targets = {
        {"framing_fuzzer", framingSeeds}, {"serial_fuzzer", serialSeeds},       {"rtp_fuzzer", rtpSeeds},
        {"codec_fuzzer", codecSeeds},     {"voipsrc_fuzzer", voipSourceSeeds}, {"manager_fuzzer", managerSeeds},
    };
    for (const auto& [name, make] : targets) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / name;
        std::filesystem::create_directories(folder);
        int n = 0;
        for (const Bytes& seed : make()) {
            // Numbers start at 0 for each target, and a second run overwrites files of the same
            // number. Seeds with higher numbers from an earlier run stay. Binary mode keeps the
            // bytes as they are on platforms that translate line ends.
            std::ofstream file(folder / ("seed-" + std::to_string(n++)), std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
            if (!file) {
                std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
                return 1;
            }
        }
    }
    return 0;
}
