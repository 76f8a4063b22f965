#include "settings/NumberText.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace orca::settings {

namespace {

int wholeOrZero(std::string_view text, int base) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, base);
    if (ec != std::errc() || stop != end) return 0;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(value);
}

}  // namespace

int decimalOrZero(std::string_view text) { return wholeOrZero(text, 10); }
int hexOrZero(std::string_view text) { return wholeOrZero(text, 16); }

}  // namespace orca::settings
