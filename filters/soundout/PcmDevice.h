#pragma once

// The sound device as the renderer sees it: a ring of 48000 Hz mono 16-bit
// frames that is filled without blocking and waited on for room. The ALSA
// device implements it; tests use a fake with a simulated play position.

#include <chrono>
#include <cstddef>
#include <string>

namespace nox::soundout {

inline constexpr unsigned kSampleRate = 48000;
inline constexpr std::size_t kBytesPerFrame = 2;

/// How the device's ring is laid out, in frames.
struct PcmRing {
    std::size_t ringFrames = 0;   ///< the whole ring
    std::size_t chunkFrames = 0;  ///< one chunk; room is reported a chunk at a time
    std::size_t startFrames = 0;  ///< playback starts once this much is queued
};

/// The outcome of waiting for room in the ring.
enum class WaitResult {
    Ready,     ///< there is room, or the device has an error to report on the next write
    TimedOut,  ///< no room came within the time-out
    Woken,     ///< wake() was called
    Failed,    ///< the wait itself failed
};

class PcmDevice {
public:
    virtual ~PcmDevice() = default;

    /// Opens the device for playback; false with a reason when it cannot be opened.
    virtual bool open(std::string& error) = 0;
    /// Lays out the ring (dropping whatever was queued) and prepares for new audio.
    virtual bool configure(const PcmRing& ring, std::string& error) = 0;
    /// Queues as many of `frames` as there is room for, without blocking. Returns
    /// the frames queued (0 when the ring is full) or a negative errno: -EPIPE
    /// after an underrun, -ESTRPIPE after a suspend.
    virtual long write(const void* frames, std::size_t count) = 0;
    /// Waits until there is room, the time-out passes or wake() is called.
    virtual WaitResult waitForRoom(std::chrono::milliseconds timeout) = 0;
    /// Makes the device take audio again after the error a write reported; the
    /// next writes warm it up as after configure.
    virtual bool recover(int error) = 0;
    /// Plays out what is queued, waiting at most `timeout` (wake() cuts it short,
    /// dropping the rest); the device is then ready for new audio.
    virtual bool drain(std::chrono::milliseconds timeout) = 0;
    /// Discards what is queued; the device is then ready for new audio.
    virtual void drop() = 0;
    virtual void close() = 0;
    /// Ends a wait in progress from any thread; later waits end at once until clearWake().
    virtual void wake() = 0;
    virtual void clearWake() = 0;
};

}  // namespace nox::soundout
