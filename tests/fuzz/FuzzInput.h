#pragma once

// How the fuzz targets read their input, and how the seed maker writes it: numbers are
// little-endian and taken from the front, so that a seed reads the way it was written.
// An input that runs out reads as zeros and empty byte strings.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace nox::fuzz {

using Bytes = std::vector<std::uint8_t>;

class FuzzInput {
public:
    explicit FuzzInput(std::span<const std::uint8_t> data) : data_(data) {}

    bool empty() const { return pos_ >= data_.size(); }

    std::uint8_t u8() { return empty() ? 0 : data_[pos_++]; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(u16() | (std::uint32_t{u16()} << 16)); }
    bool flag() { return (u8() & 1) != 0; }

    /// Up to `count` bytes, fewer where the input ends.
    std::span<const std::uint8_t> bytes(std::size_t count) {
        const std::size_t taken = std::min(count, data_.size() - std::min(pos_, data_.size()));
        const auto out = data_.subspan(std::min(pos_, data_.size()), taken);
        pos_ += taken;
        return out;
    }
    /// A 16-bit length, then up to that many bytes.
    std::span<const std::uint8_t> chunk() { return bytes(u16()); }
    /// Whatever is left.
    std::span<const std::uint8_t> rest() { return bytes(data_.size()); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

/// A property of the code under test: when it does not hold, the input is a finding.
/// (clang 14 has no std::source_location; both compilers know these built-ins.)
inline void require(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (condition) return;
    std::fprintf(stderr, "requirement failed at %s:%d\n", file, line);
    std::abort();
}

/// Reads every byte, so that AddressSanitizer sees one that is not there to read.
inline void touch(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0;
    for (const std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
    asm volatile("" : : "r"(sum) : "memory");
}

/// Writes what FuzzInput reads.
class SeedWriter {
public:
    SeedWriter& u8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    SeedWriter& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
    SeedWriter& u32(std::uint32_t v) {
        return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
    }
    SeedWriter& bytes(std::span<const std::uint8_t> b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    SeedWriter& chunk(std::span<const std::uint8_t> b) { return u16(static_cast<std::uint16_t>(b.size())).bytes(b); }

    const Bytes& get() const { return bytes_; }

private:
    Bytes bytes_;
};

}  // namespace nox::fuzz
