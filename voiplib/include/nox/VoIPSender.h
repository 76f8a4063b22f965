#pragma once

// The microphone to the link's gateway while PTT is held, and at the same time to
// every broadcast server of the link: capture at 48000 Hz, resampling to 8000 Hz,
// the high-pass and level filter, and the tee that feeds one renderer branch per
// destination. Slot 0 is the link's own gateway.

#include <cstdint>
#include <string>

#include "nox/Export.h"
#include "nox/VoIPBranchGraph.h"

namespace nox {

class CommandChannel;

class NOX_EXPORT VoIPSender final : public VoIPBranchGraph {
public:

    /// The rate, channels and sample format the capture must give.
    static constexpr int kCaptureRate = 48000;
    /// What the capture is asked for: 20 ms periods in a 60 ms buffer.
    static constexpr std::int64_t kCaptureLatencyUs = 20000;
    static constexpr std::int64_t kCaptureBufferUs = 60000;
    /// Polls of the running state before a start counts as failed.
    static constexpr int kRunPolls = 50;

    /// The link's channel and session are borrowed by the main branch: they outlive
    /// the sender.
    VoIPSender(std::string login, std::string password, CommandChannel& channel, VoIPSession& session);
    ~VoIPSender() override;

    /// Builds the graph from the capture of the library's audio-device setting;
    /// false when that capture cannot give 48000 Hz mono 16-bit audio.
    bool init() override;
    /// Runs the graph, then keys the broadcast servers.
    bool start() override;
    /// Releases the broadcast servers' PTT, then pauses the graph.
    bool pause() override;
    /// Stops the graph, releasing the capture device, then the servers' PTT.
    bool stop() override;


protected:
    CriticalSection& transitionLock() override { return graphLock(); }
    bool haltForBranchChange() override;
    void resumeAfterBranchChange(std::int32_t state) override;

private:

    CommandChannel& channel_;
    VoIPSession& session_;
};

}  // namespace nox
