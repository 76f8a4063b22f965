// Every record of the control link against bytes written by hand: the sender's
// frame, the receiver's read of it and the typed record on both sides.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <variant>

#include "WireFixtures.h"
#include "wire/Framing.h"
#include "wire/RecordLayouts.h"

namespace {

using namespace nox;
using namespace nox::test;
using nox::wire::NoBody;
using nox::wire::Peer;
using nox::wire::Word;

using AnyRecord =
    std::variant<NoBody, Word, ProtocolInfo, Deny, LoginReq, LoginAck, SetPtt, UserAdd, UserDelete, UserListAck,
                 UserListEntry, MainConfigGetAck, MainConfigSave, UnlockSquelch, FlashUpgrade, ParameterOpData,
                 GpioPins, SerialGetParamsReq, SerialGetParamsAck, SerialSetParams, SerialData, SerialFramebufferReq,
                 SerialUploadConfigData, SerialGMFrontEmuAction, SerialGMFrontEmuGetDisplay, AsyncPttChanged,
                 AsyncGpioChanged, AsyncSquelchChanged, AsyncUpgradeStatus>;

// Decides which side encodes the record and which side reads it back.
enum class Direction { ToGateway, ToConsole };

// One record in two independent forms, the bytes of its body and the typed value. The test goes
// from the value to the bytes and back again, so an error in either step shows.
struct Golden {
    std::int32_t type;
    Direction direction;
    // Written by hand next to the bytes, so that a slip in the bytes is caught before they are
    // used to judge the code.
    std::size_t bodySize;
    // Without the type code, which the test puts in front.
    Bytes body;
    // A record type has to be listed in AnyRecord before a row can hold it. Types without a body
    // use NoBody.
    AnyRecord record;
};

// The direction is part of the name because some types have a row for each way, such as
// SerialSendData; the number alone would give two tests the same name.
std::string rowName(const Golden& row) {
    return std::to_string(row.type) + (row.direction == Direction::ToGateway ? " to the gateway" : " to the console");
}

// Keeps test names and failure messages readable: a row prints as its type and way.
void PrintTo(const Golden& row, std::ostream* out) { *out << rowName(row); }

// "Łódź" in code page 1250.
constexpr std::string_view PlaceName = "\xA3\xF3" "d\x9F";

// Test bytes in steps of 7, so pattern(5, 0x30) is 30 37 3E 45 4C in hex. As 7 is odd, no value
// comes back within 256 bytes, and a shifted or swapped byte in the 202-byte configuration is
// noticed.
Bytes pattern(std::size_t count, std::uint8_t start) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The sum is made in a wider type and cut to its low byte, so it wraps past 255 by design.
        out[i] = static_cast<std::uint8_t>(start + i * 7);
    }
    return out;
}

// Fits bytes into a fixed field: shorter input is followed by zeros, longer input is cut at N.
template <std::size_t N>
std::array<std::uint8_t, N> arrayOf(const Bytes& bytes) {
    // The braces set every byte to zero. The rows depend on that: 7 pattern bytes in a 64-byte
    // field are followed by the 57 zeros written out in the table.
    std::array<std::uint8_t, N> out{};
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
    return out;
}

// 202 bytes is the whole body of both configuration records, which are carried as one plain block.
MainConfig configOf(const Bytes& bytes) {
    MainConfig config;
    config.bytes = arrayOf<202>(bytes);
    return config;
}

// The lengths are given apart from the data and are not checked against it, so the row has to keep
// them in agreement: 12 and 6 go with 18 bytes of data, and with the 12-byte head that makes a
// body of 30.
ParameterOpData parameter(std::uint32_t operation, std::int32_t length1, std::int32_t length2, const Bytes& data) {
    ParameterOpData op;
    op.head = {operation, length1, length2};
    op.data = arrayOf<MaxRecordData>(data);
    return op;
}

SerialData serial(std::uint8_t port, const Bytes& data) {
    SerialData record;
    // The count comes from the data itself, so head and tail can't disagree. It is cut to 16 bits,
    // which is ample for the few bytes the rows use.
    record.head = {port, static_cast<std::uint16_t>(data.size())};
    record.data = arrayOf<MaxRecordData>(data);
    return record;
}

