#pragma once

// The system's own sound renderer: writes each block of 48000 Hz mono 16-bit
// PCM into the device's ring as it arrives and paces its caller by blocking
// until the ring has room. Nothing is scheduled by time stamps.
//
// The ring is sized from the first block: one chunk is that block, the ring
// holds 2 x kSoundRingChunks chunks, and playback starts once kSoundRingChunks
// + 2 chunks are queued. A block longer than the chunk makes a new, larger ring
// after what was queued has played out.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "PcmDevice.h"

namespace nox::soundout {

class SoundRenderer {
public:
    enum class Status {
        Played,       ///< every frame of the block is queued
        Interrupted,  ///< interrupt() was called; call again with the same block to go on
        Failed,       ///< the device failed; the reason is in `error`
    };

    struct Timing {
        /// How long a write may wait for room before the device counts as stalled.
        std::chrono::milliseconds stallTimeout{2000};
        /// Added to the ring's duration to bound draining at the end of the stream.
        std::chrono::milliseconds drainMargin{500};
    };

    explicit SoundRenderer(std::unique_ptr<PcmDevice> device);
    SoundRenderer(std::unique_ptr<PcmDevice> device, Timing timing);
    ~SoundRenderer();
    SoundRenderer(const SoundRenderer&) = delete;
    SoundRenderer& operator=(const SoundRenderer&) = delete;

    bool open(std::string& error);
    void close();

    /// Queues `frames` frames from `data`. `written` counts the frames of this
    /// block already queued: pass 0 for a new block and the same counter again
    /// after Interrupted. Blocks while the ring is full.
    Status render(const void* data, std::size_t frames, std::size_t& written, std::string& error);

    /// Plays out what is queued (the end of the stream).
    bool drain();
    /// Drops what is queued; the next block warms the ring up again.
    void reset();

    /// Makes a blocked render() return Interrupted, from any thread, until resume().
    void interrupt();
    void resume();

    std::size_t chunkFrames() const { return ring_.chunkFrames; }
    std::size_t ringFrames() const { return ring_.ringFrames; }
    std::size_t startFrames() const { return ring_.startFrames; }

    /// The ring laid out for blocks of `chunkFrames` frames.
    static PcmRing ringFor(std::size_t chunkFrames);

private:
    bool layOut(std::size_t chunkFrames, std::string& error);
    std::chrono::milliseconds ringDuration() const;

    std::unique_ptr<PcmDevice> device_;
    Timing timing_;
    PcmRing ring_;
    bool configured_ = false;
};

}  // namespace nox::soundout
