#pragma once

// Doubles of a link manager's collaborators. Everything they are asked is written
// to one shared log, so a test sees the order of listener calls, playback requests
// and graph calls together; the records sent go to a log of their own.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "link/CommandChannel.h"
#include "manager/LinkGraphs.h"
#include "manager/ManagerCollaborators.h"
#include "manager/ManagerCore.h"
#include "nox/VoIPManager.h"
#include "nox/VoIPSession.h"

namespace nox::test {

/// The shared log of one test.
class CallLog {
public:
    void add(std::string entry) {
        std::lock_guard hold(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> take() {
        std::lock_guard hold(mutex_);
        return std::exchange(entries_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

/// How the scripted gateway answers a request: acknowledged, refused with reason 1,
/// refused with another reason, with a record of another type, not at all, or the
/// link is lost before the request is written.
enum class Answer { Ack, Deny, DenyOther, OtherType, Silent, Lost, Display };

/// A gateway that answers each request by a script: the key is "type:value" for
/// requests with one 32-bit value (e.g. "5:1" for PTT on), else "type".
struct GatewayScript {
    ProtocolInfo greeting{.protocolMinor = 3, .protocolMajor = 1};
    bool sendGreeting = true;
    Privileges loginPrivileges{.level = 5};
    bool denyLogin = false;
    bool answerLogin = true;
    std::map<std::string, Answer> answers;  ///< unlisted requests are acknowledged; "raw" for raw bytes
    std::map<std::string, std::vector<Packet>> replies;  ///< answers that replace the Answer of a key
    std::vector<Packet> packets;  ///< every request written, whole
    std::vector<std::uint8_t> raw;  ///< raw bytes written
    bool lost = false;  ///< once set, nothing is written and nothing answers
    SerialGMFrontEmuGetDisplay display{.cellCount = 44, .rowWidth = 22};
    std::vector<std::string> sent;
    bool connectable = true;
    std::atomic<AsyncPacketsSink*> sink{nullptr};  ///< the receiver of the channel's notices

    std::vector<std::string> takeSent() { return std::exchange(sent, {}); }
};

std::string requestKey(const Packet& packet);
/// The records a console sent, each as requestKey gives it.
std::vector<std::string> keysOf(const std::vector<Packet>& records);

/// Whether `condition` holds within `bound`, looked at every few milliseconds.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = std::chrono::seconds(3));

/// A command channel that the script answers.
class ScriptedChannel final : public CommandChannel {
public:
    explicit ScriptedChannel(std::shared_ptr<GatewayScript> script);
    bool isConnected() const override { return script_->connectable; }
    bool sendPacket(const Packet& packet) override;
    bool sendRaw(std::span<const std::uint8_t> data) override;
    void receivePacket(Packet& packet) override;
    void setAsyncPacketsSink(AsyncPacketsSink* sink) override { script_->sink.store(sink); }
    in_addr getIP() const override { return in_addr{htonl(0x7F000001)}; }
    int getPort() const override { return 5555; }

private:
    bool answer(Answer how, std::int32_t requestType);

    std::shared_ptr<GatewayScript> script_;
    std::vector<Packet> pending_;
};

class FakeSession final : public LinkSession {
public:
    explicit FakeSession(CallLog& log) : log_(log) {}
    ~FakeSession() override { log_.add("session.destroyed"); }
    void flushData() override { log_.add("session.flush"); }

private:
    CallLog& log_;
};

class FakeReceiver final : public ReceiverGraph {
public:
    explicit FakeReceiver(CallLog& log) : log_(log) {}
    ~FakeReceiver() override { log_.add("receiver.destroyed"); }
    bool start() override { return true; }
    bool pause() override { return true; }
    void setVolume(double v) override { volume_ = v; }
    double getVolume() const override { return volume_; }
    void setMute(int m) override { log_.add("receiver.mute(" + std::to_string(m) + ")"); }
    void setHighPass(int) override {}
    int getHighPass() const override { return 0; }
    void setAutomaticGainControl(int, float) override {}
    void setVoIpFlush(int) override {}
    void setControlEvent(int) override {}
    bool releaseVoIPControllerMutex(long) override { return true; }

private:
    CallLog& log_;
    double volume_ = 0;
};

/// Takes a broadcast branch's channel and session and logs "<name>.add(<login>)" and
/// "<name>.remove(<login>)"; it answers `branchesAdded`.
class FakeBranches {
public:
    FakeBranches(CallLog& log, std::string name) : branchLog_(log), name_(std::move(name)) {}
    bool addBranch(const std::string& login, std::unique_ptr<CommandChannel> channel,
                   std::unique_ptr<VoIPSession> session);
    bool removeBranch(const std::string& login);

    bool branchesAdded = true;

private:
    CallLog& branchLog_;
    std::string name_;
    std::vector<std::string> logins_;
};

class FakeSender final : public SenderGraph, public FakeBranches {
public:
    FakeSender(CallLog& log, bool starts) : FakeBranches(log, "sender"), log_(log), starts_(starts) {}
    bool addVoIPRenderer(const std::string& login, const std::string&, std::unique_ptr<CommandChannel> channel,
                         std::unique_ptr<VoIPSession> session) override {
        return addBranch(login, std::move(channel), std::move(session));
    }
    bool removeVoIPRenderer(const std::string& login, std::uint32_t, int) override { return removeBranch(login); }
    ~FakeSender() override { log_.add("sender.destroyed"); }
    bool start() override {
        log_.add("sender.start");
        return starts_;
    }
    bool stop() override {
        log_.add("sender.stop");
        return true;
    }
    void setVolume(double) override {}
    double getVolume() const override { return 0; }
    void setHighPass(int) override {}
    int getHighPass() const override { return 0; }
    void setAutomaticGainControl(int, float) override {}

private:
    CallLog& log_;
    bool starts_;
};

class FakeTransmitter final : public TransmitterGraph, public FakeBranches {
public:
    explicit FakeTransmitter(CallLog& log) : FakeBranches(log, "transmitter"), log_(log) {}
    bool addVoIPRenderer(const std::string& login, const std::string&, std::unique_ptr<CommandChannel> channel,
                         std::unique_ptr<VoIPSession> session) override {
        return addBranch(login, std::move(channel), std::move(session));
    }
    bool removeVoIPRenderer(const std::string& login, std::uint32_t, int) override { return removeBranch(login); }
    ~FakeTransmitter() override { log_.add("transmitter.destroyed"); }
    bool start() override {
        log_.add("transmitter.start");
        return true;
    }
    bool pause() override {
        log_.add("transmitter.pause");
        return true;
    }
    void setVolume(double) override {}
    double getVolume() const override { return 0; }
    void setMute(int) override {}
    void setHighPass(int) override {}
    int getHighPass() const override { return 0; }
    void setAutomaticGainControl(int, float) override {}
    void setTransmitterInactivityPeriod(int) override {}

private:
    CallLog& log_;
};

/// Records playback requests as "play(start,wait,force)" and grants them.
class RecordingArbiter final : public PlaybackArbiter {
public:
    explicit RecordingArbiter(CallLog& log) : log_(log) {}
    ReturnValue requestPlayback(VoIPManager&, bool start, bool wait, bool force) override {
        log_.add("play(" + std::to_string(start) + "," + std::to_string(wait) + "," + std::to_string(force) + ")");
        return {Done, NoState};
    }
    ReturnValue checkBannedList(VoIPManager&) override { return {Refused, NoState}; }

private:
    CallLog& log_;
};

/// Records "<name>.<notification>" for one state.
class RecordingStateListener final : public ManagerStateListener {
public:
    RecordingStateListener(CallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    void onFirstActivate() override { log_.add(name_ + ".first"); }
    void onActivate() override { log_.add(name_ + ".activate"); }
    void onDeactivate() override { log_.add(name_ + ".deactivate"); }
    void onError(ReturnValue value) override {
        log_.add(name_ + ".error(" + std::to_string(value.getCode()) + "," + std::to_string(value.getStateId()) +
                 ")");
    }
    void onStateDestroy() override { log_.add(name_ + ".destroy"); }

private:
    CallLog& log_;
    std::string name_;
};

/// A radio adapter that turns display character 'a' into 'A' and switches power
/// through the manager's GPIO request as every model does.
class FakeRadioManager final : public RadioManager {
public:
    explicit FakeRadioManager(RadioLink& link) : RadioManager(link, nullptr, nullptr) {}
    int getSerialPort() const override { return 0; }
    int getDisplayRowsNumber() const override { return 2; }
    std::uint16_t getProducerId() const override { return 0; }
    std::uint16_t getModelId() const override { return 0; }
    const char* getModelName() const override { return "Fake"; }
    std::uint8_t convertCharToWindows1250(std::uint8_t c) override { return c == 'a' ? 'A' : c; }
    ReturnValue setRadioOnOff(bool on) override { return getLink().setGpioPins(on ? 0 : 8, 8); }
};

/// Stands in for the link set-up of a user login: makes the session and graphs
/// and enters the idle state; may also run a broadcast login step.
class FakeUserLinkSetUp final : public UserLinkSetUp {
public:
    explicit FakeUserLinkSetUp(CallLog& log) : log_(log) {}
    ReturnValue setUp(LoginAttempt& attempt) override;

    bool senderStarts = true;
    /// Run with the connection lock released, as a broadcast server's login.
    std::function<void()> broadcastStep;

private:
    CallLog& log_;
};

/// A manager whose channel follows a script, with every double attached.
struct ManagerRig {
    /// The adapters come from `adapters`; without it model 0 is a FakeRadioManager and
    /// no other model has one.
    explicit ManagerRig(RadioManagerFactory adapters = {});
    ~ManagerRig();

    /// Logs in (user unless the script says level 0) and clears the logs.
    ReturnValue login();
    /// Logs in as an administrator and clears the logs.
    ReturnValue loginAdministrator();
    /// Puts a logged-in manager into `state` without requests and clears the logs.
    void enter(StateId state);
    ManagerState& stateFor(StateId id);

    CallLog log;
    std::shared_ptr<GatewayScript> script = std::make_shared<GatewayScript>();
    ManagerCore* core = nullptr;
    FakeUserLinkSetUp* setUp = nullptr;
    RecordingArbiter arbiter{log};
    std::unique_ptr<VoIPManager> manager;
    std::vector<std::unique_ptr<RecordingStateListener>> listeners;
};

}  // namespace nox::test
