#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/CommandChannel.h"
#include "link/NoxVoIPCommStream.h"
#include "manager/LinkGraphs.h"
#include "manager/ManagerCollaborators.h"
#include "nox/BroadcastServerData.h"
#include "nox/CriticalSection.h"
#include "nox/Packet.h"
#include "nox/PlaybackArbiter.h"
#include "nox/PropertyChangeListener.h"
#include "nox/RadioProperties.h"
#include "nox/Records.h"
#include "nox/SerialPassThroughDataSink.h"
#include "nox/VoIPSession.h"
#include "radios/RadioManager.h"

namespace nox {

class VoIPManager;
class ManagerState;
class DisconnectedState;
class IdleState;
class ReceivingState;
class SendingState;
class TransmittingState;
class AdministratingState;

/// Time-outs of a link manager, its channels' among them; tests shorten them.
struct ManagerTimeouts : ChannelTimeouts {
    /// How long a login may take to open its channel before a slow start counts as
    /// the gateway not answering in time.
    static inline std::atomic<int> slowChannelMs{15000};
    /// How often a notice's handler tries again for the state lock while it still
    /// has work to do.
    static inline std::atomic<int> stateLockRetryMs{1};
};

/// Everything a link manager holds. The states work on it directly; the public
/// VoIPManager forwards to it. Locks, in the order they may be taken: stateLock,
/// (the arbiter's lock), mutedLock. The leaf locks (pttNameLock, snapshot,
/// conversion, pass-through sink, queue, radio listeners) are never held while
/// another is taken.
class ManagerCore {
public:
    ManagerCore(VoIPManager& manager, ManagerCollaborators&& parts);
    ~ManagerCore();
    ManagerCore(const ManagerCore&) = delete;
    ManagerCore& operator=(const ManagerCore&) = delete;

    /// The core of a manager, for the library's own parts that work on it.
    static ManagerCore& of(VoIPManager& manager);

    VoIPManager& manager;
    ManagerCollaborators parts;

    // Locks of the manager.
    mutable CriticalSection stateLock;
    CriticalSection receiverPlayLock;
    CriticalSection transmitterPlayLock;
    mutable CriticalSection pttNameLock;
    mutable CriticalSection broadcastLock;
    mutable CriticalSection mutedLock;

    // The six states, built with the manager and never replaced.
    std::unique_ptr<DisconnectedState> disconnected;
    std::unique_ptr<IdleState> idle;
    std::unique_ptr<ReceivingState> receiving;
    std::unique_ptr<TransmittingState> transmitting;
    std::unique_ptr<SendingState> sending;
    std::unique_ptr<AdministratingState> administrating;
    /// Written under stateLock; read without it by the lock-free forwarders.
    std::atomic<ManagerState*> current{nullptr};

    // Owned while logged in, changed under stateLock. The graphs are set and
    // dropped under graphsMutex as well (and the receiver and transmitter under
    // their playback locks), so the audio settings and the arbiter's play threads
    // reach them without the state lock.
    std::unique_ptr<CommandChannel> channel;
    std::unique_ptr<LinkSession> session;
    std::unique_ptr<ReceiverGraph> receiver;
    std::unique_ptr<SenderGraph> sender;
    std::unique_ptr<TransmitterGraph> transmitter;
    std::unique_ptr<RadioManager> adapter;
    mutable std::mutex graphsMutex;
    /// Hands a renderer connection to the transmitter (transmitter mode) or the
    /// sender, which takes channel and session whatever it answers; false without
    /// that graph (both are freed here then). Under stateLock.
    bool addVoIPRenderer(const std::string& login, const std::string& password,
                         std::unique_ptr<CommandChannel> rendererChannel, std::unique_ptr<VoIPSession> rendererSession);
    /// Removes the branch of that login, address (host byte order) and port.
    bool removeVoIPRenderer(const std::string& login, std::uint32_t address, int port);
    /// Drops the chosen graphs, each with the locks that guard it.
    void dropGraphs(bool dropReceiver, bool dropSender, bool dropTransmitter);
    /// Calls `use` with the graph (or null) under graphsMutex.
    template <class Use>
    auto withReceiver(Use use) const {
        std::lock_guard hold(graphsMutex);
        return use(receiver.get());
    }
    template <class Use>
    auto withSender(Use use) const {
        std::lock_guard hold(graphsMutex);
        return use(sender.get());
    }
    template <class Use>
    auto withTransmitter(Use use) const {
        std::lock_guard hold(graphsMutex);
        return use(transmitter.get());
    }

    // Under stateLock.
    PlaybackArbiter* arbiter = nullptr;
    RadioProperties properties;
    /// Renews the copy of `properties` that threads without the state lock read.
    void publishProperties();
    RadioProperties propertiesCopy() const;

