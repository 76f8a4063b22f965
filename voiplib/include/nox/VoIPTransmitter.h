#pragma once

// The graph of a link in relay or recording mode: the gateway's audio, decoded and
// filtered, through a tee to one renderer branch per broadcast server, and in
// recording mode to a recorder that writes A-law WAV files. Start, pause and stop
// only post a request; the graph's worker carries out the latest one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "nox/Callbacks.h"
#include "nox/CriticalSection.h"
#include "nox/Export.h"
#include "nox/VoIPBranchGraph.h"

struct _GstPad;

namespace nox {

class CommandChannel;

class NOX_EXPORT VoIPTransmitter final : public VoIPBranchGraph {
public:

    /// The requests the worker takes.
    static constexpr int kNoRequest = -2;
    static constexpr int kStopRequest = 0;
    static constexpr int kPauseRequest = 1;
    static constexpr int kStartRequest = 2;

    /// The link's channel and session are borrowed: they outlive the transmitter.
    /// Recording mode is on with a callback; the recorder writes when a first file
    /// name is given too. `inactivitySeconds` starts a new file after a pause that
    /// long (0: never; a negative period counts as 0).
    VoIPTransmitter(std::string login, std::string password, CommandChannel& channel, VoIPSession& session,
                    std::string fileName, int inactivitySeconds, FileNameCallback fileNameCallback, void* context);
    ~VoIPTransmitter() override;

    /// Builds the graph and starts its worker.
    bool init() override;
    /// Post a request; true when the graph is built.
    bool start() override;
    bool pause() override;
    bool stop() override;

    /// The new inactivity period, in recording mode; a negative one is refused.
    void setTransmitterInactivityPeriod(int seconds);
    bool isRecordingMode() const { return fileNameCallback_ != nullptr; }
    /// The file being recorded now; empty when none is open.
    std::string recordingFile() const;

    void setMute(int mute);

protected:
    CriticalSection& transitionLock() override { return transitionLock_; }
    bool haltForBranchChange() override;
    void resumeAfterBranchChange(std::int32_t state) override;

private:
    using Clock = std::chrono::steady_clock;

    void runWorker(std::stop_token stop);
    void takeRequest();
    bool startNow();
    bool pauseNow();
    bool stopNow();
    bool inactiveTooLong() const;
    void openRecorder();
    /// Ends the recording: its end of stream reaches the file (bounded) before the
    /// file closes.
    void closeRecorder();
    void removeRecorder();

    CommandChannel& channel_;
    VoIPSession& session_;
    const FileNameCallback fileNameCallback_;
    void* const context_;

    CriticalSection transitionLock_;
    std::atomic<int> request_{kNoRequest};
    std::atomic<std::int64_t> periodMs_;
    std::atomic<Clock::rep> lastActivity_{0};
    std::chrono::milliseconds startDelay_{0};  // under the transition lock

    _GstElement* source_ = nullptr;

    // The recorder, under the transition lock.
    std::string fileName_;     ///< the first file, until it is used
    std::string baseName_;     ///< the name the numbering continues from
    int fileNumber_ = 0;
    bool askForName_ = false;  ///< the last file closed for inactivity
    int recordFd_ = -1;
    std::string recordName_;
    _GstPad* recorderOutput_ = nullptr;  ///< tee output 0, kept for the recorder
    _GstElement* recorder_[4] = {};
    mutable std::mutex recordMutex_;
    std::condition_variable recordEnded_;
    bool recordEos_ = false;

    std::jthread worker_;
};

}  // namespace nox
