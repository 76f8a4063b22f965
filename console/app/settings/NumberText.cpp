/*
 * Reads text as an int only when the number fills it entirely, so "12 ", "+5", "0x1F" and empty
 * text are refused rather than read in part.
 */
#include "settings/NumberText.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace orca::settings {

namespace {

std::optional<int> whole(std::string_view text, int base) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, base);
    if (ec != std::errc() || stop != end) return std::nullopt;
    // Hexadecimal "FFFFFFFF" is 4294967295, which fits 64 bits but not int; it is refused instead
    // of wrapping to -1.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

std::optional<int> decimalValue(std::string_view text) { return whole(text, 10); }
int decimalOrZero(std::string_view text) { return whole(text, 10).value_or(0); }
int hexOrZero(std::string_view text) { return whole(text, 16).value_or(0); }

}  // namespace orca::settings
