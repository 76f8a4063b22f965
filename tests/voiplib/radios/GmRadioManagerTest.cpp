/*
 * Runs the adapters that createRadioManager builds for four model numbers against a FakeRadioLink,
 * in both directions. Serial bytes go in as notices through processPacket, and the decoded
 * properties pile up in the link, where they are compared after each notice. Key presses and
 * queries go the other way: the link records each request and returns a prepared answer, which the
 * adapter has to pass back. The link is declared before the adapter that refers to it, so that it
 * is destroyed after it. Most tables run over several models, and a difference between models
 * shows up as a separate row or list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AdapterStreams.h"
#include "FakeRadioLink.h"
#include "radios/GmRadioManager.h"
#include "radios/RadioManagerFactory.h"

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

// These are the numbers createRadioManager takes, not positions in a list: 1 is not used here, so
// Gm380 is 2.
constexpr std::uint16_t Gm360 = 0;
constexpr std::uint16_t Gm380 = 2;
constexpr std::uint16_t Gm660 = 3;
constexpr std::uint16_t Gm1280 = 4;
const std::vector<std::uint16_t> GmModels{Gm360, Gm380, Gm660, Gm1280};

// A GM-380 display text frame: FF 34 00 11, the position byte (row in the high
// nibble), 15 bytes, and a last byte of which only bit 0 is read.
Bytes rowFrame380(std::uint8_t position, const Bytes& fifteen, std::uint8_t last = 0x00) {
    // The count 0x11 is 17: the position byte, the fifteen and the last byte, which makes a frame
    // of 21 bytes. The count is fixed and the size of `fifteen` is not checked, so another size
    // would give a frame that contradicts its own count.
    return join({{0xFF, 0x34, 0x00, 0x11, position}, fifteen, {last}});
}

// A one-row display text frame: FF 34 00 N, N - 1 bytes, a last byte (bit 3 read).
Bytes rowFrame(const Bytes& text, std::uint8_t last = 0x00) {
    // The count covers the text and the last byte, so six letters give 0x07 and a frame of 11
    // bytes. The tests expect 3 to 18 letters to be decoded, counts 0x04 to 0x13, and 2 or 19
    // letters to be ignored.
    return join({{0xFF, 0x34, 0x00, static_cast<std::uint8_t>(text.size() + 1)}, text, {last}});
}

// The byte `what` picks the property, and the value is FF followed by that byte. 0xF0 goes to
// DisplayControl; otherwise the high nibble is the row, so 0x20 gives DisplayRow3 the value FF 20.
Bytes clearFrame(std::uint8_t what) { return {0xFF, 0x34, 0x00, 0x03, what, 0x40}; }

// Only the fourth byte, here FF, reaches StatusFrame. The 12 and the 80 are not part of the
// expected value.
const Bytes StatusOn{0xF5, 0x30, 0x05, 0xFF, 0x12, 0x00, 0x80};
// Expected as a string of one zero byte, which is not the same as an empty string. The fifth and
// last bytes differ from StatusOn to show that they may vary.
const Bytes StatusOff{0xF5, 0x30, 0x05, 0x00, 0x34, 0x00, 0x00};
// StatusOn with 01 in place of 00 at index 5, counted from zero. That one byte is enough to keep
// it from being decoded.
const Bytes StatusBadByte5{0xF5, 0x30, 0x05, 0xFF, 0x12, 0x01, 0x80};
// IconFrame takes the four bytes after F5 35, here 03 07 21 43, and leaves out the last one.
const Bytes Icons{0xF5, 0x35, 0x03, 0x07, 0x21, 0x43, 0x80};
const Bytes IconsClear{0xF5, 0x35, 0x00, 0x00, 0x00, 0x00, 0x7F};
// Holds beginnings of frames that break off: F5 30 goes on with 34 instead of 05, and FF with 00
// instead of 34. The decoder has to drop these and still find the real frame that follows
// directly.
const Bytes Garbage{0x12, 0xF5, 0x30, 0x34, 0xFF, 0x00};

// What the 16 extracted bytes of a GM-380 row frame are: the position byte and the
// 15 that follow it.
std::string rowText380(std::uint8_t position, const Bytes& fifteen) { return asString(join({{position}, fifteen})); }

// The letters A to O. Other15 has a to o, so a row that was overwritten can be told from one that
// was kept.
const Bytes Text15 = counting(15, 'A');
const Bytes Other15 = counting(15, 'a');

struct StreamCase {
    const char* name;
    std::vector<std::uint16_t> models;
    // The `after` of a step is the whole accumulated set, not the change, so a later step has to
    // repeat the properties that earlier ones gave.
    std::vector<Step> steps;
};

// GoogleTest finds this by argument lookup and prints the name in place of the nested vectors.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// Shared by three instantiations, which differ only in their frames and models.
class GmFrontPanelStream : public testing::TestWithParam<StreamCase> {};

TEST_P(GmFrontPanelStream, GivesTheDisplayAndStatusProperties) {
    const StreamCase& c = GetParam();
    for (const std::uint16_t model : c.models) {
        SCOPED_TRACE(testing::Message() << "model " << model);
        // New for every model, because properties and half-received frames of one model must not
        // reach the next.
        FakeRadioLink link;
        auto adapter = nox::createRadioManager(model, link);
        // Fatal, since the next line dereferences the adapter.
        ASSERT_NE(adapter, nullptr);
        nox::test::feedSteps(*adapter, link, c.steps);
    }
}

// These three decode the same text frames, so one case covers them all. Their clear frames for
// rows 2 to 4 differ and are tested apart.
const std::vector<std::uint16_t> OneRow{Gm360, Gm660, Gm1280};
const std::vector<std::uint16_t> OnlyGm380{Gm380};

// Position 0x25 has high nibble 2 and so fills DisplayRow3, and the position byte itself is the
// first of the 16 bytes stored. Position 0x40 would be a fifth row and gives nothing.
// SplitAcrossThreeNotices delivers 2, 13 and 6 bytes, together the 21 of one frame: the properties
// must stay empty until the last notice, so the adapter has to keep the partial frame between
// calls.
INSTANTIATE_TEST_SUITE_P(
    Gm380, GmFrontPanelStream,
    testing::Values(
        StreamCase{"RowThreeWhole",
                   OnlyGm380,
                   {{rowFrame380(0x25, Text15), decoded({{RadioProperty::DisplayRow3, rowText380(0x25, Text15)}})}}},
        StreamCase{"LastByteBitZeroEitherWay",
                   OnlyGm380,
                   {{rowFrame380(0x03, Text15, 0x01), decoded({{RadioProperty::DisplayRow1, rowText380(0x03, Text15)}})},
                    {rowFrame380(0x30, Other15, 0xFE),
                     decoded({{RadioProperty::DisplayRow1, rowText380(0x03, Text15)},
                              {RadioProperty::DisplayRow4, rowText380(0x30, Other15)}})}}},
        StreamCase{"PositionBeyondTheFourRows", OnlyGm380, {{rowFrame380(0x40, Text15), {}}}},
        StreamCase{"SplitAcrossThreeNotices",
                   OnlyGm380,
                   {{{0xFF, 0x34}, {}},
                    {join({{0x00, 0x11, 0x12}, counting(10, 'A')}), {}},
                    {join({counting(5, 'K'), {0x00}}),
                     decoded({{RadioProperty::DisplayRow2,
                               asString(join({{0x12}, counting(10, 'A'), counting(5, 'K')}))}})}}},
        StreamCase{"RepeatedRowKeepsTheNewest",
                   OnlyGm380,
                   {{join({rowFrame380(0x10, Text15), rowFrame380(0x10, Other15)}),
                     decoded({{RadioProperty::DisplayRow2, rowText380(0x10, Other15)}})}}},
        StreamCase{"GarbageBetweenFrames",
                   OnlyGm380,
                   {{join({Garbage, rowFrame380(0x00, Text15), Garbage, StatusOn, Garbage, Icons, Garbage}),
                     decoded({{RadioProperty::DisplayRow1, rowText380(0x00, Text15)},
                              {RadioProperty::StatusFrame, "\xFF"},
                              {RadioProperty::IconFrame, "\x03\x07\x21\x43"}})}}},
        StreamCase{"ClearFrames",
                   OnlyGm380,
                   {{clearFrame(0xF0), decoded({{RadioProperty::DisplayControl, "\xFF\xF0"}})},
                    {join({clearFrame(0x20), clearFrame(0x30)}),
                     decoded({{RadioProperty::DisplayControl, "\xFF\xF0"},
                              {RadioProperty::DisplayRow3, std::string("\xFF\x20")},
                              {RadioProperty::DisplayRow4, std::string("\xFF\x30")}})}}},
        // A row frame of a one-row display is no frame of the GM-380.
        StreamCase{"OneRowFramesAreNotItsOwn", OnlyGm380, {{rowFrame(counting(6, 'A')), {}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// SplitAcrossNotices cuts a frame of 13 bytes, four of header, eight letters and a last byte,
// after the sixth, and nothing may appear before the rest arrives. The last bytes 0x08 and 0xF7
// have bit 3 set and clear, and both frames must decode. The rejected status frame must not block
// the clear frame in the next notice. Values with zero bytes are built with an explicit length,
// because a plain literal would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    OneRowDisplays, GmFrontPanelStream,
    testing::Values(
        StreamCase{"SixBytesOfACountSevenFrame",
                   OneRow,
                   {{rowFrame(counting(6, 'A')), decoded({{RadioProperty::DisplayRow1, "ABCDEF"}})}}},
        StreamCase{"LongestAndShortestFrames",
                   OneRow,
                   {{rowFrame(counting(18, 'A'), 0x08),
                     decoded({{RadioProperty::DisplayRow1, asString(counting(18, 'A'))}})},
                    {rowFrame(counting(3, 'x'), 0xF7), decoded({{RadioProperty::DisplayRow1, "xyz"}})}}},
        StreamCase{"CountsOutsideTheTable",
                   OneRow,
                   {{rowFrame(counting(19, 'A')), {}}, {rowFrame(counting(2, 'A')), {}}}},
        StreamCase{"SplitAcrossNotices",
                   OneRow,
                   {{{0xFF, 0x34, 0x00, 0x09, 'M', 'O'}, {}},
                    {{'T', 'O', 'R', 'O', 'L', 'A', 0x00}, decoded({{RadioProperty::DisplayRow1, "MOTOROLA"}})}}},
        StreamCase{"RepeatedNoticesKeepTheNewest",
                   OneRow,
                   {{rowFrame(counting(4, 'a')), decoded({{RadioProperty::DisplayRow1, "abcd"}})},
                    {join({rowFrame(counting(4, 'A')), StatusOff, rowFrame(counting(5, 'k'))}),
                     decoded({{RadioProperty::DisplayRow1, "klmno"},
                              {RadioProperty::StatusFrame, std::string(1, '\0')}})}}},
        StreamCase{"GarbageBetweenFrames",
                   OneRow,
                   {{join({Garbage, IconsClear, Garbage, clearFrame(0xF0), Garbage}),
                     decoded({{RadioProperty::IconFrame, std::string(4, '\0')},
                              {RadioProperty::DisplayControl, "\xFF\xF0"}})}}},
        StreamCase{"StatusWithAWrongFifthByteWaits",
                   OneRow,
                   {{StatusBadByte5, {}}, {clearFrame(0x00), decoded({{RadioProperty::DisplayRow1, std::string("\xFF\0", 2)}})}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the GM-1280 clears rows 2 to 4; the other one-row displays have none.
INSTANTIATE_TEST_SUITE_P(
    RowClears, GmFrontPanelStream,
    testing::Values(StreamCase{"Gm1280ClearsRowsTwoToFour",
                               {Gm1280},
                               {{join({clearFrame(0x10), clearFrame(0x20), clearFrame(0x30)}),
                                 decoded({{RadioProperty::DisplayRow2, std::string("\xFF\x10")},
                                          {RadioProperty::DisplayRow3, std::string("\xFF\x20")},
                                          {RadioProperty::DisplayRow4, std::string("\xFF\x30")}})}}},
                    StreamCase{"Gm360AndGm660HaveOnlyOneRow",
                               {Gm360, Gm660},
                               {{join({clearFrame(0x10), clearFrame(0x20), clearFrame(0x30)}), {}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// Keys

// Every key code the radio has, with its key byte.
const std::map<int, std::uint8_t> RadioKeys{
    {32, 0x30},  {33, 0x31},  {34, 0x32},  {35, 0x33},  {36, 0x34},  {37, 0x35},  {38, 0x36},
    {39, 0x37},  {40, 0x38},  {41, 0x39},  {42, 0x2A},  {43, 0x2B},  {44, 0x2C},  {46, 0x3A},
    {47, 0x3B},  {120, 0x07}, {121, 0x03}, {122, 0x04}, {123, 0x05}, {124, 0x02}, {125, 0x06},
    {126, 0x08}, {127, 0x09}, {128, 0x0B}, {129, 0x0A},
};

// Goes through all 256 codes on each model, so the gaps are tested as well as the keys: 45,
// between 44 and 46, has no entry and must be refused.
TEST(GmKeys, EveryKeyCodeSendsItsFramesOrIsRefused) {
    for (const std::uint16_t model : GmModels) {
        for (int code = 0; code < 256; ++code) {
            SCOPED_TRACE(testing::Message() << "model " << model << " key " << code);
            // A new link for each code, so the request count below belongs to this key alone.
            FakeRadioLink link;
            auto adapter = nox::createRadioManager(model, link);
            const ReturnValue result = adapter->sendPressKey(static_cast<std::uint8_t>(code), true, true);

            const auto key = RadioKeys.find(code);
            if (key == RadioKeys.end()) {
                // An unknown code is an Error and must be stopped before the link, so nothing may
                // have been recorded.
                EXPECT_EQ(result, (ReturnValue{nox::Error, nox::NoState}));
                EXPECT_TRUE(link.requests.empty());
                continue;
            }
            const std::uint8_t k = key->second;
            EXPECT_EQ(result, (ReturnValue{nox::Done, nox::NoState}));
            ASSERT_EQ(link.requests.size(), 1u);
            const nox::test::Request& request = link.requests[0];
            EXPECT_EQ(request.call, Call::GmFrontEmuAction);
            // The last byte brings the sum of the bytes after 0x50 to FF in its low eight bits.
            // For key byte 0x30: F4 + 24 + 30 + 01 + 00 + B6 = 1FF.
            EXPECT_EQ(request.first, (Bytes{0x50, 0xF4, 0x24, k, 0x01, 0x00, static_cast<std::uint8_t>(0xE6 - k)}));
            // The release frame has 00 where the press frame has 01, so its last byte is one
            // higher: E7 - 30 = B7.
            EXPECT_EQ(request.second, (Bytes{0x50, 0xF4, 0x24, k, 0x00, 0x00, static_cast<std::uint8_t>(0xE7 - k)}));
            EXPECT_EQ(request.command, nox::FrontEmuPressRelease);
        }
    }
}

// Both frames go out whatever the flags say; only the command tells which of them is meant. A
// press alone therefore still carries the release frame.
TEST(GmKeys, PressAndReleaseFlagsChooseTheCommand) {
    // Written out in full rather than computed, so these frames also check the arithmetic used in
    // the test above.
    const Bytes press32{0x50, 0xF4, 0x24, 0x30, 0x01, 0x00, 0xB6};
    const Bytes release32{0x50, 0xF4, 0x24, 0x30, 0x00, 0x00, 0xB7};
    const Bytes press129{0x50, 0xF4, 0x24, 0x0A, 0x01, 0x00, 0xDC};
    const Bytes release129{0x50, 0xF4, 0x24, 0x0A, 0x00, 0x00, 0xDD};
    struct Case {
        std::uint8_t key;
        bool press;
        bool release;
        nox::RadioFrontEmuCommand command;
        Bytes first;
        Bytes second;
    };
    const Case cases[] = {
        {32, true, true, nox::FrontEmuPressRelease, press32, release32},
        {32, true, false, nox::FrontEmuPress, press32, release32},
        {129, false, true, nox::FrontEmuRelease, press129, release129},
    };
    for (const std::uint16_t model : GmModels) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "model " << model << " key " << int{c.key} << " command " << c.command);
            FakeRadioLink link;
            auto adapter = nox::createRadioManager(model, link);
            EXPECT_EQ(adapter->sendPressKey(c.key, c.press, c.release), (ReturnValue{nox::Done, nox::NoState}));
            ASSERT_EQ(link.requests.size(), 1u);
            EXPECT_EQ(link.requests[0].first, c.first);
            EXPECT_EQ(link.requests[0].second, c.second);
            EXPECT_EQ(link.requests[0].command, c.command);
        }
        FakeRadioLink link;
        auto adapter = nox::createRadioManager(model, link);
        // Code 32 is a valid key, so the refusal comes from the flags. It is Refused here, not the
        // Error that an unknown code gets, and no request is made.
        EXPECT_EQ(adapter->sendPressKey(32, false, false), (ReturnValue{nox::Refused, nox::NoState}));
        EXPECT_TRUE(link.requests.empty());
    }
}

// Three different answers are tried so that an adapter returning a fixed result would fail at
// least two of them.
TEST(GmKeys, AKeyPressReportsWhatTheGatewayAnswered) {
    for (const ReturnValue answer : {ReturnValue{nox::Refused, nox::NoState}, ReturnValue{nox::Error, nox::NoState},
                                     ReturnValue{nox::Done, nox::NoState}}) {
        for (const std::uint16_t model : GmModels) {
            FakeRadioLink link;
            // Has to be in place before the key is sent, since the link looks the answer up at the
            // moment of the request.
            link.answers.insert_or_assign(Call::GmFrontEmuAction, answer);
            auto adapter = nox::createRadioManager(model, link);
            EXPECT_EQ(adapter->sendPressKey(40, true, false), answer) << model;
        }
    }
}

// ---------------------------------------------------------------------------------
// Display characters

TEST(GmCharacters, RadioCharactersBecomeCodePage1250) {
    // Lists only the bytes that change; the rest must come back as they are. The mapping is
    // applied once and not chained: 0xA1 becomes 0xB9 and stays so, although 0xB9 as input becomes
    // 0xBF.
    const std::map<std::uint8_t, std::uint8_t> mapped{
        {0x18, 0xFE}, {0x1A, 0xFD}, {0xA1, 0xB9}, {0xA2, 0xE6}, {0xA6, 0xEA}, {0xAB, 0xB3},
        {0xAC, 0xF1}, {0xB0, 0x9C}, {0xB8, 0x9F}, {0xB9, 0xBF}, {0xD3, 0xF3},
        // Bytes code page 1250 has no character for.
        {0x81, '?'},  {0x83, '?'},  {0x88, '?'},  {0x90, '?'},  {0x98, '?'},
    };
    for (const std::uint16_t model : GmModels) {
        FakeRadioLink link;
        auto adapter = nox::createRadioManager(model, link);
        // Counts in an int, because an eight-bit counter would wrap from 255 to 0 and the loop
        // would not end.
        for (int c = 0; c < 256; ++c) {
            const auto byte = static_cast<std::uint8_t>(c);
            const auto it = mapped.find(byte);
            EXPECT_EQ(adapter->convertCharToWindows1250(byte), it == mapped.end() ? byte : it->second)
                << "model " << model << " byte " << c;
        }
    }
}

// ---------------------------------------------------------------------------------
// Requests

TEST(GmRequests, EachQueryGoesToTheModelsRequestWithItsResult) {
    struct Case {
        std::uint16_t model;
        nox::RadioQuery query;
        bool sent;
        // Means nothing when `sent` is false. The {} in those rows is the enumerator with value
        // zero, SetGpioPins.
        Call call;
    };
    // The models fall into two pairs. Gm360 and Gm380 ask for the display with a frame buffer
    // request and have no secondary query; Gm660 and Gm1280 use GmFrontEmuGetDisplay and do have
    // one. The last two rows cast 3 and -1 to the query type to test values beyond both ends of
    // the named ones.
    const Case cases[] = {
        {Gm360, nox::QueryGpio, true, Call::SendGpioStateReq},
        {Gm360, nox::QueryDisplay, true, Call::SendFrameBufferStateReq},
        {Gm360, nox::QuerySecondary, false, {}},
        {Gm380, nox::QueryGpio, true, Call::SendGpioStateReq},
        {Gm380, nox::QueryDisplay, true, Call::SendFrameBufferStateReq},
        {Gm380, nox::QuerySecondary, false, {}},
        {Gm660, nox::QueryGpio, true, Call::SendGpioStateReq},
        {Gm660, nox::QueryDisplay, true, Call::GmFrontEmuGetDisplay},
        {Gm660, nox::QuerySecondary, true, Call::SendFrameBufferStateReqNoDisplay},
        {Gm1280, nox::QueryGpio, true, Call::SendGpioStateReq},
        {Gm1280, nox::QueryDisplay, true, Call::GmFrontEmuGetDisplay},
        {Gm1280, nox::QuerySecondary, true, Call::SendFrameBufferStateReqNoDisplay},
        {Gm380, static_cast<nox::RadioQuery>(3), false, {}},
        {Gm1280, static_cast<nox::RadioQuery>(-1), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " query " << c.query);
        FakeRadioLink link;
        // Differs from the link's default of Done and NoState in both halves, so it can only come
        // back if the adapter passes on the answer unchanged.
        const ReturnValue answer{nox::Refused, nox::Idle};
        link.answers.insert_or_assign(c.call, answer);
        nox::SerialGMFrontEmuGetDisplay display;
        auto adapter = nox::createRadioManager(c.model, link);

        // The display pointer is given with every query, also where the model's request has no
        // place for it.
        const ReturnValue result = adapter->requestRadioData(c.query, &display);
        if (!c.sent) {
            // An unsupported query is NotAvailable, as distinct from a refusal by the gateway, and
            // must not reach the link.
            EXPECT_EQ(result, (ReturnValue{nox::NotAvailable, nox::NoState}));
            EXPECT_TRUE(link.requests.empty());
            continue;
        }
        EXPECT_EQ(result, answer);
        ASSERT_EQ(link.requests.size(), 1u);
        EXPECT_EQ(link.requests[0].call, c.call);
        if (c.call == Call::GmFrontEmuGetDisplay) {
            // Compares addresses: the adapter has to hand on the caller's own object, not a copy,
            // for the caller to find the display in it.
            EXPECT_EQ(link.requests[0].display, &display);
        }
    }
}

}  // namespace
