/*
 * Feeds PCM blocks into the device's ring and lets the room left there pace the caller. The first
 * block after open() sizes the ring; from then on render() alternates writes with waits, and its
 * caller holds the progress counter, so that an interrupted block goes on where it stopped. The
 * sizes in ring_ count only while configured_ is true; until then drain() and reset() leave the
 * device alone.
 */
#include "SoundRenderer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "PlatformChoices.h"

namespace nox::soundout {

SoundRenderer::SoundRenderer(std::unique_ptr<PcmDevice> device) : SoundRenderer(std::move(device), Timing{}) {}

SoundRenderer::SoundRenderer(std::unique_ptr<PcmDevice> device, Timing timing)
    : device_(std::move(device)), timing_(timing) {}

SoundRenderer::~SoundRenderer() { close(); }

bool SoundRenderer::open(std::string& error) {
    configured_ = false;
    ring_ = {};
    return device_->open(error);
}

void SoundRenderer::close() {
    if (!device_) return;
    device_->close();
    configured_ = false;
    ring_ = {};
}

PcmRing SoundRenderer::ringFor(std::size_t chunkFrames) {
    constexpr std::size_t chunks = platform::kSoundRingChunks;
    return PcmRing{2 * chunks * chunkFrames, chunkFrames, (chunks + 2) * chunkFrames};
}

std::chrono::milliseconds SoundRenderer::ringDuration() const {
    // The division truncates, so one millisecond is added: 7680 frames at 48000 Hz give 160 + 1 =
    // 161 ms.
    return std::chrono::milliseconds(ring_.ringFrames * 1000 / kSampleRate + 1);
}

bool SoundRenderer::layOut(std::size_t chunkFrames, std::string& error) {
    if (configured_) {
        // The audio already queued is played out before the ring is replaced.
        device_->drain(ringDuration() + timing_.drainMargin);
    }
    ring_ = ringFor(chunkFrames);
    configured_ = device_->configure(ring_, error);
    // After a failed layout the sizes read zero, and the next new block tries again.
    if (!configured_) ring_ = {};
    return configured_;
}

SoundRenderer::Status SoundRenderer::render(const void* data, std::size_t frames, std::size_t& written,
                                            std::string& error) {
    if (frames == 0 || written >= frames) return Status::Played;
    // Only a new block may replace the ring: a resumed one already has frames queued in it. A
    // shorter block keeps the ring it finds.
    if (written == 0 && (!configured_ || frames > ring_.chunkFrames)) {
        if (!layOut(frames, error)) return Status::Failed;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (written < frames) {
        const long queued = device_->write(bytes + written * kBytesPerFrame, frames - written);
        if (queued > 0) {
            written += static_cast<std::size_t>(queued);
            continue;
        }
        // A full ring is no failure: the loop waits for room and then offers the frames still
        // left.
        if (queued == 0 || queued == -EAGAIN) {
            switch (device_->waitForRoom(timing_.stallTimeout)) {
                case WaitResult::Ready:
                    continue;
                case WaitResult::Woken:
                    return Status::Interrupted;
                case WaitResult::TimedOut:
                    error = "the sound device took no audio for " + std::to_string(timing_.stallTimeout.count()) +
                            " ms";
                    return Status::Failed;
                case WaitResult::Failed:
                    error = "waiting for the sound device failed";
                    return Status::Failed;
            }
        }
        // When recovery fails, control falls through to the error below, which reports the code of
        // the write.
        if (queued == -EPIPE || queued == -ESTRPIPE) {
            // An underrun (or a suspend): the ring starts again empty and warms up
            // before it plays, so nothing stale is ever heard.
            if (device_->recover(static_cast<int>(queued))) continue;
        }
        error = std::string("writing to the sound device failed: ") + std::strerror(static_cast<int>(-queued));
        return Status::Failed;
    }
    return Status::Played;
}

bool SoundRenderer::drain() {
    if (!configured_) return true;
    return device_->drain(ringDuration() + timing_.drainMargin);
}

void SoundRenderer::reset() {
    if (configured_) device_->drop();
}

void SoundRenderer::interrupt() { device_->wake(); }

void SoundRenderer::resume() { device_->clearWake(); }

}  // namespace nox::soundout
