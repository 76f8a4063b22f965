#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QString>

#include "CommandResult.h"
#include "ConnectionListener.h"
#include "IPv4Address.h"
#include "ServerUser.h"
#include "nox/AudioRenderer.h"
#include "nox/CArbiter.h"
#include "nox/RadioQuery.h"
#include "nox/Records.h"
#include "nox/SerialMode.h"
#include "nox/TrustStore.h"
#include "nox/VoIPManager.h"

class COrcaDoc;

/// The waits of a connection's worker; tests shorten them.
struct ConnectionTimings {
    /// A failed connect is tried again only when it ended within this time of its start.
    static inline std::atomic<int> retryWindowMs{15000};
    /// The pause between a user's login and the first squelch and radio-data requests.
    static inline std::atomic<int> loginPauseMs{500};
    /// The pause before a broken link logs in again.
    static inline std::atomic<int> reconnectPauseMs{1000};
    /// How long isAdministrator waits for the login's answer, and how often it looks.
    static inline std::atomic<int> adminWaitMs{6000};
    static inline std::atomic<int> adminPollMs{20};
};

/// The settings of one configured server, as the settings file and the server-list
/// dialogs give them.
struct CServerSettings {
    QString Name;
    CIPv4Address IP;
    CIPPort Port;
    bool PortSslFlag = false;
    int ConnectMode = 0;  ///< 0 plain, 1 relay, 2 record
    QString Login;
    QString Password;     ///< empty: the worker sends the password of the last successful login
    int FilteringStrength = 0;
    int PTTKey = -1;      ///< virtual-key code, -1 none
    int LPTBit = -1;      ///< dispatcher-keyboard line, -1 none
    int Volume = 0;
    int WindowPosX = 0;
    int WindowPosY = 0;
    AudioRenderer Renderer = AudioRenderer::System;
    bool ConnectAtStartup = false;
    int Retransmit = 0;   ///< the stored start-up mode: 0 plain, 1 relay, 2 record
    std::vector<std::pair<QString, QString>> PanelButtons;  ///< (name, description)
    QString RecordingsFileName;
    QString RecordingsFolder;
    int RecordingsInactivityPeriod = 0;
};

/// A gateway certificate that a connect was refused for, to be put to the operator.
struct CertificateRefusalReport {
    std::uint64_t connectionId = 0;
    CIPv4Address address;
    CIPPort port;
    nox::CertificateRefusal reason = nox::CertificateRefusal::Unknown;
    nox::CertificateFingerprint fingerprint{};
};

/// Called on the connection's worker, at most once per connect: post, never wait.
using CertificateRefusalHook = std::function<void(const CertificateRefusalReport&)>;

/// The console's object for one configured server: its settings, the link manager, the
/// state listeners registered on it, and one worker that runs queued commands against
/// the manager one at a time, so that no window waits on the network.
class CServerConnection {
public:
    enum CommandType : std::int32_t {
        Connect = 0,
        Disconnect = 1,
        StartSending = 2,
        StopSending = 3,
        StartReceiving = 4,
        StopReceiving = 5,
        TestConnection = 6,
        DeactivateSquelch = 7,
        ActivateSquelch = 8,
        DeactivateAux = 9,
        ActivateAux = 10,
        DeactivateRadio = 11,
        ActivateRadio = 12,
        RequestRadioData = 13,
        UpgradeServer = 14,
        AddUser = 15,
        AlterUser = 16,
        DeleteUser = 17,
        GetUserList = 18,
        SendRestart = 19,
        ChangeSerialMode = 20,
        SendPressKey = 21,
        AccessServerParameter = 22,
        GetMainConfig = 23,
        SaveMainConfig = 24,
        Stop = 25,
    };

    using FlagResult = CommandResult<>;
    using UserListResult = CommandResult<std::vector<CServerUser>>;
    using ParameterResult = CommandResult<nox::ParameterOpData>;
    using MainConfigResult = CommandResult<nox::MainConfig>;

