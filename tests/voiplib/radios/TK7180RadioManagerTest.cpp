/*
 * Exercises the radio adapter in both directions over a fake link. Incoming byte chunks are fed
 * step by step and must yield the expected display and status properties. Outgoing queries and key
 * presses must appear in the link's recorded requests with exact bytes, and the link's answer must
 * come back to the caller. In each test the link is declared before the adapter built on it, so it
 * is destroyed after it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AdapterStreams.h"
#include "FakeRadioLink.h"
#include "radios/RadioManagerFactory.h"
#include "radios/TK7180RadioManager.h"

namespace {

using nox::RadioProperties;
using nox::RadioProperty;
using nox::ReturnValue;
using nox::test::asString;
using nox::test::Bytes;
using nox::test::Call;
using nox::test::counting;
using nox::test::decoded;
using nox::test::FakeRadioLink;
using nox::test::join;
using nox::test::Step;

constexpr std::uint8_t Stx = 0x02;
constexpr std::uint8_t Etx = 0x03;

// The framing adds four bytes: 15 bytes of text make a 19-byte frame, 20 make 24 and 22 make 26.
// The body is not checked for length or for a stray ETX, so the caller picks one that suits the
// case.
Bytes displayFrame(const Bytes& body) { return join({{Stx, 'J', 'E'}, body, {Etx}}); }
// Twelve status bytes give a 16-byte frame. The length is the caller's duty; nothing here enforces
// it.
Bytes statusFrame(const Bytes& twelve) { return join({{Stx, 'J', 'C'}, twelve, {Etx}}); }

const Bytes Text15 = counting(15, 'A');
// The last byte is 'a' + 19, which the long display row expects right after the first fifteen;
// body bytes 15 to 18 do not appear in its result.
const Bytes Text20 = counting(20, 'a');
const Bytes Status12 = counting(12, '0');
// Holds STX 'J', the start shared by both frame kinds, then breaks off with an ETX, so a decoder
// that trusts the first two bytes alone would go wrong on it.
const Bytes Garbage{'x', Stx, 'J', Etx, 0xFF};

struct StreamCase {
    const char* name;
    // Fed in order to one adapter, so bytes left undecoded by one step are still there for the
    // next, as the split status frame needs: 5 bytes, then 11, make its 16.
    std::vector<Step> steps;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class Tk7180Stream : public testing::TestWithParam<StreamCase> {};

TEST_P(Tk7180Stream, GivesTheDisplayAndStatusProperties) {
    FakeRadioLink link;
    nox::TK7180RadioManager adapter(link);
    // Each step carries both its bytes and the properties expected from them, so this body needs
    // no checks of its own.
    nox::test::feedSteps(adapter, link, GetParam().steps);
}

// The 26-byte display frame: 15 text bytes, 'I', six more, all of 3 to 24 shown.
const Bytes WithIndicator = join({Text15, {'I'}, counting(6, 'u')});

// A step's expected set describes that chunk only. When two display frames arrive together, just
// the second text is reported, and a chunk that completes no frame expects an empty set.
INSTANTIATE_TEST_SUITE_P(
    Frames, Tk7180Stream,
    testing::Values(
        StreamCase{"DisplayText", {{displayFrame(Text15), decoded({{RadioProperty::DisplayRow1, asString(Text15)}})}}},
        StreamCase{"LongDisplayTakesItsTextAndOneMore",
                   {{displayFrame(Text20),
                     decoded({{RadioProperty::DisplayRow1, asString(join({counting(15, 'a'), {'a' + 19}}))}})}}},
        StreamCase{"DisplayWithIndicator",
                   {{displayFrame(WithIndicator), decoded({{RadioProperty::DisplayRow1, asString(WithIndicator)}})}}},
        StreamCase{"Status", {{statusFrame(Status12), decoded({{RadioProperty::StatusFrame, asString(Status12)}})}}},
        StreamCase{"SplitAcrossNotices",
                   {{{Stx, 'J', 'C', '1', '2'}, {}},
                    {join({counting(10, 'a'), {Etx}}),
                     decoded({{RadioProperty::StatusFrame, asString(join({{'1', '2'}, counting(10, 'a')}))}})}}},
        StreamCase{"RepeatedKeepsTheNewest",
                   {{join({displayFrame(Text15), displayFrame(counting(15, 'a'))}),
                     decoded({{RadioProperty::DisplayRow1, asString(counting(15, 'a'))}})},
                    {displayFrame(counting(15, '0')), decoded({{RadioProperty::DisplayRow1, asString(counting(15, '0'))}})}}},
        StreamCase{"GarbageBetweenFrames",
                   {{join({Garbage, displayFrame(Text15), Garbage, statusFrame(Status12), Garbage}),
                     decoded({{RadioProperty::DisplayRow1, asString(Text15)},
                              {RadioProperty::StatusFrame, asString(Status12)}})}}},
        // Without its ETX where it belongs, a display frame waits in the buffer.
        StreamCase{"DisplayWithoutItsEtxWaits",
                   {{join({{Stx, 'J', 'E'}, Text15, {'!'}}), {}},
                    {statusFrame(Status12), decoded({{RadioProperty::StatusFrame, asString(Status12)}})}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tk7180Requests, QueriesGoToTheRadioAsSerialCommands) {
    struct Case {
        nox::RadioQuery query;
        bool sent;
        Call call;
        Bytes bytes;
    };
    // The GPIO query has a link call of its own and carries no bytes; the other two travel as
    // serial data framed by STX and ETX. The last row uses a value for which the adapter must send
    // nothing.
    const Case cases[] = {
        {nox::QueryGpio, true, Call::SendGpioStateReq, {}},
        {nox::QueryDisplay, true, Call::SendData, {0x02, 0x4A, 0x45, 0x53, 0x03}},
        {nox::QuerySecondary, true, Call::SendData, {0x02, 0x4A, 0x49, 0x41, 0x03}},
        {static_cast<nox::RadioQuery>(3), false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "query " << c.query);
        FakeRadioLink link;
        // An error is used as the answer so that a success made up by the adapter could not pass
        // for the link's own result.
        const ReturnValue answer{nox::Error, nox::NoState};
        link.answers.insert_or_assign(c.call, answer);
        nox::TK7180RadioManager adapter(link);

        const ReturnValue result = adapter.requestRadioData(c.query, nullptr);
        if (!c.sent) {
            EXPECT_EQ(result, (ReturnValue{nox::NotAvailable, nox::NoState}));
            EXPECT_TRUE(link.requests.empty());
            continue;
        }
        EXPECT_EQ(result, answer);
        // Fatal on failure, because the lines below index the first request and would read past an
        // empty list.
        ASSERT_EQ(link.requests.size(), 1u);
        EXPECT_EQ(link.requests[0].call, c.call);
        if (c.call == Call::SendData) {
            EXPECT_EQ(link.requests[0].port, 0);
            EXPECT_EQ(link.requests[0].first, c.bytes);
        }
    }
}

TEST(Tk7180Keys, EveryKeyCodeButStxAndEtxIsSentOnAPress) {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(testing::Message() << "key " << code);
        const auto key = static_cast<std::uint8_t>(code);
        FakeRadioLink link;
        nox::TK7180RadioManager adapter(link);

        const ReturnValue result = adapter.sendPressKey(key, true, true);
        // The key byte goes unescaped between STX and ETX, so either of these values would be
        // taken for a frame boundary. Both are refused before anything reaches the link.
        if (key == Stx || key == Etx) {
            EXPECT_EQ(result, (ReturnValue{nox::Error, nox::NoState}));
            EXPECT_TRUE(link.requests.empty());
            continue;
        }
        EXPECT_EQ(result, (ReturnValue{nox::Done, nox::NoState}));
        ASSERT_EQ(link.requests.size(), 1u);
        EXPECT_EQ(link.requests[0].call, Call::SendData);
        EXPECT_EQ(link.requests[0].port, 0);
        // The key is the fourth of five bytes; key 0x35 gives 02 5B 31 35 03.
        EXPECT_EQ(link.requests[0].first, (Bytes{0x02, 0x5B, 0x31, key, 0x03}));
    }
}

TEST(Tk7180Keys, OnlyAPressSendsAndItsResultIsReported) {
    FakeRadioLink link;
    nox::TK7180RadioManager adapter(link);

    // With the second argument false the call is refused whatever the third one is, and the link
    // sees no request.
    EXPECT_EQ(adapter.sendPressKey(0x35, false, true), (ReturnValue{nox::Refused, nox::NoState}));
    EXPECT_EQ(adapter.sendPressKey(0x35, false, false), (ReturnValue{nox::Refused, nox::NoState}));
    EXPECT_TRUE(link.requests.empty());

    // Set only now, so the error below can come only from the send, not from the two refused
    // calls.
    link.answers.insert_or_assign(Call::SendData, ReturnValue{nox::Error, nox::NoState});
    EXPECT_EQ(adapter.sendPressKey(0x35, true, false), (ReturnValue{nox::Error, nox::NoState}));
    // One request after three calls: only the press was sent.
    ASSERT_EQ(link.requests.size(), 1u);
    EXPECT_EQ(link.requests[0].first, (Bytes{0x02, 0x5B, 0x31, 0x35, 0x03}));
}

TEST(Tk7180Characters, AreCodePage1250AlreadyAndUndefinedOnesBecomeQuestionMarks) {
    FakeRadioLink link;
    nox::TK7180RadioManager adapter(link);
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<std::uint8_t>(c);
        // These five bytes have no character in the code page. All others, control codes and zero
        // included, must come back unchanged.
        const bool undefined = c == 0x81 || c == 0x83 || c == 0x88 || c == 0x90 || c == 0x98;
        // The int is streamed rather than the byte, which would print as a raw character instead
        // of a number.
        EXPECT_EQ(adapter.convertCharToWindows1250(byte), undefined ? '?' : byte) << c;
    }
}

}  // namespace
