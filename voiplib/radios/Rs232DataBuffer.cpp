/*
 * Tracks the ring by the index of its oldest byte and a count, so a release moves only these
 * numbers and an append copies just the new bytes, in at most two pieces.
 */
#include "radios/Rs232DataBuffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace nox {

Rs232DataBuffer::Rs232DataBuffer(int size) : size_(size) {
    if (size <= 0) {
        throw std::invalid_argument("serial buffer capacity must be positive");
    }
    data_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
}

Rs232DataBuffer::~Rs232DataBuffer() = default;

bool Rs232DataBuffer::appendData(const std::uint8_t* bytes, int n) {
    if (bytes == nullptr || n <= 0 || n > size_) {
        return false;
    }
    // Worked out before start_ moves, because the new bytes follow the old contents. With size 8,
    // start 4 and count 3, three bytes go to slots 7, 0 and 1.
    const int write = (start_ + count_) % size_;
    const int room = size_ - count_;
    if (n > room) {
        start_ = (start_ + (n - room)) % size_;
    }
    const int first = std::min(n, size_ - write);
    std::memcpy(&data_[write], bytes, static_cast<std::size_t>(first));
    std::memcpy(&data_[0], bytes + first, static_cast<std::size_t>(n - first));
    count_ = std::min(count_ + n, size_);
    return true;
}

bool Rs232DataBuffer::releaseData(int n) {
    if (n < 1 || n > count_) {
        return false;
    }
    start_ = (start_ + n) % size_;
    count_ -= n;
    return true;
}

}  // namespace nox