    // The queued commands (ServerCommands.h).
    class ThreadCommand;
    template <class Data>
    class ResultCommand;
    class ConnectThreadCommand;
    class RequestRadioDataCommand;
    class FlashUpgradeCommand;
    class UserCommand;
    class GetUserListCommand;
    class SetSerialParamsCommand;
    class SendPressKeyCommand;
    class AccessServerParameterCommand;
    class MainConfigCommand;

    /// Starts the worker at once. `document` and `arbiter` are borrowed and may be
    /// null; `manager` is the link (a new library manager when null).
    CServerConnection(COrcaDoc* document, nox::CArbiter* arbiter, CServerSettings settings,
                      std::unique_ptr<nox::VoIPManager> manager = nullptr);
    /// Returns once the worker has ended: within the manager call in progress (bounded
    /// by the library's time-outs). Every waiting command fails; no listener is called
    /// afterwards.
    virtual ~CServerConnection();
    CServerConnection(const CServerConnection&) = delete;
    CServerConnection& operator=(const CServerConnection&) = delete;

    /// Unique in the process; results posted to the UI carry it.
    std::uint64_t getId() const { return id_; }
    COrcaDoc* getDocument() const { return document_; }
    nox::CArbiter* getArbiter() const { return arbiter_; }
    nox::VoIPManager& getManager() { return *manager_; }

    // Queued operations: none waits. A result's caller waits on it with its own bound.
    void connect();
    void disconnect();
    void startSending();
    void stopSending();
    void startReceiving();
    void stopReceiving();
    void testConnection();
    void deactivateSquelch();
    void activateSquelch();
    void deactivateAux();
    void activateAux();
    void deactivateRadio();
    void activateRadio();
    void requestRadioData(nox::RadioQuery query);
    std::shared_ptr<const FlagResult> upgradeServer(const std::array<std::int32_t, 4>& sectionSize,
                                                    std::vector<std::uint8_t> image);
    /// Queued only when the user's login, password and level are set; else failed at once.
    std::shared_ptr<const FlagResult> addUser(const CServerUser& user);
    std::shared_ptr<const FlagResult> alterUser(const CServerUser& user);
    /// Queued only when the user's login is set; else failed at once.
    std::shared_ptr<const FlagResult> deleteUser(const CServerUser& user);
    std::shared_ptr<const UserListResult> getUserList();
    void sendRestart();
    std::shared_ptr<const FlagResult> changeSerialMode(int port, nox::SerialMode mode);
    std::shared_ptr<const FlagResult> sendPressKey(std::uint8_t key, bool press, bool release);
    /// The answer replaces the request; a failed request gives a zeroed record.
    std::shared_ptr<const ParameterResult> accessServerParameter(const nox::ParameterOpData& request);
    std::shared_ptr<const MainConfigResult> getMainConfig();
    /// Only the flag tells: the data is the saved configuration when acknowledged.
    std::shared_ptr<const MainConfigResult> saveMainConfig(const nox::MainConfig& config);

    /// Hands a command to the worker. A disconnect or stop first drops every waiting
    /// command; once the connection is being destroyed nothing is queued any more.
    void enqueueCommand(std::unique_ptr<ThreadCommand> command);

