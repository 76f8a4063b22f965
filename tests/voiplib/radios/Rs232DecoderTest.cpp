#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "BufferContents.h"
#include "radios/Rs232Decoder.h"

namespace {

using nox::RadioProperties;
using nox::RadioProperty;
using nox::RadioPropertyValue;
using nox::test::Bytes;
using nox::test::contents;

constexpr std::uint8_t Stx = 0x02;
constexpr std::uint8_t Etx = 0x03;
constexpr std::uint8_t Any = 0x00;

struct PatternRow {
    RadioProperty property;
    Bytes pattern;
    Bytes mask;
    Bytes extract;
    nox::Rs232Pattern::ResponseMode mode = nox::Rs232Pattern::Decode;
};

// A made-up radio whose frames look like the real ones: a fixed head, free text,
// a fixed tail; one pair of patterns shares a head, another shares a property.
const std::vector<PatternRow> TestTable = {
    // STX 'D' t t t ETX: a display row.
    {RadioProperty::DisplayRow1, {Stx, 'D', Any, Any, Any, Etx}, {0xFF, 0xFF, 0, 0, 0, 0xFF}, {0, 0, 1, 1, 1, 0}},
    // STX 'S' s ETX: a status byte.
    {RadioProperty::StatusFrame, {Stx, 'S', Any, Etx}, {0xFF, 0xFF, 0, 0xFF}, {0, 0, 1, 0}},
    // STX 'D' 'L' t t ETX: the same head as the display row, listed later, so it wins.
    {RadioProperty::DisplayRow2, {Stx, 'D', 'L', Any, Any, Etx}, {0xFF, 0xFF, 0xFF, 0, 0, 0xFF}, {0, 0, 1, 1, 1, 0}},
    // STX 'd' t ETX: a short display row, the same property as the first.
    {RadioProperty::DisplayRow1, {Stx, 'd', Any, Etx}, {0xFF, 0xFF, 0, 0xFF}, {0, 0, 1, 0}},
    // STX 'I' i 0x3?: only the high nibble of the last byte counts.
    {RadioProperty::IconFrame, {Stx, 'I', Any, 0x30}, {0xFF, 0xFF, 0, 0xF0}, {0, 1, 1, 1}},
    // STX 'Q' ETX: a frame the radio sends that carries nothing to show.
    {RadioProperty::DisplayControl, {Stx, 'Q', Etx}, {0xFF, 0xFF, 0xFF}, {1, 1, 1}, nox::Rs232Pattern::ResponseMode{0}},
};

std::unique_ptr<nox::Rs232Decoder> makeDecoder() {
    nox::Rs232Decoder::Patterns patterns;
    for (const PatternRow& row : TestTable) {
        patterns.push_back(std::make_unique<nox::StringRs232Pattern>(row.property, row.pattern, row.mask, row.extract,
                                                                     Bytes{0x50}, row.mode));
    }
    return std::make_unique<nox::Rs232Decoder>(std::move(patterns));
}

Bytes display(const char (&text)[4]) {
    return {Stx, 'D', std::uint8_t(text[0]), std::uint8_t(text[1]), std::uint8_t(text[2]), Etx};
}
Bytes status(std::uint8_t s) { return {Stx, 'S', s, Etx}; }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes head(const Bytes& bytes, std::size_t n) { return {bytes.begin(), bytes.begin() + static_cast<long>(n)}; }
Bytes tail(const Bytes& bytes, std::size_t n) { return {bytes.begin() + static_cast<long>(n), bytes.end()}; }

RadioProperties decoded(std::initializer_list<std::pair<RadioProperty, RadioPropertyValue>> entries) {
    RadioProperties set;
    for (const auto& [key, value] : entries) {
        set.setValue(key, value);
    }
    if (!set.empty()) {
        set.setValue(RadioProperty::DisplayUpdated, true);
    }
    return set;
}

std::string describe(const RadioProperties& set) {
    std::string text = "{";
    for (int key = 0; key <= 16; ++key) {
        const RadioPropertyValue value = set.getValue(static_cast<RadioProperty>(key));
        if (!set.isValueSet(static_cast<RadioProperty>(key))) {
            continue;
        }
        // Appended piece by piece: GCC 12 at -O3 takes a literal put before a string
        // for an overlapping copy (a false -Wrestrict).
        text += ' ';
        text += std::to_string(key);
        text += ':';
        if (value.isString()) {
            text += '"';
            text += value.getString();
            text += '"';
        } else {
            text += "true";
        }
    }
    return text + " }";
}

struct Notice {
    Bytes bytes;
    RadioProperties expected;  // what the pass after this notice decodes
};

struct StreamCase {
    const char* name;
    int capacity;
    std::vector<Notice> notices;
    Bytes left;  // what the buffer holds after the last pass
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

const Bytes Garbage = {0x55, 'D', Etx, 0xFF, 'S'};

class Rs232DecoderStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(Rs232DecoderStreams, DecodeEveryFrameAndKeepTheNewest) {
    const auto decoder = makeDecoder();
    nox::Rs232DataBuffer buffer(GetParam().capacity);
    for (std::size_t i = 0; i < GetParam().notices.size(); ++i) {
        const Notice& notice = GetParam().notices[i];
        buffer.appendData(notice.bytes.data(), static_cast<int>(notice.bytes.size()));
        const RadioProperties result = decoder->decode(buffer);
        EXPECT_EQ(result, notice.expected)
            << "notice " << i << ": got " << describe(result) << ", expected " << describe(notice.expected);
    }
    EXPECT_EQ(contents(buffer), GetParam().left);

