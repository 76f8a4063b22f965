#include "nox/Cp1250.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace nox {

namespace {

constexpr char Replacement = '?';

// The code points of bytes 0x80 to 0xFF; 0 marks the bytes the code page leaves
// undefined. Bytes below 0x80 are ASCII.
constexpr std::array<char16_t, 128> UpperHalf = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

constexpr std::size_t DefinedCount =
    static_cast<std::size_t>(std::count_if(UpperHalf.begin(), UpperHalf.end(), [](char16_t c) { return c != 0; }));

struct Mapping {
    char16_t codePoint;
    unsigned char byte;
};

// The upper half by code point, for the way back.
constexpr std::array<Mapping, DefinedCount> ByCodePoint = [] {
    std::array<Mapping, DefinedCount> table{};
    std::size_t next = 0;
    for (std::size_t i = 0; i < UpperHalf.size(); ++i) {
        if (UpperHalf[i] != 0) {
            table[next++] = {UpperHalf[i], static_cast<unsigned char>(0x80 + i)};
        }
    }
    std::sort(table.begin(), table.end(), [](Mapping a, Mapping b) { return a.codePoint < b.codePoint; });
    return table;
}();

static_assert(DefinedCount == 123, "the code page leaves 0x81, 0x83, 0x88, 0x90 and 0x98 undefined");

char toCp1250(char32_t codePoint) {
    if (codePoint < 0x80) {
        return static_cast<char>(codePoint);
    }
    const auto found = std::lower_bound(ByCodePoint.begin(), ByCodePoint.end(), codePoint,
                                        [](Mapping m, char32_t cp) { return m.codePoint < cp; });
    if (found == ByCodePoint.end() || found->codePoint != codePoint) {
        return Replacement;
    }
    return static_cast<char>(found->byte);
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

struct Decoded {
    char32_t codePoint;  // meaningful only when valid
    std::size_t length;  // bytes consumed: the sequence, or its longest malformed start
    bool valid;
};

// One UTF-8 sequence at the start of `in` (not empty). A malformed sequence consumes
// its longest prefix that could still have begun a valid one, and at least one byte.
Decoded decodeUtf8(std::string_view in) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80;  // range of the second byte, narrowed against overlong
    unsigned char high = 0xBF; // forms, surrogates and code points above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= in.size() || byte(i) < low || byte(i) > high) {
            return {0, i, false};
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {cp, length, true};
}

}  // namespace

std::string utf8ToCp1250(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const Decoded next = decodeUtf8(utf8);
        out += next.valid ? toCp1250(next.codePoint) : Replacement;
        utf8.remove_prefix(next.length);
    }
    return out;
}

std::string cp1250ToUtf8(std::string_view cp1250) {
    std::string out;
    out.reserve(cp1250.size() * 2);
    for (const char c : cp1250) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else if (const char16_t cp = UpperHalf[byte - 0x80]; cp != 0) {
            appendUtf8(out, cp);
        } else {
            out += Replacement;
        }
    }
    return out;
}

}  // namespace nox
