/*
 * Builds a 256-entry table from the header's decode() at compile time, then expands whole buffers
 * by looking up each byte.
 */
#include "AlawExpander.h"

#include <algorithm>
#include <array>

#include "Pcm16.h"

namespace nox::alaw {

namespace {

constexpr std::array<std::int16_t, 256> makeTable() {
    std::array<std::int16_t, 256> table{};
    for (int code = 0; code < 256; ++code) table[code] = AlawExpander::decode(static_cast<std::uint8_t>(code));
    return table;
}

constexpr std::array<std::int16_t, 256> kTable = makeTable();

}  // namespace

std::size_t AlawExpander::expand(std::span<const std::uint8_t> codes, std::span<std::uint8_t> pcm) {
    // An odd last byte of `pcm` stays unused: 3 codes into 5 bytes expand 2 and return 4.
    const std::size_t count = std::min(codes.size(), pcm.size() / 2);
    for (std::size_t i = 0; i < count; ++i) media::writeS16LE(pcm.data() + 2 * i, kTable[codes[i]]);
    return count * 2;
}

}  // namespace nox::alaw