    // Nothing is left for a later pass to find.
    const Bytes before = contents(buffer);
    EXPECT_TRUE(decoder->decode(buffer).empty());
    EXPECT_EQ(contents(buffer), before);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Rs232DecoderStreams,
    testing::Values(
        // The frame's first byte is consumed; its tail cannot match at its own start.
        StreamCase{"OneFrame", 64, {{display("abc"), decoded({{RadioProperty::DisplayRow1, "abc"}})}},
                   tail(display("abc"), 1)},
        StreamCase{"FrameSplitAcrossNotices", 64,
                   {{head(display("abc"), 3), {}},
                    {tail(display("abc"), 3), decoded({{RadioProperty::DisplayRow1, "abc"}})}},
                   tail(display("abc"), 1)},
        StreamCase{"FrameSplitAcrossThreeNotices", 64,
                   {{head(status(7), 1), {}},
                    {Bytes{'S', 7}, {}},
                    {Bytes{Etx}, decoded({{RadioProperty::StatusFrame, "\x07"}})}},
                   tail(status(7), 1)},
        StreamCase{"RepeatedFrameNewestWins", 64,
                   {{join({display("old"), display("new")}), decoded({{RadioProperty::DisplayRow1, "new"}})}},
                   tail(display("new"), 1)},
        // Two display frames and a status frame in one notice: the older text must
        // not be the one that stays.
        StreamCase{"TwoDisplaysAndAStatus", 64,
                   {{join({display("old"), display("new"), status(0xFF)}),
                     decoded({{RadioProperty::DisplayRow1, "new"}, {RadioProperty::StatusFrame, "\xFF"}})}},
                   tail(status(0xFF), 1)},
        StreamCase{"NewerFrameCompletedByTheNextNotice", 64,
                   {{join({display("old"), head(display("new"), 4)}), decoded({{RadioProperty::DisplayRow1, "old"}})},
                    {join({tail(display("new"), 4), status(1)}),
                     decoded({{RadioProperty::DisplayRow1, "new"}, {RadioProperty::StatusFrame, "\x01"}})}},
                   tail(status(1), 1)},
        StreamCase{"DifferentFramesInOnePass", 64,
                   {{join({status(5), display("abc")}),
                     decoded({{RadioProperty::StatusFrame, "\x05"}, {RadioProperty::DisplayRow1, "abc"}})}},
                   tail(display("abc"), 1)},
        StreamCase{"LaterFrameOfTheSamePropertyWins", 64,
                   {{join({display("abc"), Bytes{Stx, 'd', 'z', Etx}}), decoded({{RadioProperty::DisplayRow1, "z"}})}},
                   {'d', 'z', Etx}},
        StreamCase{"LaterPatternWinsAtTheSameOffset", 64,
                   {{Bytes{Stx, 'D', 'L', 'x', 'y', Etx}, decoded({{RadioProperty::DisplayRow2, "Lxy"}})}},
                   {'D', 'L', 'x', 'y', Etx}},
        StreamCase{"GarbageBeforeAFrameIsReleased", 64,
                   {{join({Garbage, display("abc")}), decoded({{RadioProperty::DisplayRow1, "abc"}})}},
                   tail(display("abc"), 1)},
        StreamCase{"GarbageAloneWaits", 64, {{Garbage, {}}}, Garbage},
        StreamCase{"GarbageAndAPartialFrameWait", 64,
                   {{join({Garbage, head(display("abc"), 4)}), {}}}, join({Garbage, head(display("abc"), 4)})},
        // A frame cut short on the line still opens a window that matches; the frame
        // that starts inside that window is found as well, and is the newer one.
        StreamCase{"FrameInsideAFalseMatchIsFound", 64,
                   {{join({Bytes{Stx, 'D'}, status(9)}),
                     decoded({{RadioProperty::DisplayRow1, std::string{'\x02'} + "S\x09"},
                              {RadioProperty::StatusFrame, "\x09"}})}},
                   tail(status(9), 1)},
        StreamCase{"MaskedBitsAreFree", 64,
                   {{Bytes{Stx, 'I', 'k', 0x3F}, decoded({{RadioProperty::IconFrame, "Ik\x3F"}})}},
                   {'I', 'k', 0x3F}},
        StreamCase{"MaskedBitsMustMatch", 64, {{Bytes{Stx, 'I', 'k', 0x40}, {}}}, {Stx, 'I', 'k', 0x40}},
        StreamCase{"FrameWithoutDecodeIsConsumedSilently", 64, {{Bytes{Stx, 'Q', Etx}, {}}}, {'Q', Etx}},
        // Twelve old bytes and a frame overflow a ring of 16: the two oldest go and
        // the frame wraps around the end of the array.
        StreamCase{"FullRingWithAFrameAcrossTheEnd", 16,
                   {{Bytes(12, 0x55), {}}, {display("abc"), decoded({{RadioProperty::DisplayRow1, "abc"}})}},
                   tail(display("abc"), 1)},
        StreamCase{"FullRingOverwritesTheStartOfAFrame", 8,
                   {{head(display("abc"), 5), {}}, {Bytes{Etx, 0x55, 0x55, 0x55}, {}}},
                   {'D', 'a', 'b', 'c', Etx, 0x55, 0x55, 0x55}},
        StreamCase{"FullRingOfFramesKeepsTheNewest", 12,
                   {{Bytes(10, 0x55), {}},
                    {join({display("one"), display("two")}), decoded({{RadioProperty::DisplayRow1, "two"}})}},
                   tail(display("two"), 1)}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(StringRs232Pattern, MatchFindsTheFirstWindowAndDecodeReadsTheStart) {
    const PatternRow& row = TestTable[0];
    const nox::StringRs232Pattern pattern(row.property, row.pattern, row.mask, row.extract, Bytes{0x50});
    nox::Rs232DataBuffer buffer(32);
    const Bytes bytes = join({Bytes{0x11, 0x22}, display("abc"), display("def")});
    buffer.appendData(bytes.data(), static_cast<int>(bytes.size()));

    EXPECT_EQ(pattern.match(buffer), 2);
    // The bytes before a match are released before it is decoded.
    EXPECT_EQ(pattern.decode(buffer), RadioPropertyValue(std::string{'\x02'} + "Da"))
        << "decode reads the first bytes held";
    buffer.releaseData(2);
    EXPECT_EQ(pattern.decode(buffer), RadioPropertyValue("abc"));
    EXPECT_EQ(pattern.getProperty(), RadioProperty::DisplayRow1);
    ASSERT_EQ(pattern.getResponseSize(), 1);
    EXPECT_EQ(pattern.getResponseData()[0], 0x50);
    EXPECT_EQ(pattern.getResponseMode(), nox::Rs232Pattern::Decode);
}

TEST(StringRs232Pattern, ShortBufferNeitherMatchesNorDecodes) {
    const PatternRow& row = TestTable[0];
    const nox::StringRs232Pattern pattern(row.property, row.pattern, row.mask, row.extract, {});
    nox::Rs232DataBuffer buffer(32);
    const Bytes bytes = head(display("abc"), 5);
    buffer.appendData(bytes.data(), 5);
    EXPECT_EQ(pattern.match(buffer), -1);
    EXPECT_FALSE(pattern.decode(buffer).isValid());
    EXPECT_EQ(pattern.getResponseSize(), 0);
}

TEST(StringRs232Pattern, RefusesArraysOfDifferentLengths) {
    const Bytes three{1, 2, 3};
    const Bytes two{1, 2};
    EXPECT_THROW(nox::StringRs232Pattern(RadioProperty::StatusFrame, three, two, three, {}), std::invalid_argument);
    EXPECT_THROW(nox::StringRs232Pattern(RadioProperty::StatusFrame, three, three, two, {}), std::invalid_argument);
    EXPECT_THROW(nox::StringRs232Pattern(RadioProperty::StatusFrame, {}, {}, {}, {}), std::invalid_argument);
}

}  // namespace