    // The radio-data listeners have a leaf lock of their own, so that registering one
    // never waits for a request that holds the state lock. They are called from a copy
    // taken under the state lock and with it held: once a listener is removed, a call
    // that began before may still run, and it has ended when the state lock is next free.
    void addRadioListener(PropertyChangeListener* listener);
    void removeRadioListener(PropertyChangeListener* listener);
    std::vector<PropertyChangeListener*> radioListenersCopy() const;

    // Flags, read without a lock.
    std::atomic<bool> squelchActivated{true};
    std::atomic<bool> connected{false};
    std::atomic<bool> connectingBroadcast{false};
    std::atomic<bool> transmitterMode{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> broken{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> playbackRequested{false};
    std::atomic<int> administrator{-1};
    std::atomic<int> privilegesLevel{999};
    std::atomic<unsigned int> radioControlPrivileges{0};
    std::atomic<StateId> stateId{NoState};

    /// Copies of what the console reads while a login may be in progress.
    struct Snapshot {
        std::string login;
        std::string deviceName;
        ProtocolInfo protocolInfo;
        std::array<std::uint16_t, 16> radioTypeData{};
        in_addr address{};
        int port = 0;
        std::string modelName;
        int producerId = -1;
        int modelId = -1;
        int displayRows = -1;
    };
    Snapshot snapshot() const;
    void setLogin(const std::string& login);
    void setDeviceData(const LoginAck& answer);
    void setProtocolInfo(const ProtocolInfo& info);

    std::string pttUserName;  ///< under pttNameLock
    std::vector<std::string> mutedUsers;  ///< under mutedLock
    std::vector<BroadcastServerData> broadcastServers;  ///< under broadcastLock

    // State changes and failure reports (under stateLock).
    void changeState(ManagerState& state);
    void reportError(ReturnValue value);
    /// Whether the radio still receives once this console's PTT is released: squelch
    /// open for monitoring, or the gateway's squelch or PTT query says so. Under stateLock.
    bool radioReceives();

    // The command channel.
    void setChannel(std::unique_ptr<CommandChannel> newChannel);
    void dropChannel();
    /// Sends `packet` and reads the answer; type NoAnswer without a channel.
    Packet request(const Packet& packet);
    /// Makes the manager the channel's receiver of notices.
    void attachNotices();

    // The radio model adapter.
    ReturnValue loadRadioManager(std::uint16_t modelId);
    /// The adapter's display characters in code page 1250, or false without an adapter.
    bool convertText(std::string& text) const;
    std::uint8_t convertChar(std::uint8_t c) const;

    /// Tears down a user link's graphs and session (and the channel they use).
    void destroyGraphAndConnections();
    /// Everything a login made, for a login that gives up.
    void destroyLinkObjects();

    // Pass-through data: the sink is called under its own lock, so a page that
    // removed its sink is never called afterwards.
    void setPassThroughSink(SerialPassThroughDataSink* sink);
    void deliverPassThroughData(const std::uint8_t* data, int length);

    // Notices and the worker that handles them.
    void addPacket(const Packet& packet);
    void startWorker();
    void stopWorker();
    bool workerActive() const;

private:
    void workerLoop(std::stop_token stop);
    bool fetchPacket(std::stop_token& stop, Packet& packet);
    /// The state lock for a notice's handler; not owned when the worker was stopped
    /// meanwhile. A thread that stops the worker may hold the state lock while it
    /// joins (a console that disconnects from a state listener), so the worker must
    /// never wait for that lock without end.
    std::unique_lock<CriticalSection> lockStateForNotice();
    void handleNotice(const Packet& packet);
    // The handlers of the notices, on the worker.
    void onAsyncPttChanged(const Packet& packet);
    void onAsyncSquelchChanged(const Packet& packet);
    void onAdapterNotice(const Packet& packet);
    void onAsyncUpgradeStatus(const Packet& packet);
    void onSerialPassThroughData(const Packet& packet);
    void onAsyncConnectionTerminated();
    /// Whether a PTT notice may change anything: a user's link, up and not busy.
    bool takesPttNotices() const;
    /// Whether radio property RadioAvailable says that the radio is gone.
    bool radioUnavailable() const;
    void storeAdapterFacts();

    mutable std::mutex radioListenersMutex_;  ///< a leaf
    std::vector<PropertyChangeListener*> radioListeners_;

    mutable std::mutex propertiesMutex_;  ///< a leaf
    RadioProperties propertiesCopy_;

    mutable std::mutex snapshotMutex_;
    Snapshot snapshot_;

    /// One table per loaded adapter: a login that replaces the adapter publishes a
    /// new table and never changes one a reader holds.
    mutable std::mutex conversionMutex_;
    std::shared_ptr<const std::array<std::uint8_t, 256>> conversion_;

    std::mutex passThroughMutex_;
    SerialPassThroughDataSink* passThroughSink_ = nullptr;

    mutable std::mutex queueMutex_;
    std::condition_variable_any queueEvent_;
    std::deque<Packet> queue_;
    bool workerRunning_ = false;  ///< under queueMutex_
    std::jthread worker_;
    std::mutex workerHandleMutex_;
};

}  // namespace nox
