#pragma once

// A server connection on the library's real link manager and command channel against
// the gateway emulator, with every wait shortened.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "GatewayEmulator.h"
#include "GatewayRtp.h"
#include "ManagerTestDoubles.h"
#include "RecordingMessages.h"
#include "ServerConnection.h"
#include "TestCertificates.h"
#include "manager/ManagerCollaborators.h"
#include "manager/ManagerCore.h"
#include "nox/AudioDevices.h"

namespace nox::test {

using namespace std::chrono_literals;

/// The users of the emulated gateway.
inline constexpr const char* AdminLogin = "admin";
inline constexpr const char* AdminPassword = "secret";
inline constexpr const char* UserLogin = "dispatcher";
inline constexpr const char* UserPassword = "radio";

/// Short waits for the manager and the connection, put back after the test.
class ShortWaits {
public:
    ShortWaits();
    ~ShortWaits();
    ShortWaits(const ShortWaits&) = delete;
    ShortWaits& operator=(const ShortWaits&) = delete;

    static constexpr int ReplyWaitMs = 700;
    static constexpr int ConnectMs = 2000;
    static constexpr int LoginPauseMs = 150;
    static constexpr int ReconnectPauseMs = 200;
    static constexpr int AdminWaitMs = 600;

private:
    std::vector<std::pair<std::atomic<int>*, int>> saved_;
};

/// Stands in for the library's link set-up of a user login where a test is about the
/// connection rather than the audio: it builds a link of stand-in graphs with the
/// adapter of the gateway's radio model and enters the idle state, without RTP ports.
class StandInUserLinkSetUp final : public UserLinkSetUp {
public:
    explicit StandInUserLinkSetUp(CallLog& log) : log_(log) {}
    ReturnValue setUp(LoginAttempt& attempt) override;

    /// Set: the set-up fails (Error), as one whose graphs cannot be built.
    std::atomic<bool> failing{false};

private:
    CallLog& log_;
};

/// The gateway emulator, a connection to it and what both saw. The manager is the
/// library's, with its command channel and adapters (channel openings counted) and the
/// stand-in link set-up, or the library's own.
class ConnectionRig {
public:
    struct Options {
        bool tls = false;
        std::uint16_t port = 0;
        CArbiter* arbiter = nullptr;  ///< the connections' arbiter (borrowed)
        /// The library's own link set-up instead of the stand-in: the login answer names
        /// an RTP side of the emulator's, the radio is there, the capture is a test tone
        /// and the system sink a fakesink.
        bool librarySetUp = false;
    };
    ConnectionRig() : ConnectionRig(Options{}) {}
    explicit ConnectionRig(Options options);
    ~ConnectionRig();

    /// The connection's settings for the emulator and a login.
    CServerSettings settingsFor(const std::string& login, const std::string& password) const;
    /// A connection to the emulator (replacing the previous one).
    CServerConnection& makeConnection(const std::string& login, const std::string& password);
    CServerConnection& makeConnection(CServerSettings settings);
    void destroyConnection() { connection_.reset(); }

    /// Connects and waits until the link is up and the login's follow-up is done.
    void login(const std::string& login, const std::string& password);
    void loginUser() { login(UserLogin, UserPassword); }
    void loginAdministrator() { login(AdminLogin, AdminPassword); }

    /// Waits until the worker has carried out everything queued before this call.
    void drain();

    CServerConnection& connection() { return *connection_; }
    /// The connection for an owner that shares it, as the document does with its panels.
    std::shared_ptr<CServerConnection> sharedConnection() { return connection_; }
    gateway::GatewayEmulator& emulator() { return *emulator_; }
    /// The records the emulator got since the last clear.
    std::vector<std::string> received() const { return keysOf(emulator_->received()); }
    /// How often the link opened a command channel (login attempts and login tests).
    int channelsOpened() const { return channels_->load(); }
    std::vector<std::chrono::steady_clock::time_point> channelTimes() const;
    StandInUserLinkSetUp& setUp() { return *setUp_; }
    /// The emulator's RTP side (with librarySetUp only).
    gateway::GatewayRtp& rtp() { return *rtp_; }

    ShortWaits waits;
    RecordingMessages messages;
    CallLog log;
    TempDir dir;
    TestCertificate certificate;

private:
    std::unique_ptr<VoIPManager> makeManager();

    Options options_;
    std::optional<AudioDevices> savedDevices_;
    std::unique_ptr<gateway::GatewayRtp> rtp_;
    std::unique_ptr<gateway::GatewayEmulator> emulator_;
    std::shared_ptr<std::atomic<int>> channels_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::mutex> timesMutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::chrono::steady_clock::time_point>> times_ =
        std::make_shared<std::vector<std::chrono::steady_clock::time_point>>();
    StandInUserLinkSetUp* setUp_ = nullptr;
    std::shared_ptr<CServerConnection> connection_;
};

/// A parameter request for `name`, as the remote operations page sends it.
ParameterOpData parameterRequest(const std::string& name);

/// The threads of this process now.
int threadCount();

}  // namespace nox::test
