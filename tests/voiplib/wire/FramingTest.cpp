// The framing's decisions: how much follows each type, which records the link must
// be dropped for, and which frames are refused before anything is written.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "WireFixtures.h"
#include "wire/Framing.h"
#include "wire/RecordLayouts.h"

namespace {

using namespace nox;
using namespace nox::test;
using nox::wire::FrameStatus;
using nox::wire::Peer;
using nox::wire::ReadOutcome;
using nox::wire::Route;
using nox::wire::SendStatus;

// The cast keeps the bit pattern, so the negative codes in the tests below go out unchanged: -1
// becomes 0xFFFFFFFF.
Bytes typeCode(std::int32_t type) { return le32(static_cast<std::uint32_t>(type)); }

// Enough zero bytes for any fixed body; a variable head of zeros gives an empty tail.
Bytes zeroBody() { return repeat(300, 0); }

// One type the console knows. The body size and route are what readFrame has to work out from the
// type code alone, since a fixed record carries no size of its own.
struct ReadCase {
    std::int32_t type;
    // Without the four bytes of the type code; the test adds those when it compares with
    // consumed().
    std::size_t bodyRead;
    Route route;
};

// Every type the console reads, with the body bytes it reads and where they go.
const ReadCase ConsoleReadTable[] = {
    {0, 16, Route::Reply},     {1, 4, Route::Reply},      {5, 4, Route::Reply},     {10, 4, Route::Reply},
    {16, 4, Route::Reply},     {100, 4, Route::Reply},    {101, 4, Route::Reply},   {103, 4, Route::Reply},
    {104, 4, Route::Reply},    {106, 4, Route::Reply},    {2, 0, Route::Reply},     {12, 0, Route::Reply},
    {15, 0, Route::Reply},     {102, 0, Route::Reply},    {105, 0, Route::Reply},   {3, 68, Route::Reply},
    {4, 120, Route::Reply},    {6, 76, Route::Reply},     {8, 76, Route::Reply},    {7, 32, Route::Reply},
    {11, 44, Route::Reply},    {13, 202, Route::Reply},   {14, 202, Route::Reply},  {19, 12, Route::Reply},
    {208, 144, Route::Reply},  {200, 1, Route::Notice},   {201, 8, Route::Notice},  {202, 8, Route::Notice},
    {203, 3, Route::Notice},   {204, 3, Route::Notice},   {206, 5, Route::Notice},  {207, 140, Route::Notice},
    {501, 36, Route::Notice},  {502, 8, Route::Notice},   {503, 4, Route::Notice},  {504, 12, Route::Notice},
};

// The same oversized zero body follows every type, so the only thing that can end the read at the
// right place is the reader's own knowledge of the type.
TEST(ConsoleReader, ReadsTheBodyThatEachTypeFixesAndRoutesIt) {
    for (const ReadCase& c : ConsoleReadTable) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // 300 bytes are more than the largest body in the table (202), so a reader that takes too
        // much shows up as a wrong consumed() count and not as a short read.
        ScriptedSource source(cat({typeCode(c.type), zeroBody()}));
        Packet packet;
        const wire::FrameRead read = wire::readFrame(source, Peer::Console, packet);
        EXPECT_EQ(read.status, FrameStatus::Record);
        EXPECT_EQ(read.route, c.route);
        EXPECT_EQ(packet.header.type, c.type);
        // For type 203 this is 4 + 3 = 7: the head is a port byte and a 16-bit count, and a count
        // of zero leaves no tail to read.
        EXPECT_EQ(source.consumed(), 4 + c.bodyRead);
    }
}

// The reader is part of the case because the two sides know different types: 4, 19 and 501 are
// ordinary records for the console but unknown to the gateway.
struct UnknownCase {
    Peer reader;
    std::int32_t type;
};

