#pragma once

#include <memory>
#include <vector>

#include "nox/RadioProperties.h"
#include "radios/Rs232DataBuffer.h"
#include "radios/Rs232Pattern.h"

namespace nox {

/// Turns a radio's serial bytes into properties by its table of frame patterns.
/// Table order matters: of two patterns that match at the same offset, the later
/// one is taken.
class Rs232Decoder {
public:
    using Patterns = std::vector<std::unique_ptr<const Rs232Pattern>>;

    explicit Rs232Decoder(Patterns patterns);
    Rs232Decoder(const Rs232Decoder&) = delete;
    Rs232Decoder& operator=(const Rs232Decoder&) = delete;
    virtual ~Rs232Decoder();

    /// Decodes every frame the buffer holds, oldest first, so that of several frames
    /// of one property the newest wins; each decoded frame also sets DisplayUpdated.
    /// Consumes the bytes up to and including the first byte of each frame taken;
    /// bytes with no frame in them stay for later.
    virtual RadioProperties decode(Rs232DataBuffer& buffer) const;

    const Patterns& getPatterns() const noexcept { return patterns_; }

private:
    Patterns patterns_;
};

}  // namespace nox
