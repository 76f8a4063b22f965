/*
 * Checks the conversion between UTF-8 and code page 1250 in both directions. A table of texts must
 * convert exactly each way, a sweep covers all 256 single bytes, and a last table holds input that
 * has no counterpart or is malformed, which must give question marks.
 */
#include <gtest/gtest.h>

#include <string>

#include "nox/Cp1250.h"

namespace {

struct Pair {
    const char* what;
    std::string utf8;
    // A hex escape swallows every hex digit after it, so literals are split before letters such as
    // b: "\xFA" "bi" keeps the b as text.
    std::string cp1250;
};

// Texts that exist in both encodings, so each way gives back the other.
const Pair BothWays[] = {
    {"ASCII with controls", "Orca link\t1.2\r\n", "Orca link\t1.2\r\n"},
    {"Polish", "Zażółć gęślą jaźń", "Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1"},
    {"Polish capitals", "ĄĆĘŁŃÓŚŹŻ", "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"},
    {"Czech and Slovak", "Příliš žluťoučký kůň ľúbi ďatle", "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 "
                                                            "\xBE\xFA" "bi \xEF" "atle"},
    {"Hungarian and Romanian", "őűŐŰăşţ", "\xF5\xFB\xD5\xDB\xE3\xBA\xFE"},
    {"punctuation of the upper half", "€‚„…†‡‰‹‘’“”•–—™›", "\x80\x82\x84\x85\x86\x87\x89\x8B\x91\x92\x93\x94"
                                                         "\x95\x96\x97\x99\x9B"},
    {"no-break space, signs and accents", "\u00A0ˇ˘¤¦§¨©«¬\u00AD®°±˛´µ¶·¸»˝˙",
     "\xA0\xA1\xA2\xA4\xA6\xA7\xA8\xA9\xAB\xAC\xAD\xAE\xB0\xB1\xB2\xB4\xB5\xB6\xB7\xB8\xBB\xBD\xFF"},
    {"zero byte inside", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"empty", "", ""},
};

TEST(Cp1250, ConvertsEachWayForCharactersOfTheCodePage) {
    for (const Pair& p : BothWays) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(nox::utf8ToCp1250(p.utf8), p.cp1250);
        EXPECT_EQ(nox::cp1250ToUtf8(p.cp1250), p.utf8);
    }
}

TEST(Cp1250, EveryDefinedByteComesBackFromUtf8AndTheUndefinedOnesBecomeQuestionMarks) {
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        const std::string byte(1, static_cast<char>(value));
        const bool undefined = value == 0x81 || value == 0x83 || value == 0x88 || value == 0x90 || value == 0x98;
        const std::string utf8 = nox::cp1250ToUtf8(byte);
        if (undefined) {
            // The original byte is lost here, so no way back is checked.
            EXPECT_EQ(utf8, "?");
        } else {
            EXPECT_EQ(nox::utf8ToCp1250(utf8), byte);
        }
    }
}

// Converted one way only, since a question mark cannot be turned back. A valid character outside
// the page gives one mark however many bytes it has: the four-byte emoji gives one. In malformed
// input, a sequence cut short after a valid start gives one mark (E2 82), while bytes that can
// never form a valid sequence give one each (E0 80 80 gives three). The ASCII byte that breaks a
// sequence is kept, as in "?(".
TEST(Cp1250, CharactersOutsideTheCodePageAndMalformedUtf8BecomeQuestionMarks) {
    const Pair cases[] = {
        {"Latin outside the page", "àñøå", "????"},
        {"Cyrillic and CJK", "Жук 日本", "??? ??"},
        {"outside the basic plane", "a\U0001F600b", "a?b"},
        {"C1 control", "\u0081", "?"},
        {"lone continuation byte", "a\x80z", "a?z"},
        {"lead byte at the end", "a\xC5", "a?"},
        {"lead byte before ASCII", "\xC5(", "?("},
        {"cut three-byte sequence", "\xE2\x82z", "?z"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"overlong three-byte zero", "\xE0\x80\x80", "???"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"invalid lead bytes", "\xF5\xFF", "??"},
    };
    for (const Pair& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nox::utf8ToCp1250(c.utf8), c.cp1250);
    }
}

}  // namespace