// The size of an unknown record can't be known, so there is no way to skip it and find the next
// type code. Dropping the link is the only way back into step.
TEST(Reader, UnknownTypeDropsTheLinkWithoutTakingItsBodyForTheNextType) {
    const UnknownCase cases[] = {
        {Peer::Console, 9},    {Peer::Console, 17},   {Peer::Console, 18},   {Peer::Console, 20},
        {Peer::Console, 107},  {Peer::Console, 108},  {Peer::Console, 205},  {Peer::Console, 209},
        {Peer::Console, -1},   {Peer::Console, 1000}, {Peer::Console, std::numeric_limits<std::int32_t>::min()},
        {Peer::Gateway, 4},    {Peer::Gateway, 19},   {Peer::Gateway, 501},
    };
    for (const UnknownCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // What follows looks like a good Ack; it must not be read as one.
        ScriptedSource source(cat({typeCode(c.type), typeCode(RecordType::Ack)}));
        Packet packet;
        const FrameStatus status = wire::readFrame(source, c.reader, packet).status;
        EXPECT_EQ(status, FrameStatus::UnknownType);
        EXPECT_TRUE(wire::dropsLink(status));
        // The refused type stays in the header, so a caller can still tell which code ended the
        // link.
        EXPECT_EQ(packet.header.type, c.type);
        // Only the type code has been taken; the four bytes of the Ack are still in the source.
        EXPECT_EQ(source.consumed(), 4u);
    }
}

// An Ack is its type code and nothing more. If the reader took even one byte for a body, the Deny
// code behind it would be read out of place and the second read would fail.
TEST(Reader, RecordWithoutBodyIsFollowedDirectlyByTheNextType) {
    ScriptedSource source(cat({typeCode(RecordType::Ack), typeCode(RecordType::Deny), le32(5)}));
    Packet packet;
    ASSERT_EQ(wire::readFrame(source, Peer::Console, packet).status, FrameStatus::Record);
    EXPECT_EQ(packet.header.type, RecordType::Ack);
    // The same Packet is used again, so this read has to replace the type and the body left by the
    // first one.
    ASSERT_EQ(wire::readFrame(source, Peer::Console, packet).status, FrameStatus::Record);
    EXPECT_EQ(packet.header.type, RecordType::Deny);
    EXPECT_EQ(wire::decodeBody<Deny>(packet).reason, 5u);
}

// Silence is harmless only between records. No byte has been taken when the first read times out,
// so the next read still starts at a type code.
TEST(Reader, QuietPeerLeavesTheStreamInStep) {
    // Two steps: the first gives no bytes and a timeout, the second a whole Deny record.
    ScriptedSource source({{{}, ReadOutcome::TimedOut}, {cat({typeCode(RecordType::Deny), le32(1)})}});
    Packet packet;
    const FrameStatus first = wire::readFrame(source, Peer::Console, packet).status;
    EXPECT_EQ(first, FrameStatus::Idle);
    EXPECT_FALSE(wire::dropsLink(first));
    ASSERT_EQ(wire::readFrame(source, Peer::Console, packet).status, FrameStatus::Record);
    EXPECT_EQ(packet.header.type, RecordType::Deny);
}

// A stream that stops at a chosen point. An empty byte list stops it before the type code, the
// others stop it somewhere inside a record.
struct ShortReadCase {
    const char* what;
    Bytes bytes;
    // What the source reports once the bytes above are used up.
    ReadOutcome then;
    FrameStatus expected;
};

// Compare with the quiet peer above: a timeout after the first byte of a record is ReadFailed and
// not Idle, because a later read would start in the middle of that record. A closed stream is
// reported as Closed wherever it happens, and both results drop the link.
TEST(Reader, ReadThatEndsEarlyDropsTheLinkOnceARecordHasBegun) {
    const ShortReadCase cases[] = {
        {"closed before a type", {}, ReadOutcome::Closed, FrameStatus::Closed},
        {"failed before a type", {}, ReadOutcome::Failed, FrameStatus::ReadFailed},
        {"part of a type, then quiet", {2, 0}, ReadOutcome::TimedOut, FrameStatus::ReadFailed},
        {"part of a type, then closed", {2, 0}, ReadOutcome::Closed, FrameStatus::Closed},
        {"part of a body, then quiet", cat({typeCode(RecordType::Deny), {1, 0}}), ReadOutcome::TimedOut,
         FrameStatus::ReadFailed},
        {"part of a variable head", cat({typeCode(RecordType::SerialSendData), {0}}), ReadOutcome::TimedOut,
         FrameStatus::ReadFailed},
        {"part of a tail, then closed", cat({typeCode(RecordType::SerialSendData), {0}, le16(5), {1, 2}}),
         ReadOutcome::Closed, FrameStatus::Closed},
        {"part of a parameter tail, then failed",
         cat({typeCode(RecordType::ParameterOpAck), le32(1), le32(4), le32(4), {1, 2, 3}}), ReadOutcome::Failed,
         FrameStatus::ReadFailed},
    };
    for (const ShortReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSource source(c.bytes, c.then);
        Packet packet;
        const FrameStatus status = wire::readFrame(source, Peer::Console, packet).status;
        EXPECT_EQ(status, c.expected);
        EXPECT_TRUE(wire::dropsLink(status));
    }
}

