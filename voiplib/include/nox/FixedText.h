#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace nox {

/// A text field of N bytes in code page 1250, as records carry it. A shorter text
/// ends with a zero byte; a text that fills the whole field has no terminator, so the
/// field is only ever read within its bound.
template <std::size_t N>
struct FixedText {
    static_assert(N > 1);

    std::array<char, N> bytes{};

    /// A field holding `text` as assign() stores it.
    static constexpr FixedText of(std::string_view text) noexcept {
        FixedText field;
        field.assign(text);
        return field;
    }

    /// Stores at most N - 1 bytes of `text` and zero-fills the rest, so a text we
    /// send always ends inside its field.
    constexpr void assign(std::string_view text) noexcept {
        bytes.fill('\0');
        std::copy_n(text.begin(), std::min(text.size(), N - 1), bytes.begin());
    }

    /// The text up to the first zero byte, or all N bytes when there is none.
    std::string str() const {
        const auto end = std::find(bytes.begin(), bytes.end(), '\0');
        return std::string(bytes.begin(), end);
    }

    bool operator==(const FixedText&) const = default;
};

}  // namespace nox
