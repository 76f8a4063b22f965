#pragma once

// The receive and transmit level chain at 8000 Hz: cascaded high-pass stages
// that take out what lies below the speech band (CTCSS tones among it), level
// normalisation over a running window, output gain, clipping and mute.

#include <array>
#include <cstdint>
#include <span>

namespace nox::filters {

/// The settings of the chain, clamped as they are set.
struct HighPassSettings {
    static constexpr int kMaxStages = 3;
    static constexpr int kMinTarget = 1000;
    static constexpr int kMaxTarget = 65000;
    static constexpr int kMinWindow = 1000;
    static constexpr int kShortBlock = 40;

    int stages = 2;
    float gain = 1.0f;
    bool levelControl = false;
    float maxGain = 1.0f;
    int target = 50000;
    bool muted = false;
    int blockLength = 160;  ///< samples per block of the level statistics

    /// 0 or less gives no stage, more than three gives three.
    void setStages(int value);
    /// Clamped to [0, 1]; NaN gives 0.
    void setGain(float value);
    /// On for a value above 0.
    void setLevelControl(int on);
    /// At least 1.0 (also for NaN).
    void setMaxGain(float value);
    void setMute(int mute) { muted = mute != 0; }
    /// A window of samples spread over the ring's blocks; below 1000 samples
    /// the blocks are 40 samples long.
    void setWindow(int samples);
    /// The window that the block length stands for.
    int window() const;
    /// Clamped to [1000, 65000].
    void setTarget(int value);

    /// True when the chain would hand every sample on unchanged.
    bool isIdentity() const;
};

class HighPassLevel {
public:
    /// Blocks in the ring of level statistics.
    static constexpr int kRingBlocks = 25;

    /// Filters `samples` in place with the given settings.
    void process(std::span<std::int16_t> samples, const HighPassSettings& settings);
    /// Keeps the level statistics running over samples that pass unchanged.
    void analyse(std::span<const std::int16_t> samples, const HighPassSettings& settings);

    /// The level factor applied to the last buffer (1.0 without normalisation).
    float levelFactor() const { return levelFactor_; }

private:
    struct Block {
        double mean = 0.0;
        int minimum = 32767;
        int maximum = -32767;
        bool valid = false;
    };
    using DelayLine = std::array<float, 6>;

    // Updates the block statistics and the aggregate over the ring; returns the
    // aggregate mean from before this buffer.
    double updateStatistics(std::span<const std::int16_t> samples, const HighPassSettings& settings);
    void closeBlock();
    float computeLevelFactor(const HighPassSettings& settings) const;
    static float applyStage(DelayLine& delay, float x);

    int blockCount_ = 0;
    double blockSum_ = 0.0;
    int blockMinimum_ = 32767;
    int blockMaximum_ = -32767;
    std::array<Block, kRingBlocks> ring_{};
    int ringIndex_ = 0;
    Block aggregate_{};
    std::array<DelayLine, HighPassSettings::kMaxStages> delay_{};
    float levelFactor_ = 1.0f;
};

}  // namespace nox::filters