// A variable record as its type, the head that holds its length fields, and the tail those lengths
// announce.
struct LengthCase {
    const char* what;
    std::int32_t type;
    // The fixed front of the body without the type code: 3 bytes for serial data, 5 for an upload,
    // 12 for a parameter answer.
    Bytes head;
    std::size_t tail;  // bytes that follow the head when the length is good
    bool good;
};

// The operation number 7 is arbitrary here; only the two lengths matter. The casts let negative
// lengths reach the wire as their bit patterns, -1 as 0xFFFFFFFF.
Bytes parameterHead(std::int32_t length1, std::int32_t length2) {
    return cat({le32(7), le32(static_cast<std::uint32_t>(length1)), le32(static_cast<std::uint32_t>(length2))});
}

// Twice this value is 4294967294, which is -2 when cut to 32 signed bits and would pass a plain
// "not above 4096" test.
constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
// Int32Max and Int32Min + 2 add up to exactly 1 even in 64 bits. A check of the sum alone would
// accept that pair, so each length has to be checked by itself as well.
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();

// Lengths from the wire, each checked against its field and their sum in 64 bits:
// the bad ones include pairs whose 32-bit sum wraps to a small number.
const LengthCase ReadLengths[] = {
    {"serial data filling its field", RecordType::SerialSendData, cat({{0}, le16(4096)}), 4096, true},
    {"serial data beyond its field", RecordType::SerialSendData, cat({{0}, le16(4097)}), 0, false},
    {"largest 16-bit count", RecordType::PassThroughData, cat({{1}, le16(0xFFFF)}), 0, false},
    {"pass-through filling its field", RecordType::PassThroughData, cat({{1}, le16(4096)}), 4096, true},
    {"upload filling its field", RecordType::SerialUploadConfig, cat({{0}, le32(4096)}), 4096, true},
    {"upload beyond its field", RecordType::SerialUploadConfig, cat({{0}, le32(4097)}), 0, false},
    {"upload with a count negative as signed", RecordType::SerialUploadConfig, cat({{0}, le32(0xFFFFFFFF)}), 0,
     false},
    {"answer of 4000 + 96", RecordType::ParameterOpAck, parameterHead(4000, 96), 4096, true},
    {"answer of 4000 + 97", RecordType::ParameterOpAck, parameterHead(4000, 97), 0, false},
    {"answer all in the first part", RecordType::ParameterOpAck, parameterHead(4096, 0), 4096, true},
    {"answer all in the second part", RecordType::ParameterOpAck, parameterHead(0, 4096), 4096, true},
    {"answer of 4096 + 4096", RecordType::ParameterOpAck, parameterHead(4096, 4096), 0, false},
    {"negative first length", RecordType::ParameterOpAck, parameterHead(-1, 0), 0, false},
    {"negative second length", RecordType::ParameterOpAck, parameterHead(0, -1), 0, false},
    {"negative length cancelling a large one", RecordType::ParameterOpAck, parameterHead(-4096, 4100), 0, false},
    {"sum that wraps in 32 bits", RecordType::ParameterOpAck, parameterHead(Int32Max, Int32Max), 0, false},
    {"largest and smallest", RecordType::ParameterOpAck, parameterHead(Int32Max, Int32Min + 2), 0, false},
};

// The length is judged after the head and before the tail. A good record is consumed to its last
// byte, while a bad one leaves everything behind the head in the source.
TEST(ConsoleReader, VariableRecordIsReadWholeOrTheLinkIsDroppedBeforeItsTail) {
    for (const LengthCase& c : ReadLengths) {
        SCOPED_TRACE(c.what);
        const Bytes tail = repeat(c.tail, 0xA5);
        // The eight 0x5A bytes behind the tail are there to catch a read that goes too far: it
        // would raise consumed() and leave 0x5A where 0xA5 is expected.
        ScriptedSource source(cat({typeCode(c.type), c.head, tail, repeat(8, 0x5A)}));
        Packet packet;
        const FrameStatus status = wire::readFrame(source, Peer::Console, packet).status;
        if (c.good) {
            // An ASSERT, since the body comparison below means nothing when no record was read. It
            // ends the whole test, so later cases don't run after such a failure.
            ASSERT_EQ(status, FrameStatus::Record);
            // For serial data that fills its field this is 4 + 3 + 4096 = 4103.
            EXPECT_EQ(source.consumed(), 4 + c.head.size() + c.tail);
            // Head and tail lie next to each other in the body, so the tail begins right after the
            // head, at offset 3 for serial data and 12 for a parameter answer.
            const auto bodyEnd = packet.body.begin() + static_cast<std::ptrdiff_t>(c.head.size() + c.tail);
            EXPECT_EQ(Bytes(packet.body.begin() + static_cast<std::ptrdiff_t>(c.head.size()), bodyEnd), tail);
        } else {
            EXPECT_EQ(status, FrameStatus::BadLength);
            EXPECT_TRUE(wire::dropsLink(status));
            EXPECT_EQ(source.consumed(), 4 + c.head.size()) << "the tail must stay unread";
        }
    }
}

