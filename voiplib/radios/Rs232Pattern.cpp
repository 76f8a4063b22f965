/*
 * Finds masked frames by trying each offset from the oldest byte, and builds the value from the
 * bytes that the extract array marks. The two steps are separate: match only reports an offset,
 * and decode reads from the buffer's start without testing the pattern again, so the caller must
 * first release the bytes before the match.
 */
#include "radios/Rs232Pattern.h"

#include <stdexcept>
#include <string>

namespace nox {

Rs232Pattern::~Rs232Pattern() = default;

StringRs232Pattern::StringRs232Pattern(RadioProperty property, std::span<const std::uint8_t> pattern,
                                       std::span<const std::uint8_t> mask,
                                       std::span<const std::uint8_t> extract,
                                       std::span<const std::uint8_t> response, ResponseMode mode)
    : Rs232Pattern(property),
      pattern_(pattern.begin(), pattern.end()),
      mask_(mask.begin(), mask.end()),
      extract_(extract.begin(), extract.end()),
      response_(response.begin(), response.end()),
      mode_(mode) {
    if (pattern_.empty() || mask_.size() != pattern_.size() || extract_.size() != pattern_.size()) {
        throw std::invalid_argument("serial pattern, mask and extract must be of one non-zero length");
    }
}

bool StringRs232Pattern::matchesAt(const Rs232DataBuffer& buffer, int offset) const noexcept {
    for (std::size_t k = 0; k < pattern_.size(); ++k) {
        const std::uint8_t mask = mask_[k];
        // Both sides are masked, so pattern bits outside the mask have no effect.
        if ((buffer[offset + static_cast<int>(k)] & mask) != (pattern_[k] & mask)) {
            return false;
        }
    }
    return true;
}

int StringRs232Pattern::match(const Rs232DataBuffer& buffer) const {
    // The last offset where a whole frame fits: 10 bytes held and a length of 4 give 6. With too
    // few bytes it is negative, the loop is skipped and the result is -1.
    const int last = buffer.getCount() - getLength();
    for (int offset = 0; offset <= last; ++offset) {
        if (matchesAt(buffer, offset)) {
            return offset;
        }
    }
    return -1;
}

RadioPropertyValue StringRs232Pattern::decode(const Rs232DataBuffer& buffer) const {
    if (buffer.getCount() < getLength()) {
        return {};
    }
    std::string text;
    for (std::size_t k = 0; k < extract_.size(); ++k) {
        if (extract_[k] != 0) {
            text.push_back(static_cast<char>(buffer[static_cast<int>(k)]));
        }
    }
    return RadioPropertyValue(std::move(text));
}

}  // namespace nox
