#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "nox/RadioProperty.h"
#include "radios/Rs232Decoder.h"
#include "radios/Rs232Pattern.h"

namespace nox::patterns {

using Bytes = std::vector<std::uint8_t>;

/// A byte whose value does not count: its mask is 0.
inline constexpr std::uint8_t Free = 0x00;

/// Extract flags for a frame of `length` bytes that take positions `first` to `last`.
inline Bytes extractRange(std::size_t length, std::size_t first, std::size_t last) {
    Bytes extract(length, 0);
    for (std::size_t k = first; k <= last && k < length; ++k) {
        extract[k] = 1;
    }
    return extract;
}

/// Extract flags for a frame of `length` bytes that take the given positions.
inline Bytes extractAt(std::size_t length, std::initializer_list<std::size_t> positions) {
    Bytes extract(length, 0);
    for (const std::size_t k : positions) {
        extract.at(k) = 1;
    }
    return extract;
}

/// `count` copies of a byte, to spell out a frame's free run.
inline Bytes repeat(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

/// The concatenation of byte runs.
inline Bytes join(std::initializer_list<Bytes> runs) {
    Bytes out;
    for (const Bytes& run : runs) {
        out.insert(out.end(), run.begin(), run.end());
    }
    return out;
}

/// Appends a decoding pattern to a model table.
inline void add(Rs232Decoder::Patterns& table, RadioProperty property, const Bytes& pattern, const Bytes& mask,
                const Bytes& extract, std::span<const std::uint8_t> response) {
    table.push_back(std::make_unique<StringRs232Pattern>(property, pattern, mask, extract, response,
                                                         Rs232Pattern::Decode));
}

}  // namespace nox::patterns