// Whether a type may be sent depends on who sends it, so the sender belongs to the case: type 208
// is 4 bytes from the console and 148 from the gateway.
struct SendCase {
    Peer sender;
    std::int32_t type;
    // Counts the four type bytes, so type 0 with its 16-byte body gives 20. No real frame is
    // shorter than 4, which leaves 0 free as the mark for a refusal.
    std::size_t frameSize;  // 0: not written at all
};

// The console's send table, the gateway-side types included; the display type goes
// out as the bare request. Variable records are checked with empty tails here.
const SendCase SendTable[] = {
    {Peer::Console, 0, 20},     {Peer::Console, 1, 8},      {Peer::Console, 2, 4},      {Peer::Console, 3, 72},
    {Peer::Console, 4, 124},    {Peer::Console, 5, 8},      {Peer::Console, 6, 80},     {Peer::Console, 7, 36},
    {Peer::Console, 8, 80},     {Peer::Console, 9, 4},      {Peer::Console, 12, 4},     {Peer::Console, 13, 206},
    {Peer::Console, 14, 206},   {Peer::Console, 15, 4},     {Peer::Console, 16, 8},     {Peer::Console, 17, 20},
    {Peer::Console, 18, 16},    {Peer::Console, 20, 20},    {Peer::Console, 100, 8},    {Peer::Console, 101, 8},
    {Peer::Console, 102, 4},    {Peer::Console, 103, 8},    {Peer::Console, 104, 8},    {Peer::Console, 105, 4},
    {Peer::Console, 106, 8},    {Peer::Console, 108, 4},    {Peer::Console, 200, 5},    {Peer::Console, 201, 12},
    {Peer::Console, 202, 12},   {Peer::Console, 203, 7},    {Peer::Console, 204, 7},    {Peer::Console, 205, 5},
    {Peer::Console, 206, 9},    {Peer::Console, 207, 144},  {Peer::Console, 208, 4},    {Peer::Console, 209, 5},
    {Peer::Console, 501, 40},   {Peer::Console, 502, 12},   {Peer::Console, 503, 8},    {Peer::Console, 504, 16},
    {Peer::Console, 10, 0},     {Peer::Console, 11, 0},     {Peer::Console, 19, 0},     {Peer::Console, 107, 0},
    {Peer::Console, -1, 0},     {Peer::Console, 1000, 0},   {Peer::Gateway, 208, 148},  {Peer::Gateway, 3, 0},
};

// Each packet is made from its type alone. For variable records that means lengths of zero, so the
// expected size is type code plus head, as in 4 + 3 = 7 for type 203.
TEST(Sender, WritesTheFrameSizeOfItsTableAndNothingForOtherTypes) {
    for (const SendCase& c : SendTable) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        const Packet packet = wire::makePacket(c.type);
        wire::FrameBytes out;
        const wire::EncodedFrame encoded = wire::encodeFrame(packet, c.sender, out);
        EXPECT_EQ(encoded.status, c.frameSize == 0 ? SendStatus::NotSendable : SendStatus::Ready);
        // A refused frame must also report size 0, so that a caller going by the size alone has
        // nothing to write.
        EXPECT_EQ(encoded.size, c.frameSize);
    }
}

// Here a frame size of 0 stands for BadLength: the type itself may be sent, only the length in its
// head is wrong. In the table above it stands for NotSendable.
struct SendLengthCase {
    const char* what;
    Peer sender;
    Packet packet;
    std::size_t frameSize;  // 0: refused
};

// Puts the length into the head as given and leaves the data zero, so a length that doesn't fit
// its field gets as far as encodeFrame.
Packet serialPacket(std::int32_t type, std::uint16_t length) {
    return wire::makePacket(type, SerialData{{0, length}, {}});
}

