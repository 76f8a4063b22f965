#pragma once

// A sound device with a simulated play position, for pacing tests. Time passes
// only when the renderer lets it: while a write runs (a slow write lets frames
// play before its data lands) and while the renderer waits for room. Like ALSA
// it plays nothing until the start threshold is queued, and an underrun stops
// it until recover(). Every frame it plays is recorded, in order.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "PcmDevice.h"

namespace nox::soundout::test {

class FakePcmDevice final : public PcmDevice {
public:
    struct Pace {
        std::size_t playedPerWrite = 0;  ///< frames played while one write runs
        std::size_t playedPerWait = 0;   ///< frames played while the renderer waits for room
    };

    struct Record {
        std::vector<std::int16_t> played;
        std::vector<PcmRing> configures;
        std::size_t maxQueued = 0;
        int underruns = 0;
        int waits = 0;
        int writesWhenFull = 0;
        bool open = false;
    };

    FakePcmDevice(Record& record, Pace pace) : record_(record), pace_(pace) {}

    /// Makes every later write fail with `error` (a negative errno).
    void failWritesWith(long error) { writeError_ = error; }
    /// Makes recovery after an underrun fail.
    void failRecovery() { recoverable_ = false; }
    bool running() const { return running_; }

    bool open(std::string&) override { return record_.open = true; }

    bool configure(const PcmRing& ring, std::string&) override {
        record_.configures.push_back(ring);
        layout_ = ring;
        ring_.assign(ring.ringFrames, 0);
        appl_ = hw_ = 0;
        running_ = xrun_ = false;
        return true;
    }

    long write(const void* frames, std::size_t count) override {
        if (writeError_ != 0) return writeError_;
        play(pace_.playedPerWrite);
        if (xrun_) return -EPIPE;
        const std::size_t room = layout_.ringFrames - queued();
        if (room == 0) {
            ++record_.writesWhenFull;
            return -EAGAIN;
        }
        const std::size_t n = std::min(count, room);
        const auto* in = static_cast<const std::uint8_t*>(frames);
        for (std::size_t i = 0; i < n; ++i) {
            std::int16_t v;
            std::memcpy(&v, in + i * 2, 2);
            ring_[(appl_ + i) % layout_.ringFrames] = v;
        }
        appl_ += n;
        record_.maxQueued = std::max(record_.maxQueued, queued());
        if (!running_ && queued() >= layout_.startFrames) running_ = true;
        return static_cast<long>(n);
    }

    WaitResult waitForRoom(std::chrono::milliseconds) override {
        ++record_.waits;
        {
            std::lock_guard lock(wakeMutex_);
            if (woken_) return WaitResult::Woken;
        }
        play(pace_.playedPerWait);
        if (xrun_) return WaitResult::Ready;
        return queued() < layout_.ringFrames ? WaitResult::Ready : WaitResult::TimedOut;
    }

    bool recover(int) override {
        if (!recoverable_) return false;
        xrun_ = false;
        running_ = false;
        return true;
    }

    bool drain(std::chrono::milliseconds) override {
        running_ = true;
        play(queued());
        running_ = false;
        return true;
    }

    void drop() override {
        appl_ = hw_;
        running_ = xrun_ = false;
    }

    void close() override { record_.open = false; }

    void wake() override {
        std::lock_guard lock(wakeMutex_);
        woken_ = true;
    }

    void clearWake() override {
        std::lock_guard lock(wakeMutex_);
        woken_ = false;
    }

private:
    std::size_t queued() const { return appl_ - hw_; }

    void play(std::size_t frames) {
        if (!running_ || frames == 0) return;
        const std::size_t n = std::min(frames, queued());
        for (std::size_t i = 0; i < n; ++i) record_.played.push_back(ring_[(hw_ + i) % layout_.ringFrames]);
        hw_ += n;
        if (n < frames) {  // the play position caught up with the writer
            ++record_.underruns;
            running_ = false;
            xrun_ = true;
        }
    }

    Record& record_;
    Pace pace_;
    PcmRing layout_;
    std::vector<std::int16_t> ring_;
    std::size_t appl_ = 0;
    std::size_t hw_ = 0;
    bool running_ = false;
    bool xrun_ = false;
    long writeError_ = 0;
    bool recoverable_ = true;
    std::mutex wakeMutex_;
    bool woken_ = false;
};

}  // namespace nox::soundout::test