    // Direct calls, on the caller's thread.
    bool sendPassThroughData(int port, const std::uint8_t* bytes, int length);
    /// Radio display characters into code page 1250, in place.
    bool convertToWindows1250(std::string& text);
    /// Waits (adminWaitMs at most) for the login's answer; false at once when busy or
    /// the connection is being destroyed, and after the wait without an answer.
    bool isAdministrator();
    bool isConnected() const;
    bool isConnectingBroadcast() const;
    bool isPlaying() const { return manager_->isPlaying(); }
    bool isSending() const { return manager_->isSending(); }
    bool isSquelchActivated() const { return manager_->isSquelchActivated(); }
    bool isBroken() const { return manager_->isBroken() != 0; }
    bool isBusy() const { return manager_->isBusy(); }
    void setBusy(bool busy) { manager_->setBusy(busy); }
    int getProducerId() const { return manager_->getProducerId(); }
    int getModelId() const { return manager_->getModelId(); }
    int getDisplayRowsNumber() const { return manager_->getDisplayRowsNumber(); }
    unsigned int getRadioControlPriv() const { return manager_->getRadioControlPriv(); }
    QString getDeviceName() const;
    void addListener(nox::PropertyChangeListener* listener) { manager_->addListener(listener); }
    void removeListener(nox::PropertyChangeListener* listener) { manager_->removeListener(listener); }
    void clearRadioProperties() { manager_->clearRadioProperties(); }
    void addMutedUser(const QString& login);
    void iterateMutedUsers(const std::function<void(const QString&)>& visit) const;
    void addBroadcastServer(const nox::BroadcastServerData& server) { manager_->addBroadcastServer(server); }
    void iterateBroadcastServers(nox::BroadcastServerCallback callback, void* context) {
        manager_->iterateBroadcastServers(callback, context);
    }
    void setReceiverAudioVolume(double volume) { manager_->setReceiverAudioVolume(volume); }
    void setReceiverAudioHighPass(int highPass) { manager_->setReceiverAudioHighPass(highPass); }
    void setReceiverAutomaticGainControl(int enable, float level) {
        manager_->setReceiverAutomaticGainControl(enable, level);
    }
    void setSenderAutomaticGainControl(int enable, float level) {
        manager_->setSenderAutomaticGainControl(enable, level);
    }
    void setTransmitterAudioVolume(double volume) { manager_->setTransmitterAudioVolume(volume); }
    void setTransmitterAudioHighPass(int highPass) { manager_->setTransmitterAudioHighPass(highPass); }
    void setTransmitterAutomaticGainControl(int enable, float level) {
        manager_->setTransmitterAutomaticGainControl(enable, level);
    }

    // Settings. Any thread may read them (as copies); a change takes effect at the next
    // connect.
    CServerSettings getSettings() const;
    QString getName() const;
    CIPv4Address getIP() const;
    CIPPort getPort() const;
    bool getPortSslFlag() const;
    int getConnectMode() const;
    QString getLogin() const;
    QString getPassword() const;
    QString getRecordingsFileName() const;
    QString getRecordingsFolder() const;
    AudioRenderer getAudioRenderer() const;
    int getRecordingsInactivityPeriod() const;
    int getFilteringStrength() const;
    int getPTTKey() const;
    int getLPTBit() const;
    int getVolume() const;
    int getWindowPosX() const;
    int getWindowPosY() const;
    bool getConnectAtStartup() const;
    int getRetransmit() const;
    std::vector<std::pair<QString, QString>> getPanelButtons() const;
    /// Connect attempts left: 2 between connects, 1 during the second attempt, 0 once
    /// the connection is being destroyed.
    int getRetryCounter() const { return retry_.load(); }
    bool isAlive() const { return alive_.load(); }
    /// Whether the worker has nothing queued and nothing in hand.
    bool isWorkerIdle() const;

    void setName(const QString& value);
    void setIP(const CIPv4Address& value);
    void setPort(const CIPPort& value);
    void setPortSslFlag(bool value);
    void setConnectMode(int value);
    void setLogin(const QString& value);
    void setPassword(const QString& value);
    /// Stored without its extension and cleaned as a file name.
    void setRecordingsFileName(const QString& value);
    /// Stored trimmed, without a trailing "/" or file name, cleaned as a path.
    void setRecordingsFolder(const QString& value);
    void setAudioRenderer(AudioRenderer value);
    /// Also handed to the link at once.
    void setRecordingsInactivityPeriod(int value);
    void setFilteringStrength(int value);
    void setPTTKey(int value);
    void setLPTBit(int value);
    void setVolume(int value);
    void setWindowPosX(int value);
    void setWindowPosY(int value);
    void setConnectAtStartup(bool value);
    void setRetransmit(int value);
    /// The radio panel's button labels, (name, label) in their order.
    void setPanelButtons(std::vector<std::pair<QString, QString>> value);

