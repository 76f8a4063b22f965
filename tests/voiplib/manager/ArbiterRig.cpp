/*
 * Provides what the arbiter tests run on: a fake sound sink, a receiver whose start can be held
 * up, and a link that logs a VoIPManager in to a gateway emulator of its own. During connect,
 * SetUp builds the RTP session and the wanted receiver, hands their ownership to the manager's
 * core and keeps plain pointers, which ArbiterLink copies once connect has returned. A test then
 * switches the link to receiving and feeds its session from a local peer. The manager joins the
 * arbiter after the login and leaves it before the link is taken down.
 */
#include "ArbiterRig.h"

#include <gtest/gtest.h>

#include "manager/ReceiverLinkGraph.h"
#include "link/NoxVoIPCommStream.h"
#include "manager/AudioStates.h"
#include "manager/ManagerCollaborators.h"
#include "manager/UserLinkSetUp.h"
#include "GstTestSupport.h"
#include "nox/AudioDevices.h"
#include "nox/TrustStore.h"

namespace nox::test {

using namespace std::chrono_literals;

void useTestSoundDevices() {
    initGstreamer();
    AudioDevices devices = audioDevices();
    // With sync=true the sink consumes data at the pace of the clock, so playing takes as long as
    // on a sound card though nothing is heard.
    devices.sinkDescription = "fakesink sync=true";
    setAudioDevices(devices);
}

// Counts the start, wakes waitUntilStarted and then blocks until release. Waiting gives the mutex
// up, so the other methods can be called meanwhile. The flag stays set, so later starts return at
// once.
bool BlockingReceiver::start() {
    std::unique_lock lock(mutex_);
    ++starts_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return true;
}

// Only notes the code and doesn't end a blocked start, so a play thread that overran its allowance
// stays stuck until the test calls release.
bool BlockingReceiver::releaseVoIPControllerMutex(long code) {
    std::lock_guard lock(mutex_);
    releaseCodes_.push_back(code);
    return true;
}

// The flag is set under the mutex, so a release that comes before start is not lost.
void BlockingReceiver::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

bool BlockingReceiver::waitUntilStarted(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return starts_ > 0; });
}

// Returns a copy, as another thread may add codes while the caller reads.
std::vector<long> BlockingReceiver::releaseCodes() const {
    std::lock_guard lock(mutex_);
    return releaseCodes_;
}

namespace {

/// The RTP session as the manager holds it.
class SessionOfLink final : public LinkSession {
public:
    explicit SessionOfLink(std::unique_ptr<RtpVoIPSession> session) : session_(std::move(session)) {}
    void flushData() override { session_->flushData(); }
    RtpVoIPSession& session() { return *session_; }

private:
    std::unique_ptr<RtpVoIPSession> session_;
};

}  // namespace

/// Builds the session and the receiver of a user login and enters the idle state.
class ArbiterLink::SetUp final : public UserLinkSetUp {
public:
    SetUp(ReceiverKind kind, std::uint16_t peerPort) : kind_(kind), peerPort_(peerPort) {}

    ReturnValue setUp(LoginAttempt& attempt) override {
        ManagerCore& core = attempt.core();
        core.privilegesLevel.store(static_cast<int>(attempt.answer().privileges.level));
        auto rtp = std::make_unique<RtpVoIPSession>(ipv4("127.0.0.1"), 0);
        rtp->setDataType(VoIPDataType(VoIPDataType::Alaw));
        rtp->startRunning();
        rtp->addDestination(ipv4("127.0.0.1"), peerPort_);
        // Taken before the session is moved into the core, which owns it from then on.
        session = rtp.get();
        auto* channel = dynamic_cast<NoxVoIPCommStream*>(core.channel.get());
        std::unique_ptr<ReceiverGraph> graph;
        if (kind_ == ReceiverKind::Real) {
            auto made = std::make_unique<VoIPReceiver>(attempt.request().login, attempt.request().password, channel,
                                                       session, AudioRenderer::System);
            if (!made->init()) return {Error, NoState};
            receiver = made.get();
            graph = std::make_unique<audio::ReceiverLinkGraph>(std::move(made));
        } else if (kind_ == ReceiverKind::Blocking) {
            auto made = std::make_unique<BlockingReceiver>();
            blocking = made.get();
            graph = std::move(made);
        }
        core.session = std::make_unique<SessionOfLink>(std::move(rtp));
        {
            // The receiver is swapped in under graphsMutex, because other threads may look at it
            // through the core.
            std::lock_guard hold(core.graphsMutex);
            core.receiver = std::move(graph);
        }
        core.administrator.store(0);
        core.setLogin(attempt.request().login);
        core.attachNotices();
        // The state set here and the one returned below have to agree, both Idle.
        core.changeState(*core.idle);
        return {Success, Idle};
    }