// A length the head gives beyond its field would make a send read past the packet:
// such frames are refused whole.
const SendLengthCase SendLengths[] = {
    {"request filling its field", Peer::Console, wire::makePacket(18, ParameterOpData{{7, 4096, 0}, {}}), 16 + 4096},
    {"request beyond its field", Peer::Console, wire::makePacket(18, ParameterOpData{{7, 4097, 0}, {}}), 0},
    {"request with a negative length", Peer::Console, wire::makePacket(18, ParameterOpData{{7, -1, 0}, {}}), 0},
    {"request carries only its first part", Peer::Console, wire::makePacket(18, ParameterOpData{{7, 3, 4000}, {}}),
     16 + 3},
    {"serial data filling its field", Peer::Console, serialPacket(203, 4096), 7 + 4096},
    {"serial data beyond its field", Peer::Console, serialPacket(203, 4097), 0},
    {"pass-through beyond its field", Peer::Console, serialPacket(204, 4097), 0},
    {"upload beyond its field", Peer::Console, wire::makePacket(206, SerialUploadConfigData{{0, 4097}, {}}), 0},
    {"upload with a huge count", Peer::Console, wire::makePacket(206, SerialUploadConfigData{{0, 0xFFFFFFFF}, {}}),
     0},
    {"answer of 4000 + 96", Peer::Gateway, wire::makePacket(19, ParameterOpData{{7, 4000, 96}, {}}), 16 + 4096},
    {"answer of 4000 + 97", Peer::Gateway, wire::makePacket(19, ParameterOpData{{7, 4000, 97}, {}}), 0},
};

// A parameter frame is 4 type bytes, a 12-byte head and the data. A request counts only its first
// length, so lengths 3 and 4000 give 16 + 3 = 19 bytes. An answer counts both, so 4000 + 96 just
// fits in 4096 and 4000 + 97 is refused.
TEST(Sender, RefusesLengthsBeyondTheRecordsField) {
    for (const SendLengthCase& c : SendLengths) {
        SCOPED_TRACE(c.what);
        wire::FrameBytes out;
        const wire::EncodedFrame encoded = wire::encodeFrame(c.packet, c.sender, out);
        EXPECT_EQ(encoded.status, c.frameSize == 0 ? SendStatus::BadLength : SendStatus::Ready);
        EXPECT_EQ(encoded.size, c.frameSize);
    }
}

// Stands in for the link and keeps each write as its own entry, so a test can tell one whole write
// from several partial ones.
class RecordingSink final : public wire::ByteSink {
public:
    explicit RecordingSink(bool works) : works_(works) {}
    bool writeAll(std::span<const std::uint8_t> bytes) override {
        // The span only borrows the caller's buffer, so the bytes are copied to remain valid after
        // the call.
        writes.emplace_back(bytes.begin(), bytes.end());
        // The bytes are recorded even when the sink is set to fail, so an entry in writes doesn't
        // mean that the write succeeded.
        return works_;
    }
    std::vector<Bytes> writes;

private:
    bool works_;
};

// The type code and the body have to arrive in a single writeAll call, and a false result from the
// sink has to come back to the caller as WriteFailed.
TEST(Sender, WritesAFrameInOneCompleteWriteOrReportsTheFailure) {
    RecordingSink sink(true);
    EXPECT_EQ(wire::writeFrame(sink, wire::makePacket(RecordType::Deny, Deny{1}), Peer::Gateway), SendStatus::Ready);
    // Must hold before writes[0] is touched, since indexing an empty vector is undefined.
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(sink.writes[0], cat({typeCode(RecordType::Deny), le32(1)}));

    RecordingSink broken(false);
    EXPECT_EQ(wire::writeFrame(broken, wire::makePacket(RecordType::Ack), Peer::Gateway), SendStatus::WriteFailed);
}

// Both kinds of refusal are decided before the sink is called. A frame that was written in part
// would leave the peer out of step.
TEST(Sender, RefusedOrUnsendableFrameReachesNoSink) {
    RecordingSink sink(true);
    EXPECT_EQ(wire::writeFrame(sink, wire::makePacket(RecordType::UserListAck), Peer::Console),
              SendStatus::NotSendable);
    // 5000 is above the 4096 bytes of the data field.
    EXPECT_EQ(wire::writeFrame(sink, serialPacket(RecordType::SerialSendData, 5000), Peer::Console),
              SendStatus::BadLength);
    EXPECT_TRUE(sink.writes.empty());
}

}  // namespace
