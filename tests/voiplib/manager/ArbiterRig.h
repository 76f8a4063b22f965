#pragma once

// Links for the arbiter's tests: a manager logged in to a gateway emulator of
// its own through the library's command channel, with an RTP session on
// 127.0.0.1 fed by an outside peer and a receiver graph on them, installed by
// a test set-up in place of the link set-up of a login. Where a play thread
// must block, the receiver is a double that holds its start until let go.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GatewayEmulator.h"
#include "RtpTestPeer.h"
#include "manager/LinkGraphs.h"
#include "manager/ManagerCore.h"
#include "nox/CArbiter.h"
#include "nox/RtpVoIPSession.h"
#include "nox/VoIPManager.h"
#include "nox/VoIPReceiver.h"

namespace nox::test {

/// A receiver whose start blocks until released; it counts what it is asked.
class BlockingReceiver final : public ReceiverGraph {
public:
    bool start() override;
    bool pause() override { return true; }
    void setVolume(double) override {}
    double getVolume() const override { return 0; }
    void setMute(int) override {}
    void setHighPass(int) override {}
    int getHighPass() const override { return 0; }
    void setAutomaticGainControl(int, float) override {}
    void setVoIpFlush(int) override {}
    void setControlEvent(int) override {}
    bool releaseVoIPControllerMutex(long code) override;

    /// Lets every start that waits, and every later one, go.
    void release();
    bool waitUntilStarted(std::chrono::milliseconds limit);
    std::vector<long> releaseCodes() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    int starts_ = 0;
    std::vector<long> releaseCodes_;
};

enum class ReceiverKind { Real, Blocking, None };

/// GStreamer with the build's filters, and the receivers' platform sink a
/// clock-synchronised fakesink, for the whole test binary.
void useTestSoundDevices();

class ArbiterLink {
public:
    /// Logs `login` in (the gateway gives it `level`) and registers it with `arbiter`.
    ArbiterLink(CArbiter& arbiter, int level, ReceiverKind kind = ReceiverKind::Real, std::string login = "dispatcher");
    ~ArbiterLink();
    ArbiterLink(const ArbiterLink&) = delete;
    ArbiterLink& operator=(const ArbiterLink&) = delete;

    VoIPManager& manager() { return *manager_; }
    ManagerCore& core() { return ManagerCore::of(*manager_); }
    gateway::GatewayEmulator& emulator() { return *emulator_; }
    bool loggedIn() const { return loggedIn_; }

    /// The receiver graph of the link; null for a link without one.
    VoIPReceiver* receiver() const { return receiver_; }
    BlockingReceiver* blocking() const { return blocking_; }
    bool receiverRuns() const { return receiver_ && receiver_->getGraphState() == VoIPController::kGraphRunning; }

    /// Puts the link in the receiving state as a PTT notice of `pttUser` would,
    /// without asking the arbiter.
    void receive(const std::string& pttUser, bool squelchActivated);
    /// Queues `packets` 20 ms packets of silence at the session, so a start runs at once.
    bool queuePackets(int packets);

    class SetUp;

private:
    CArbiter& arbiter_;
    std::unique_ptr<gateway::GatewayEmulator> emulator_;
    UdpPeer peer_;
    std::unique_ptr<VoIPManager> manager_;
    SetUp* setUp_ = nullptr;
    VoIPReceiver* receiver_ = nullptr;
    BlockingReceiver* blocking_ = nullptr;
    RtpVoIPSession* session_ = nullptr;
    std::uint16_t sequence_ = 0;
    bool loggedIn_ = false;
};

}  // namespace nox::test
