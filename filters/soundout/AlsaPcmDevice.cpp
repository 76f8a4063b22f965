/*
 * Plays 16-bit mono frames through ALSA without ever blocking in a write. After open, configure
 * lays out the ring and builds the poll list that waitForRoom needs; a caller then alternates
 * write and waitForRoom, and passes a write's error to recover. The eventfd lives as long as the
 * object, across open and close, and its counter is the wake flag: wake raises it, waitForRoom and
 * drain look at it without consuming it, and clearWake alone resets it.
 */
#include "AlsaPcmDevice.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace nox::soundout {

namespace {

using Clock = std::chrono::steady_clock;

std::string describe(const char* what, int err) { return std::string(what) + ": " + snd_strerror(err); }

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline gives 0, because a negative time-out would make poll wait forever. The
    // upper bound keeps the value within int.
    return static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
}

}  // namespace

AlsaPcmDevice::AlsaPcmDevice(std::string name)
    : name_(std::move(name)), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

AlsaPcmDevice::~AlsaPcmDevice() {
    close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool AlsaPcmDevice::open(std::string& error) {
    close();
    if (wakeFd_ < 0) {
        error = "no wake-up descriptor for the sound device";
        return false;
    }
    const int err = snd_pcm_open(&pcm_, name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
        pcm_ = nullptr;
        error = describe(("cannot open \"" + name_ + "\"").c_str(), err);
        return false;
    }
    return true;
}

bool AlsaPcmDevice::configure(const PcmRing& ring, std::string& error) {
    if (!pcm_) {
        error = "the sound device is not open";
        return false;
    }
    // Hardware parameters cannot be changed while the PCM runs, so playback stops first.
    snd_pcm_drop(pcm_);

    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t buffer = ring.ringFrames;
    snd_pcm_uframes_t period = ring.chunkFrames;
    int err = snd_pcm_hw_params_any(pcm_, hw);
    if (err >= 0) err = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0) err = snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16_LE);
    if (err >= 0) err = snd_pcm_hw_params_set_channels(pcm_, hw, 1);
    if (err >= 0) err = snd_pcm_hw_params_set_rate(pcm_, hw, kSampleRate, 0);
    // The device may round both sizes, so the values it settled on are read back below.
    if (err >= 0) err = snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer);
    if (err >= 0) err = snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr);
    if (err >= 0) err = snd_pcm_hw_params(pcm_, hw);
    if (err < 0) {
        error = describe("the sound device refuses 48000 Hz mono 16-bit playback", err);
        return false;
    }
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    // A threshold above the granted ring could never be reached by queuing: with 1200 asked for
    // and a ring of 960, playback starts at 960.
    const snd_pcm_uframes_t start = std::min<snd_pcm_uframes_t>(ring.startFrames, buffer);
    err = snd_pcm_sw_params_current(pcm_, sw);
    if (err >= 0) err = snd_pcm_sw_params_set_start_threshold(pcm_, sw, start);
    // Poll reports room only once a whole period is free, which spares wake-ups for a few frames.
    if (err >= 0) err = snd_pcm_sw_params_set_avail_min(pcm_, sw, period);
    if (err >= 0) err = snd_pcm_sw_params(pcm_, sw);
    if (err >= 0) err = snd_pcm_prepare(pcm_);
    if (err < 0) {
        error = describe("cannot set up the sound device's ring", err);
        return false;
    }
    granted_ = PcmRing{buffer, period, start};

    const int count = snd_pcm_poll_descriptors_count(pcm_);
    if (count < 0) {
        error = describe("cannot poll the sound device", count);
        return false;
    }
    // One entry more than ALSA needs: the last is the eventfd, and waitForRoom relies on that
    // position.
    fds_.assign(static_cast<std::size_t>(count) + 1, pollfd{});
    if (count > 0) snd_pcm_poll_descriptors(pcm_, fds_.data(), static_cast<unsigned>(count));
    fds_.back() = pollfd{wakeFd_, POLLIN, 0};
    return true;
}

long AlsaPcmDevice::write(const void* frames, std::size_t count) {
    if (!pcm_) return -EBADFD;
    return static_cast<long>(snd_pcm_writei(pcm_, frames, count));
}

// Looks without waiting or reading, so the flag stays set for the next wait too.
bool AlsaPcmDevice::woken() const {
    pollfd fd{wakeFd_, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
}

WaitResult AlsaPcmDevice::waitForRoom(std::chrono::milliseconds timeout) {
    if (!pcm_ || fds_.empty()) return WaitResult::Failed;
    const auto deadline = Clock::now() + timeout;
    const auto pcmCount = static_cast<unsigned>(fds_.size() - 1);
    for (;;) {
        for (auto& fd : fds_) fd.revents = 0;
        const int ready = ::poll(fds_.data(), fds_.size(), remainingMs(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        // Checked before time-out and room, so a wake wins when several happen together.
        if (fds_.back().revents & POLLIN) return WaitResult::Woken;
        if (ready == 0) return WaitResult::TimedOut;
        unsigned short events = 0;
        // ALSA has to translate the raw poll results, since a plugin's descriptors need not signal
        // room as POLLOUT.
        if (snd_pcm_poll_descriptors_revents(pcm_, fds_.data(), pcmCount, &events) < 0) return WaitResult::Failed;
        // An error is reported by the next write, which can then recover.
        if (events & (POLLOUT | POLLERR)) return WaitResult::Ready;
        // Descriptors can fire without room for audio; the loop then waits again for the time
        // left.
        if (Clock::now() >= deadline) return WaitResult::TimedOut;
    }
}

bool AlsaPcmDevice::recover(int error) { return pcm_ && snd_pcm_recover(pcm_, error, 1) >= 0; }

bool AlsaPcmDevice::drain(std::chrono::milliseconds timeout) {
    if (!pcm_) return false;
    const auto deadline = Clock::now() + timeout;
    bool complete = true;
    const int err = snd_pcm_drain(pcm_);
    if (err == -EAGAIN) {
        // Non-blocking: the device drains on its own; look until it is done. A
        // draining ring reports room all the time, so its descriptors are no use.
        while (snd_pcm_state(pcm_) == SND_PCM_STATE_DRAINING) {
            if (woken() || Clock::now() >= deadline) {
                complete = false;
                break;
            }
            // Sleeps on the eventfd alone, so a wake ends the pause early. With 4 ms left it
            // sleeps 4 ms, not the full 10.
            pollfd fd{wakeFd_, POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::min<long long>(kDrainCheckPeriod.count(), remainingMs(deadline))));
        }
    } else if (err < 0) {
        complete = false;
    }
    // Cuts off whatever is still queued after a wake or time-out; prepare then makes the PCM
    // writable again.
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    return complete;
}

void AlsaPcmDevice::drop() {
    if (!pcm_) return;
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
}

void AlsaPcmDevice::close() {
    if (!pcm_) return;
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
    fds_.clear();
    granted_ = {};
}

void AlsaPcmDevice::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void AlsaPcmDevice::clearWake() {
    std::uint64_t count = 0;
    // One read returns the whole count and zeroes it; the next fails on the non-blocking
    // descriptor and ends the loop.
    while (::read(wakeFd_, &count, sizeof count) > 0) {
    }
}

}  // namespace nox::soundout
