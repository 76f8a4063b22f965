#pragma once

// The three walkers over a record's fields: one writes little-endian bytes, one reads
// them, one only counts them. A record's field list (RecordLayouts.h) is written once
// and serves all three, so writing, reading and the size checks cannot disagree.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "nox/FixedText.h"

namespace nox::wire {

/// Counts the bytes that a field list covers; usable at compile time.
class SizeCounter {
public:
    constexpr void u8(const auto&) { size_ += 1; }
    constexpr void ch(const auto&) { size_ += 1; }
    constexpr void u16(const auto&) { size_ += 2; }
    constexpr void u32(const auto&) { size_ += 4; }
    constexpr void i32(const auto&) { size_ += 4; }
    constexpr void enum8(const auto&) { size_ += 1; }
    constexpr void enum32(const auto&) { size_ += 4; }
    template <class T, std::size_t N>
    constexpr void array(const std::array<T, N>&) {
        size_ += sizeof(T) * N;
    }
    template <std::size_t N>
    constexpr void text(const FixedText<N>&) {
        size_ += N;
    }

    constexpr std::size_t size() const { return size_; }

private:
    std::size_t size_ = 0;
};

/// Writes fields little-endian into a buffer. Writing past the end writes nothing
/// more and marks the writer failed.
class LeWriter {
public:
    explicit LeWriter(std::span<std::uint8_t> out) : out_(out) {}

    void u8(std::uint8_t v) { put(v, 1); }
    void ch(char v) { put(static_cast<unsigned char>(v), 1); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void i32(std::int32_t v) { put(static_cast<std::uint32_t>(v), 4); }
    template <class E>
    void enum8(E v) {
        put(static_cast<std::uint8_t>(v), 1);
    }
    template <class E>
    void enum32(E v) {
        put(static_cast<std::uint32_t>(v), 4);
    }
    template <class T, std::size_t N>
    void array(const std::array<T, N>& values) {
        static_assert(std::is_integral_v<T>);
        for (const T v : values) {
            put(static_cast<std::make_unsigned_t<T>>(v), sizeof(T));
        }
    }
    template <std::size_t N>
    void text(const FixedText<N>& field) {
        array(field.bytes);
    }

    std::size_t position() const { return pos_; }
    bool failed() const { return failed_; }

private:
    void put(std::uint64_t value, std::size_t width) {
        if (failed_ || out_.size() - pos_ < width) {
            failed_ = true;
            return;
        }
        for (std::size_t i = 0; i < width; ++i) {
            out_[pos_++] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }

    std::span<std::uint8_t> out_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

/// Reads fields little-endian from a buffer. Reading past the end yields zeros and
/// marks the reader failed.
class LeReader {
public:
    explicit LeReader(std::span<const std::uint8_t> in) : in_(in) {}

    void u8(std::uint8_t& v) { v = static_cast<std::uint8_t>(take(1)); }
    void ch(char& v) { v = static_cast<char>(static_cast<unsigned char>(take(1))); }
    void u16(std::uint16_t& v) { v = static_cast<std::uint16_t>(take(2)); }
    void u32(std::uint32_t& v) { v = static_cast<std::uint32_t>(take(4)); }
    void i32(std::int32_t& v) { v = static_cast<std::int32_t>(static_cast<std::uint32_t>(take(4))); }
    template <class E>
    void enum8(E& v) {
        v = static_cast<E>(static_cast<std::uint8_t>(take(1)));
    }
    template <class E>
    void enum32(E& v) {
        v = static_cast<E>(static_cast<std::int32_t>(static_cast<std::uint32_t>(take(4))));
    }
    template <class T, std::size_t N>
    void array(std::array<T, N>& values) {
        static_assert(std::is_integral_v<T>);
        for (T& v : values) {
            v = static_cast<T>(static_cast<std::make_unsigned_t<T>>(take(sizeof(T))));
        }
    }
    template <std::size_t N>
    void text(FixedText<N>& field) {
        array(field.bytes);
    }

    std::size_t position() const { return pos_; }
    bool failed() const { return failed_; }

private:
    std::uint64_t take(std::size_t width) {
        if (failed_ || in_.size() - pos_ < width) {
            failed_ = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value |= std::uint64_t{in_[pos_++]} << (8 * i);
        }
        return value;
    }

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace nox::wire
