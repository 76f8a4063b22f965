#pragma once

#include <cstdint>
#include <vector>

#include "radios/Rs232DataBuffer.h"

namespace nox::test {

using Bytes = std::vector<std::uint8_t>;

/// What the buffer holds, oldest byte first.
inline Bytes contents(const Rs232DataBuffer& buffer) {
    Bytes bytes;
    for (int i = 0; i < buffer.getCount(); ++i) {
        bytes.push_back(buffer[i]);
    }
    return bytes;
}

}  // namespace nox::test
