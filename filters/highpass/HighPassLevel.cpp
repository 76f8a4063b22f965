#include "HighPassLevel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace nox::filters {

namespace {

// One fifth-order section, shared by every stage: zeros at DC and near 284 Hz,
// about -3 dB at 330 Hz. Ordered from w(n-5) to w(n-1), as the delay line holds them.
constexpr std::array<float, 5> kFeedback = {-0.3284f, 2.098f, -5.231f, 6.472f, -4.007f};
constexpr std::array<float, 5> kFeedForward = {-0.6013f, 3.007f, -6.013f, 6.013f, -3.007f};
constexpr float kFeedForwardNow = 0.6013f;

constexpr float kClip = 32767.0f;

std::int16_t clipToPcm(float y) {
    if (std::isnan(y)) return 0;
    // Symmetric on purpose: -32768 never comes out.
    return static_cast<std::int16_t>(std::clamp(y, -kClip, kClip));
}

}  // namespace

void HighPassSettings::setStages(int value) { stages = std::clamp(value, 0, kMaxStages); }

void HighPassSettings::setGain(float value) { gain = value >= 0.0f ? std::min(value, 1.0f) : 0.0f; }

void HighPassSettings::setLevelControl(int on) { levelControl = on > 0; }

void HighPassSettings::setMaxGain(float value) { maxGain = value >= 1.0f ? value : 1.0f; }

void HighPassSettings::setWindow(int samples) {
    blockLength = samples >= kMinWindow ? samples / HighPassLevel::kRingBlocks : kShortBlock;
}

int HighPassSettings::window() const { return blockLength * HighPassLevel::kRingBlocks; }

void HighPassSettings::setTarget(int value) { target = std::clamp(value, kMinTarget, kMaxTarget); }

bool HighPassSettings::isIdentity() const { return stages == 0 && gain == 1.0f && !levelControl && !muted; }

void HighPassLevel::closeBlock() {
    ring_[static_cast<std::size_t>(ringIndex_)] = {blockSum_ / blockCount_, blockMinimum_, blockMaximum_, true};
    ringIndex_ = (ringIndex_ + 1) % kRingBlocks;
    blockCount_ = 0;
    blockSum_ = 0.0;
    blockMinimum_ = 32767;
    blockMaximum_ = -32767;
}

double HighPassLevel::updateStatistics(std::span<const std::int16_t> samples, const HighPassSettings& settings) {
    for (std::int16_t s : samples) {
        // ">=" so that a window made shorter mid-block still closes the block.
        if (blockCount_ >= settings.blockLength && blockCount_ > 0) closeBlock();
        blockSum_ += s;
        blockMinimum_ = std::min<int>(blockMinimum_, s);
        blockMaximum_ = std::max<int>(blockMaximum_, s);
        ++blockCount_;
    }
    const double previousMean = aggregate_.mean;
    Block aggregate;
    int valid = 0;
    double meanSum = 0.0;
    for (const Block& block : ring_) {
        if (!block.valid) continue;
        ++valid;
        meanSum += block.mean;
        aggregate.minimum = std::min(aggregate.minimum, block.minimum);
        aggregate.maximum = std::max(aggregate.maximum, block.maximum);
    }
    aggregate.valid = valid > 0;
    aggregate.mean = valid > 0 ? meanSum / valid : 0.0;
    aggregate_ = aggregate;
    return previousMean;
}

float HighPassLevel::computeLevelFactor(const HighPassSettings& settings) const {
    if (!settings.levelControl) return 1.0f;
    // Until the first block has closed there is no level to go by.
    if (!aggregate_.valid) return 1.0f;
    const int range = aggregate_.maximum - aggregate_.minimum;
    // A constant input has no amplitude to scale; the limit is as far as it may go.
    if (range <= 0) return settings.maxGain;
    return std::min(static_cast<float>(settings.target) / static_cast<float>(range), settings.maxGain);
}

float HighPassLevel::applyStage(DelayLine& d, float x) {
    float fb = 0.0f;
    float ff = 0.0f;
    for (std::size_t i = 0; i < kFeedback.size(); ++i) {
        d[i] = d[i + 1];
        fb += kFeedback[i] * d[i];
        ff += kFeedForward[i] * d[i];
    }
    const float w = x - fb;
    d[5] = w;
    return kFeedForwardNow * w + ff;
}

void HighPassLevel::analyse(std::span<const std::int16_t> samples, const HighPassSettings& settings) {
    if (samples.empty()) return;
    updateStatistics(samples, settings);
    levelFactor_ = computeLevelFactor(settings);
}

void HighPassLevel::process(std::span<std::int16_t> samples, const HighPassSettings& settings) {
    if (samples.empty()) return;
    const double m0 = updateStatistics(samples, settings);
    const double slope = (aggregate_.mean - m0) / static_cast<double>(samples.size());
    levelFactor_ = computeLevelFactor(settings);
    const float scale = settings.gain * levelFactor_;
    const int multiplier = settings.muted ? 0 : 1;
    // The settings are a plain struct; never index past the delay lines.
    const int stages = std::clamp(settings.stages, 0, HighPassSettings::kMaxStages);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The DC offset comes out only while normalising, eased from the old
        // mean to the new one across the buffer.
        const double offset = settings.levelControl ? m0 + static_cast<double>(i) * slope : 0.0;
        float y = static_cast<float>(samples[i] - offset);
        if (stages > 0) {
            y = applyStage(delay_[0], y) * scale;
            for (int k = 1; k < stages; ++k) y = applyStage(delay_[static_cast<std::size_t>(k)], y);
        } else {
            y *= scale;
        }
        samples[i] = static_cast<std::int16_t>(clipToPcm(y) * multiplier);
    }
}

}  // namespace nox::filters