// The typed side of the LoginAck row. Its 120 bytes are 12 for the privileges, 4 each for port,
// token and payload type, 64 for the name and 32 for the radio data.
LoginAck loginAck() {
    LoginAck ack;
    ack.privileges = {0, 0, 1};
    ack.rtpPort = 8000;
    // A byte array and not a number, so it goes out in exactly this order.
    ack.sessionToken = {0xDE, 0xAD, 0xBE, 0xEF};
    ack.payloadType = 8;
    // The name takes four bytes, one for each letter, and the other 60 bytes of the field are
    // zero.
    ack.deviceName = FixedText<64>::of(PlaceName);
    // The first, second and last of 16 two-byte values are set. The 13 between them stay zero,
    // which are the 26 zero bytes in the row.
    ack.radioTypeData[0] = 0x1234;
    ack.radioTypeData[1] = 2;  // the model id
    ack.radioTypeData[15] = 0xABCD;
    return ack;
}

// Two 64-byte fields, two lengths and a command make 140 bytes. Both fields go out in full,
// although only 7 bytes of each are in use.
SerialGMFrontEmuAction frontAction() {
    SerialGMFrontEmuAction action;
    action.data1 = arrayOf<64>(pattern(7, 1));
    // Starts one higher than data1, so the test would notice if the two fields were swapped.
    action.data2 = arrayOf<64>(pattern(7, 2));
    action.length1 = 7;
    action.length2 = 7;
    // Sent last, as the 32-bit value 2 in the row.
    action.command = FrontEmuPressRelease;
    return action;
}

// The typed side of the display record as the gateway sends it: 8 bytes of counts, 64 two-byte
// cells and 8 trailing bytes, 144 in all.
SerialGMFrontEmuGetDisplay display() {
    SerialGMFrontEmuGetDisplay shown;
    // Smaller than the 64 cells in the record, which are sent in full whatever the count says.
    shown.cellCount = 32;
    shown.rowWidth = 16;
    // The character is in the low byte of the cell and the attribute in the high byte.
    shown.cells[0] = 0x0141;   // 'A', attribute 1
    // Setting the very last cell pins down where the array ends and the trailing bytes begin.
    shown.cells[63] = 0x7F20;  // ' ', attribute 0x7F
    shown.trailing = {1, 2, 3, 4, 5, 6, 7, 8};
    return shown;
}

// The same display written out as bytes. It is built without the record's type, so it can serve as
// an independent check.
Bytes displayBytes() {
    // 2 + 124 + 2 = 128 bytes: the first cell, 62 empty ones and the last.
    Bytes cells = cat({le16(0x0141), repeat(124, 0), le16(0x7F20)});
    return cat({le32(32), le32(16), cells, {1, 2, 3, 4, 5, 6, 7, 8}});
}