    /// Where certificate refusals go; empty: nowhere. Once this returns, the old hook
    /// is not called any more.
    void setCertificateRefusalHook(CertificateRefusalHook hook);

    // State listeners. The connection takes the listener and registers it on the
    // manager's state `state`; it gives the listener back to removeStateListener.
    /// The listener now held, or null when `state` is no state (the listener is then
    /// deleted).
    CConnectionListener* addStateListener(nox::StateId state, std::unique_ptr<CConnectionListener> listener);
    /// Unregisters the listener and gives it back; null when this connection holds no
    /// such listener. Not to be called from a notification.
    std::unique_ptr<CConnectionListener> removeStateListener(CConnectionListener* listener);

private:
    using Clock = std::chrono::steady_clock;

    void workerProc(std::stop_token stop);
    void serveCommands(std::stop_token stop);
    std::unique_ptr<ThreadCommand> dequeueCommand(std::stop_token stop);
    void execute(ThreadCommand& command, std::stop_token stop);
    void runConnect(const ConnectThreadCommand& command, std::stop_token stop);
    void runTest(std::stop_token stop);
    void runResult(ThreadCommand& command);
    /// Ends a series of connect attempts.
    void giveUpConnect(bool refused, std::stop_token stop);
    /// The address and port of every SSL broadcast server of the link.
    std::vector<std::pair<in_addr, std::uint16_t>> sslBroadcastGateways();
    /// Reports the certificate this attempt was refused for; whether there was one.
    bool reportRefusedCertificate(in_addr address, int port);
    std::unique_ptr<ConnectThreadCommand> makeConnectCommand() const;
    void queueSimple(CommandType type);
    template <class Command, class... Args>
    auto queueResult(Args&&... args);
    template <class Value>
    Value readSetting(Value CServerSettings::*member) const;
    template <class Value>
    void writeSetting(Value CServerSettings::*member, Value value);
    /// Takes the link out of its arbiter (a no-op once out).
    void leaveArbiter();
    /// Clears the busy flag a request set, unless the connection is being destroyed.
    void releaseBusy();
    nox::ManagerState& stateOf(nox::StateId state);
    /// Waits up to `ms` unless the connection is being destroyed; false when it is.
    static bool pause(int ms, std::stop_token stop);

    // Declared first so that it goes last.
    std::unique_ptr<nox::VoIPManager> manager_;
    COrcaDoc* const document_;
    nox::CArbiter* const arbiter_;
    const std::uint64_t id_;

    mutable std::mutex settingsMutex_;  // guards settings_
    CServerSettings settings_;

    std::atomic<int> retry_{2};
    std::atomic<bool> alive_{true};
    QString rememberedPassword_;  // the worker's only

    std::mutex hookMutex_;  // guards hook_; held while the hook runs
    CertificateRefusalHook hook_;

    std::mutex listenerMutex_;  // guards listeners_
    struct Registered {
        nox::StateId state;
        std::unique_ptr<CConnectionListener> listener;
    };
    std::map<CConnectionListener*, Registered> listeners_;

    mutable std::mutex queueMutex_;  // guards queue_, running_ and the worker's wake-up
    std::condition_variable_any queueChanged_;
    std::deque<std::unique_ptr<ThreadCommand>> queue_;
    bool running_ = false;  // the worker holds a command

    std::jthread worker_;  // last: starts once everything above exists
};

/// The library's callback for the next recording name; `context` is the
/// CServerConnection. Takes the connection's folder and base name (its Name when the
/// base is empty) and the time now; leaves `fileName` empty when there is no name.
void RecordingFileNameCallback(std::string& fileName, void* context);
