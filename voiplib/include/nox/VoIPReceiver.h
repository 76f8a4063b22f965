#pragma once

// The receiver graph: the gateway's audio from the link's RTP session, decoded,
// cleaned of sub-audible tones and levelled, resampled to 48 kHz and played on
// the renderer chosen in the local settings.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "nox/AudioRenderer.h"
#include "nox/Export.h"
#include "nox/VoIPController.h"

namespace nox {

class NOX_EXPORT VoIPReceiver : public VoIPController {
public:
    /// The volume range; the console scales its knob by MaxVolume.
    static constexpr double MaxVolume = 100.0;
    static constexpr double MinVolume = 0.0;

    /// Queued audio that start waits for: with the platform's sink, with the
    /// system's own renderer (the platform constant), and with the outside renderer.
    static constexpr std::chrono::milliseconds kSystemPrebuffer{120};
    static constexpr std::chrono::milliseconds kReClockPrebuffer{160};
    /// The longest pre-buffering, and how often it looks at the queue.
    static constexpr std::chrono::milliseconds kPrebufferLimit{1200};
    static constexpr std::chrono::milliseconds kPrebufferStep{20};
    /// Looks at whether the graph runs, kStatePollTimeout each.
    static constexpr int kRunPolls = 60;
    /// How long destruction lets the stopped graph settle before it is released.
    static constexpr std::chrono::milliseconds kTeardownSettle{60};
    /// The latency the graph runs with: what a late packet may still catch up.
    static constexpr std::chrono::milliseconds kGraphLatency{40};

    /// `channel` and `session` are borrowed and outlive the receiver.
    VoIPReceiver(std::string login, std::string password, NoxVoIPCommStream* channel, VoIPSession* session,
                 AudioRenderer renderer);
    ~VoIPReceiver() override;

    /// Builds "Source" ! decoder of the payload ! "Nox HighPass" ! "Nox Resampler"
    /// ! renderer. False without channel or session, for an unknown payload, when
    /// an element is missing, and when the graph was built before.
    bool init() override;
    /// Pre-buffers (cut short by the control event), then runs the graph.
    bool start() override;
    /// With the renderers of this platform pausing is stopping.
    bool pause() override;
    /// Waits at most the last start's delay (less once the control event is set,
    /// which is then reset), stops the graph and leaves the source flushing.
    bool stop() override;

    // Take no lock: the arbiter calls them while another thread is in start.
    void setControlEvent(int on);
    void setVoIpFlush(int flush);

    double getVolume() const;
    /// Clamped to [MinVolume, MaxVolume].
    void setVolume(double volume);
    int getHighPass() const;
    void setHighPass(int stages);
    void setAutomaticGainControl(int on, float maxGain);
    void setMute(int mute);

    /// The renderer the graph plays on: as given, until the build falls back.
    AudioRenderer getRendererChoice() const { return renderer_.load(); }
    /// How long the last successful start took to reach the running state, at
    /// most kPrebufferLimit; 0 after a failure.
    std::chrono::milliseconds getMeasuredStartDelay() const { return std::chrono::milliseconds(startDelayMs_.load()); }
    /// Queued audio start waits for with the system's own renderer.
    std::chrono::milliseconds getPrebufferTarget() const { return prebufferTarget_; }

    /// Every platform this system runs on is newer than the oldest one it knew.
    static int IsNewestThanXPPlatform() { return 1; }

private:
    bool ready() const { return isInitialized() && !isBroken(); }
    std::chrono::milliseconds prebufferFor(AudioRenderer renderer) const;
    /// False when the control event cut the wait short.
    bool prebuffer(std::chrono::milliseconds target);
    bool fail();
    bool build();

    const std::chrono::milliseconds prebufferTarget_;
    std::atomic<AudioRenderer> renderer_;
    std::atomic<std::int64_t> startDelayMs_{0};
    // Owned by the graph; set by the build (the source once it holds the session).
    _GstElement* source_ = nullptr;
    _GstElement* highPass_ = nullptr;
};

}  // namespace nox
