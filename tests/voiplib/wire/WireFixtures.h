#pragma once

// Byte builders for expected wire bytes, written independently of the codec, and a
// scripted byte source that plays a peer which pauses, closes or fails.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "wire/Framing.h"

namespace nox::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes le16(std::uint16_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8)}; }

inline Bytes le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

/// `text` in a zero-filled field of `width` bytes.
inline Bytes field(std::string_view text, std::size_t width) {
    Bytes out(width, 0);
    std::copy_n(text.begin(), std::min(text.size(), width), out.begin());
    return out;
}

inline Bytes repeat(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

/// Plays a peer: each step hands out its bytes and then ends the way it says, once
/// a read wants more than the step has left. After the last step every read ends as
/// that step ended.
class ScriptedSource final : public wire::ByteSource {
public:
    struct Step {
        Bytes bytes;
        wire::ReadOutcome then = wire::ReadOutcome::TimedOut;
    };

    explicit ScriptedSource(std::initializer_list<Step> steps) : steps_(steps) {}
    /// At least one step.
    explicit ScriptedSource(const std::vector<Step>& steps) : steps_(steps.begin(), steps.end()) {}
    explicit ScriptedSource(Bytes bytes, wire::ReadOutcome then = wire::ReadOutcome::TimedOut)
        : steps_{Step{std::move(bytes), then}} {}

    wire::ReadResult readExactly(std::span<std::uint8_t> into) override {
        Step& step = steps_.front();
        const std::size_t count = std::min(into.size(), step.bytes.size() - pos_);
        std::copy_n(step.bytes.begin() + static_cast<std::ptrdiff_t>(pos_), count, into.begin());
        pos_ += count;
        consumed_ += count;
        if (count == into.size()) {
            return {wire::ReadOutcome::Complete, count};
        }
        const wire::ReadOutcome outcome = step.then;
        if (steps_.size() > 1) {
            steps_.pop_front();
            pos_ = 0;
        }
        return {outcome, count};
    }

    /// Bytes handed out so far.
    std::size_t consumed() const { return consumed_; }

private:
    std::deque<Step> steps_;
    std::size_t pos_ = 0;
    std::size_t consumed_ = 0;
};

}  // namespace nox::test