    VoIPReceiver* receiver = nullptr;
    BlockingReceiver* blocking = nullptr;
    RtpVoIPSession* session = nullptr;

private:
    ReceiverKind kind_;
    std::uint16_t peerPort_;
};

ArbiterLink::ArbiterLink(CArbiter& arbiter, int level, ReceiverKind kind, std::string login) : arbiter_(arbiter) {
    gateway::GatewayConfig config;
    config.users = {{login, "radio", {static_cast<std::uint32_t>(level), 0, 1}}};
    emulator_ = std::make_unique<gateway::GatewayEmulator>(config);
    ManagerCollaborators parts = defaultCollaborators();
    auto setUp = std::make_unique<SetUp>(kind, peer_.port());
    // The set-up object moves into the manager with the other parts; this pointer is valid only as
    // long as the manager lives.
    setUp_ = setUp.get();
    parts.userLinkSetUp = std::move(setUp);
    manager_ = std::make_unique<VoIPManager>(std::move(parts));
    manager_->setArbiter(&arbiter_);
    const ReturnValue login_ = manager_->connect(login, "radio", emulator_->address(), emulator_->port(), false,
                                                 ShowMsgBox::None, AudioRenderer::System, false, nullptr, nullptr, 0);
    loggedIn_ = login_.getCode() == Success || login_.getCode() == Done;
    // A failed login is reported but doesn't stop the constructor, so tests ask loggedIn before
    // they go on.
    EXPECT_TRUE(loggedIn_) << "login answered " << login_.getCode() << "," << login_.getStateId();
    receiver_ = setUp_->receiver;
    blocking_ = setUp_->blocking;
    session_ = setUp_->session;
    arbiter_.addManager(manager_.get());
}

// The order matters: deleteManager waits for play threads still using the manager, so a blocked
// receiver must be released first. The emulator stops last, so that disconnect still has a gateway
// to talk to.
ArbiterLink::~ArbiterLink() {
    arbiter_.deleteManager(manager_.get());
    manager_->disconnect();
    manager_.reset();
    emulator_->stop();
}

// Takes stateLock first and pttNameLock inside it, so the new state and the user's name change
// together for whoever holds stateLock.
void ArbiterLink::receive(const std::string& pttUser, bool squelchActivated) {
    ManagerCore& c = core();
    ScopedLock state(c.stateLock);
    c.changeState(*c.receiving);
    c.squelchActivated.store(squelchActivated);
    ScopedLock name(c.pttNameLock);
    c.pttUserName = pttUser;
}

bool ArbiterLink::queuePackets(int packets) {
    if (!session_) return false;
    const int before = session_->getPacketsCount();
    RtpFields fields;
    fields.ssrc = 0x4C494E4B;
    fields.payload.assign(160, 0xD5);
    for (int i = 0; i < packets; ++i) {
        // The number runs on across calls, so several calls form one continuous stream. A-law has
        // one byte per sample, hence 160 timestamp steps for each packet: number 3 gets 480.
        fields.sequenceNumber = sequence_++;
        fields.timestamp = fields.sequenceNumber * 160u;
        peer_.sendTo(buildRtp(fields), static_cast<std::uint16_t>(session_->getLocalPort()));
    }
    // Sending returns before the session has taken the packets in, so this waits until its count
    // has grown by the number sent.
    return waitFor([&] { return session_->getPacketsCount() >= before + packets; });
}

}  // namespace nox::test
