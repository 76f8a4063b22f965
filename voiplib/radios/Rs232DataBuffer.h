#pragma once

#include <cstdint>
#include <memory>

namespace nox {

/// A ring of the radio's serial bytes, waiting to be decoded. When it is full, new
/// bytes overwrite the oldest, so it always holds the newest bytes received. Byte i
/// counts from the oldest byte held.
class Rs232DataBuffer {
public:
    /// The capacity is fixed here and must be positive.
    explicit Rs232DataBuffer(int size);
    Rs232DataBuffer(const Rs232DataBuffer&) = delete;
    Rs232DataBuffer& operator=(const Rs232DataBuffer&) = delete;
    virtual ~Rs232DataBuffer();

    int getCount() const noexcept { return count_; }
    int getBufferSize() const noexcept { return size_; }

    /// No bounds check: callers stay below getCount().
    std::uint8_t operator[](int i) const noexcept { return data_[index(i)]; }
    std::uint8_t& operator[](int i) noexcept { return data_[index(i)]; }

    /// Appends n bytes, dropping the oldest ones they overwrite. Refused (false, the
    /// buffer unchanged) unless 0 < n <= capacity.
    bool appendData(const std::uint8_t* bytes, int n);
    /// Drops the n oldest bytes. Refused (false, unchanged) unless 0 < n <= getCount().
    bool releaseData(int n);

private:
    int index(int i) const noexcept { return (start_ + i) % size_; }

    std::unique_ptr<std::uint8_t[]> data_;
    int size_;
    int start_ = 0;
    int count_ = 0;
};

}  // namespace nox