// Each row gives type, direction, body size, body bytes and typed record. Variable records count
// head and data together, so the parameter request is 12 + 12 = 24. A signed field appears as its
// bit pattern: SetPtt{-1} is 0xFFFFFFFF. Type 208 shows why the direction matters, with an empty
// body to the gateway and 144 bytes to the console.
const Golden Table[] = {
    {RecordType::ProtocolInfo, Direction::ToConsole, 16,
     cat({le16(2), le16(1), le32(0xA1B2C3D4), le16(7), le16(3), le32(0x01020304)}),
     ProtocolInfo{2, 1, 0xA1B2C3D4, 7, 3, 0x01020304}},
    {RecordType::Deny, Direction::ToConsole, 4, le32(1), Deny{1}},
    {RecordType::Ack, Direction::ToConsole, 0, {}, NoBody{}},
    {RecordType::LoginReq, Direction::ToGateway, 68, cat({field("anna", 32), field("tajne", 32), le32(0)}),
     LoginReq{FixedText<32>::of("anna"), FixedText<32>::of("tajne"), 0}},
    {RecordType::LoginAck, Direction::ToConsole, 120,
     cat({le32(0), le32(0), le32(1), le32(8000), {0xDE, 0xAD, 0xBE, 0xEF}, le32(8), field(PlaceName, 64),
          le16(0x1234), le16(2), repeat(26, 0), le16(0xABCD)}),
     loginAck()},
    {RecordType::SetPtt, Direction::ToGateway, 4, le32(0xFFFFFFFF), SetPtt{-1}},
    {RecordType::UserAdd, Direction::ToGateway, 76,
     cat({field("jan", 32), field("haslo", 32), le32(10), le32(0), le32(1)}),
     UserAdd{FixedText<32>::of("jan"), FixedText<32>::of("haslo"), {10, 0, 1}}},
    {RecordType::UserDelete, Direction::ToGateway, 32, field("jan", 32), UserDelete{FixedText<32>::of("jan")}},
    {RecordType::UserAlter, Direction::ToGateway, 76,
     cat({field("jan", 32), field("nowe", 32), le32(20), le32(0), le32(0)}),
     UserAlter{FixedText<32>::of("jan"), FixedText<32>::of("nowe"), {20, 0, 0}}},
    {RecordType::UserListReq, Direction::ToGateway, 0, {}, NoBody{}},
    {RecordType::UserListAck, Direction::ToConsole, 4, le32(2), UserListAck{2}},
    {RecordType::UserListEntry, Direction::ToConsole, 44, cat({field("ewa", 32), le32(5), le32(0), le32(1)}),
     UserListEntry{FixedText<32>::of("ewa"), {5, 0, 1}}},
    {RecordType::MainConfigReq, Direction::ToGateway, 0, {}, NoBody{}},
    {RecordType::MainConfigGetAck, Direction::ToConsole, 202, pattern(202, 3),
     MainConfigGetAck{configOf(pattern(202, 3))}},
    {RecordType::MainConfigSave, Direction::ToGateway, 202, pattern(202, 9),
     MainConfigSave{configOf(pattern(202, 9))}},
    {RecordType::RestartReq, Direction::ToGateway, 0, {}, NoBody{}},
    {RecordType::UnlockSquelch, Direction::ToGateway, 4, le32(1), UnlockSquelch{1}},
    {RecordType::FlashUpgradeBefore12, Direction::ToGateway, 16,
     cat({le32(100), le32(200), le32(0), le32(0xFFFFFFFF)}), FlashUpgrade{{100, 200, 0, -1}}},
    {RecordType::ParameterOpReq, Direction::ToGateway, 24, cat({le32(7), le32(12), le32(0), field("orca.net.mac", 12)}),
     parameter(7, 12, 0, field("orca.net.mac", 12))},
    {RecordType::ParameterOpAck, Direction::ToConsole, 30,
     cat({le32(7), le32(12), le32(6), field("orca.net.mac", 12), {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}}),
     parameter(7, 12, 6, cat({field("orca.net.mac", 12), {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}}))},
    {RecordType::FlashUpgrade, Direction::ToGateway, 16, cat({le32(1), le32(2), le32(3), le32(4)}),
     FlashUpgrade{{1, 2, 3, 4}}},
    {RecordType::ClearOutputs, Direction::ToGateway, 4, le32(0x08), Word{0x08}},
    {RecordType::SetOutputs, Direction::ToGateway, 4, le32(0x808), Word{0x808}},
    {RecordType::GpioReadReq, Direction::ToGateway, 0, {}, NoBody{}},
    {RecordType::GpioPins, Direction::ToConsole, 4, le32(0x00000C12), GpioPins{0x00000C12}},
    {RecordType::Reply104, Direction::ToConsole, 4, le32(0xCAFEBABE), Word{0xCAFEBABE}},
    {RecordType::Reply105, Direction::ToConsole, 0, {}, NoBody{}},
    {RecordType::Reply106, Direction::ToConsole, 4, le32(5), Word{5}},
    {RecordType::GpioStateReq, Direction::ToGateway, 0, {}, NoBody{}},
    {RecordType::SerialGetParamsReq, Direction::ToGateway, 1, {255}, SerialGetParamsReq{255}},
    {RecordType::SerialGetParamsAck, Direction::ToConsole, 8, {1, 2, 3, 4, 5, 6, 7, 8},
     SerialGetParamsAck{{1, 2, 3, 4, 5, 6, 7, 8}}},
    {RecordType::SerialSetParams, Direction::ToGateway, 8, {1, 1, 0, 0, 0, 0, 0, 0},
     SerialSetParams{1, SerialPassThroughOn, 0, 0}},
    {RecordType::SerialSendData, Direction::ToGateway, 8, cat({{0}, le16(5), pattern(5, 0x30)}),
     serial(0, pattern(5, 0x30))},
    {RecordType::SerialSendData, Direction::ToConsole, 6, cat({{0}, le16(3), pattern(3, 0x40)}),
     serial(0, pattern(3, 0x40))},
    {RecordType::PassThroughData, Direction::ToGateway, 7, cat({{1}, le16(4), pattern(4, 0x50)}),
     serial(1, pattern(4, 0x50))},
    {RecordType::PassThroughData, Direction::ToConsole, 5, cat({{1}, le16(2), pattern(2, 0x60)}),
     serial(1, pattern(2, 0x60))},
    {RecordType::SerialFramebufferReq, Direction::ToGateway, 1, {0}, SerialFramebufferReq{0}},
    {RecordType::SerialUploadConfig, Direction::ToConsole, 11, cat({{0}, le32(6), pattern(6, 0x70)}),
     SerialUploadConfigData{{0, 6}, arrayOf<MaxRecordData>(pattern(6, 0x70))}},
    {RecordType::SerialGMFrontEmuAction, Direction::ToGateway, 140,
     cat({pattern(7, 1), repeat(57, 0), pattern(7, 2), repeat(57, 0), le32(7), le32(7), le32(2)}),
     frontAction()},
    {RecordType::SerialGMFrontEmuGetDisplay, Direction::ToGateway, 0, {}, NoBody{}},
    {RecordType::SerialGMFrontEmuGetDisplay, Direction::ToConsole, 144, displayBytes(), display()},
    {RecordType::SerialFramebufferReqNoDisplay, Direction::ToGateway, 1, {0}, SerialFramebufferReq{0}},
    {RecordType::AsyncPttChanged, Direction::ToConsole, 36, cat({le32(1), field("dyspozytor", 32)}),
     AsyncPttChanged{1, FixedText<32>::of("dyspozytor")}},
    {RecordType::AsyncGpioChanged, Direction::ToConsole, 8, cat({le32(0x800), le32(0xC00)}),
     AsyncGpioChanged{0x800, 0xC00}},
    {RecordType::AsyncSquelchChanged, Direction::ToConsole, 4, le32(1), AsyncSquelchChanged{1}},
    {RecordType::AsyncUpgradeStatus, Direction::ToConsole, 12, cat({le32(0), {9, 8, 7, 6, 5, 4, 3, 2}}),
     AsyncUpgradeStatus{0, {9, 8, 7, 6, 5, 4, 3, 2}}},
};

