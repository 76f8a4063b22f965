#pragma once

// An ALSA playback device behind the renderer's device interface. The PCM is
// opened non-blocking; waits poll its descriptors together with an eventfd, so
// that another thread can end a wait at once.

#include <alsa/asoundlib.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <vector>

#include "PcmDevice.h"

namespace nox::soundout {

class AlsaPcmDevice final : public PcmDevice {
public:
    /// How often draining looks whether the queued audio has played out.
    static constexpr std::chrono::milliseconds kDrainCheckPeriod{10};

    explicit AlsaPcmDevice(std::string name);
    ~AlsaPcmDevice() override;
    AlsaPcmDevice(const AlsaPcmDevice&) = delete;
    AlsaPcmDevice& operator=(const AlsaPcmDevice&) = delete;

    bool open(std::string& error) override;
    bool configure(const PcmRing& ring, std::string& error) override;
    long write(const void* frames, std::size_t count) override;
    WaitResult waitForRoom(std::chrono::milliseconds timeout) override;
    bool recover(int error) override;
    bool drain(std::chrono::milliseconds timeout) override;
    void drop() override;
    void close() override;
    void wake() override;
    void clearWake() override;

    /// What the device granted at the last configure (it may round the ring).
    const PcmRing& granted() const { return granted_; }

private:
    bool woken() const;

    std::string name_;
    snd_pcm_t* pcm_ = nullptr;
    int wakeFd_ = -1;
    std::vector<pollfd> fds_;  // the PCM's descriptors, then the eventfd
    PcmRing granted_;
};

}  // namespace nox::soundout
