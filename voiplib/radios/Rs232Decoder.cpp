#include "radios/Rs232Decoder.h"

#include <cstddef>
#include <utility>

namespace nox {

Rs232Decoder::Rs232Decoder(Patterns patterns) : patterns_(std::move(patterns)) {}

Rs232Decoder::~Rs232Decoder() = default;

RadioProperties Rs232Decoder::decode(Rs232DataBuffer& buffer) const {
    RadioProperties result;

    // Each pattern's first match, kept up to date as bytes are released: a window
    // that did not match before a release does not match after it, so only the
    // patterns whose match was consumed need another search.
    std::vector<int> offsets;
    offsets.reserve(patterns_.size());
    for (const auto& pattern : patterns_) {
        offsets.push_back(pattern->match(buffer));
    }

    for (;;) {
        std::size_t chosen = patterns_.size();
        for (std::size_t i = 0; i < patterns_.size(); ++i) {
            if (offsets[i] >= 0 && (chosen == patterns_.size() || offsets[i] <= offsets[chosen])) {
                chosen = i;
            }
        }
        if (chosen == patterns_.size()) {
            return result;
        }

        const int offset = offsets[chosen];
        if (offset > 0) {
            buffer.releaseData(offset);
        }
        const Rs232Pattern& pattern = *patterns_[chosen];
        if ((pattern.getResponseMode() & Rs232Pattern::Decode) != 0) {
            RadioPropertyValue value = pattern.decode(buffer);
            if (value.isValid()) {
                result.setValue(pattern.getProperty(), value);
                result.setValue(RadioProperty::DisplayUpdated, true);
            }
        }
        // Only the frame's first byte goes: a frame that starts inside the rest of
        // it (after bytes lost on the line) is still found.
        buffer.releaseData(1);

        const int consumed = offset + 1;
        for (std::size_t i = 0; i < patterns_.size(); ++i) {
            if (offsets[i] >= consumed) {
                offsets[i] -= consumed;
            } else if (offsets[i] >= 0) {
                offsets[i] = patterns_[i]->match(buffer);
            }
        }
    }
}

}  // namespace nox