class RecordGolden : public testing::TestWithParam<Golden> {};

// Runs one row through the whole path: typed record to packet, packet to frame, frame through the
// reader and back to the typed record. The bytes in the middle are compared too, so two errors
// that cancel each other can't pass.
TEST_P(RecordGolden, SenderWritesTheBytesAndReceiverReadsTheRecord) {
    const Golden& row = GetParam();
    const Peer sender = row.direction == Direction::ToGateway ? Peer::Console : Peer::Gateway;
    const Peer receiver = row.direction == Direction::ToGateway ? Peer::Gateway : Peer::Console;
    // Stops here when the table contradicts itself, since a failure further down would wrongly
    // point at the code.
    ASSERT_EQ(row.body.size(), row.bodySize) << "the expected bytes of the table";
    const Bytes frame = cat({le32(static_cast<std::uint32_t>(row.type)), row.body});

    // The variant hides the record's type until run time; visit calls makePacket with the real
    // one, so its own layout is used.
    const Packet sent =
        std::visit([&](const auto& record) { return wire::makePacket(row.type, record); }, row.record);
    wire::FrameBytes out;
    const wire::EncodedFrame encoded = wire::encodeFrame(sent, sender, out);
    ASSERT_EQ(encoded.status, wire::SendStatus::Ready);
    // Only the first encoded.size bytes are the frame. The buffer is larger than most frames, so
    // the rest of it is not compared.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(encoded.size)), frame);

    // A trailing byte shows that the reader stops at the end of the record.
    ScriptedSource source(cat({frame, {0xEE}}));
    Packet received;
    ASSERT_EQ(wire::readFrame(source, receiver, received).status, wire::FrameStatus::Record);
    // One less than the source holds: the 0xEE byte has to stay unread.
    EXPECT_EQ(source.consumed(), frame.size());
    EXPECT_EQ(received.header.type, row.type);
    std::visit(
        [&](const auto& expected) {
            using Record = std::decay_t<decltype(expected)>;
            // The type to decode is taken from the expected record, so the row's record must have
            // the layout that its type number stands for. EXPECT_TRUE needs only operator== from
            // the records, so a failure doesn't print their fields.
            EXPECT_TRUE(wire::decodeBody<Record>(received) == expected);
        },
        row.record);
}

INSTANTIATE_TEST_SUITE_P(EveryRecordType, RecordGolden, testing::ValuesIn(Table),
                         [](const testing::TestParamInfo<Golden>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // spaces are replaced: "203 to the gateway" becomes
                             // "203_to_the_gateway".
                             std::string name = rowName(info.param);
                             for (char& c : name) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can have; the cast prevents that.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
