#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "nox/RadioProperty.h"
#include "nox/RadioPropertyValue.h"
#include "radios/Rs232DataBuffer.h"

namespace nox {

/// One kind of frame of a radio's serial traffic, and the property it sets.
class Rs232Pattern {
public:
    /// A bit set; every pattern of the model tables has Decode.
    enum ResponseMode : std::uint32_t {
        Decode = 1,  ///< matches are decoded into the pattern's property
    };

    explicit Rs232Pattern(RadioProperty property) : property_(property) {}
    Rs232Pattern(const Rs232Pattern&) = delete;
    Rs232Pattern& operator=(const Rs232Pattern&) = delete;
    virtual ~Rs232Pattern();

    RadioProperty getProperty() const noexcept { return property_; }

    /// The offset from the oldest byte of the first window that holds the frame, or -1.
    virtual int match(const Rs232DataBuffer& buffer) const = 0;
    /// The frame at the very start of the buffer as a value; `Invalid` when the buffer
    /// is too short for it.
    virtual RadioPropertyValue decode(const Rs232DataBuffer& buffer) const = 0;
    /// Bytes a model table carries as the radio's answer to the frame; never sent.
    virtual const std::uint8_t* getResponseData() const = 0;
    virtual int getResponseSize() const = 0;
    virtual ResponseMode getResponseMode() const = 0;

private:
    RadioProperty property_;
};

/// A frame of fixed length given as expected bytes under a mask: a window matches
/// when every byte equals the expected one in the bits its mask byte sets (mask 0
/// leaves the position free). The bytes at positions whose extract byte is not 0
/// make up the decoded string, in order.
class StringRs232Pattern final : public Rs232Pattern {
public:
    /// The pattern, mask and extract arrays must be of one non-zero length; all four
    /// arrays are copied.
    StringRs232Pattern(RadioProperty property, std::span<const std::uint8_t> pattern,
                       std::span<const std::uint8_t> mask, std::span<const std::uint8_t> extract,
                       std::span<const std::uint8_t> response, ResponseMode mode = Decode);

    int match(const Rs232DataBuffer& buffer) const override;
    RadioPropertyValue decode(const Rs232DataBuffer& buffer) const override;
    const std::uint8_t* getResponseData() const override { return response_.data(); }
    int getResponseSize() const override { return static_cast<int>(response_.size()); }
    ResponseMode getResponseMode() const override { return mode_; }

    int getLength() const noexcept { return static_cast<int>(pattern_.size()); }

private:
    bool matchesAt(const Rs232DataBuffer& buffer, int offset) const noexcept;

    std::vector<std::uint8_t> pattern_;
    std::vector<std::uint8_t> mask_;
    std::vector<std::uint8_t> extract_;
    std::vector<std::uint8_t> response_;
    ResponseMode mode_;
};

}  // namespace nox
