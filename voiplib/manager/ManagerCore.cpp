/*
 * Keeps what the manager's states share: the channel, session, audio graphs, radio adapter,
 * current state and the worker that handles queued notices. State changes, adapter loading and
 * changes to the broadcast branches run under the state lock, while small mutexes guard copies
 * that other threads can read without waiting for it. Teardown goes from the graphs to the session
 * to the channel, since each may still use the next. Notices enter through addPacket and leave
 * through the worker loop, which can be stopped even while it waits for the state lock.
 */
#include "manager/ManagerCore.h"

#include <algorithm>
#include <chrono>

#include "manager/AdministratingState.h"
#include "manager/AudioStates.h"
#include "manager/DisconnectedState.h"
#include "nox/VoIPManager.h"
#include "wire/RecordLayouts.h"

namespace nox {

ManagerCore::ManagerCore(VoIPManager& owner, ManagerCollaborators&& given)
    : manager(owner), parts(std::move(given)) {
    ManagerCollaborators fallback = defaultCollaborators();
    // Each part is replaced on its own, so a caller can supply one and keep the library's others.
    if (!parts.channelFactory) {
        parts.channelFactory = std::move(fallback.channelFactory);
    }
    if (!parts.radioManagerFactory) {
        parts.radioManagerFactory = std::move(fallback.radioManagerFactory);
    }
    if (!parts.userLinkSetUp) {
        parts.userLinkSetUp = std::move(fallback.userLinkSetUp);
    }
    disconnected = std::make_unique<DisconnectedState>(owner);
    idle = std::make_unique<IdleState>(owner);
    receiving = std::make_unique<ReceivingState>(owner);
    transmitting = std::make_unique<TransmittingState>(owner);
    sending = std::make_unique<SendingState>(owner);
    administrating = std::make_unique<AdministratingState>(owner);
}

// The worker uses the members of this object, so it is stopped before they are destroyed.
ManagerCore::~ManagerCore() { stopWorker(); }

ManagerCore& ManagerCore::of(VoIPManager& owner) { return *owner.core_; }

ManagerCore::Snapshot ManagerCore::snapshot() const {
    std::lock_guard hold(snapshotMutex_);
    return snapshot_;
}

void ManagerCore::setLogin(const std::string& login) {
    std::lock_guard hold(snapshotMutex_);
    snapshot_.login = login;
}

// Both fields change under one lock, so a snapshot cannot pair the name of one device with the
// radio types of another.
void ManagerCore::setDeviceData(const LoginAck& answer) {
    std::lock_guard hold(snapshotMutex_);
    snapshot_.deviceName = answer.deviceName.str();
    snapshot_.radioTypeData = answer.radioTypeData;
}

void ManagerCore::setProtocolInfo(const ProtocolInfo& info) {
    std::lock_guard hold(snapshotMutex_);
    snapshot_.protocolInfo = info;
}

// Deactivates the old state, makes the new one current and activates it, all under the state lock.
// The first call has no old state to deactivate.
void ManagerCore::changeState(ManagerState& state) {
    ScopedLock hold(stateLock);
    ManagerState* old = current.load();
    if (old != nullptr) {
        old->deactivate();
    }
    // Stored before activation, so code run by activate() that reads current finds the new state,
    // although stateId still holds the old id.
    current.store(&state);
    state.activate();

    // Set only after the listeners ran: during onActivate they still see the old id.
    StateId id = Disconnected;
    if (&state == idle.get()) {
        id = Idle;
    } else if (&state == receiving.get()) {
        id = Receiving;
    } else if (&state == sending.get()) {
        id = Sending;
    } else if (&state == administrating.get()) {
        id = Administrating;
    } else if (&state == transmitting.get()) {
        id = Transmitting;
    }
    stateId.store(id);
    connected.store(id != Disconnected);
    // The name belongs to a transmission in progress and survives only a change into Receiving or
    // Transmitting. The name lock is taken inside the state lock here.
    if (id != Receiving && id != Transmitting) {
        ScopedLock name(pttNameLock);
        pttUserName.clear();
    }
}

void ManagerCore::publishProperties() {
    // Copying before the lock keeps readers of the published copy waiting only for a move.
    RadioProperties copy = properties;
    std::lock_guard hold(propertiesMutex_);
    propertiesCopy_ = std::move(copy);
}

void ManagerCore::addRadioListener(PropertyChangeListener* listener) {
    std::lock_guard hold(radioListenersMutex_);
    // Null and duplicates are ignored, so a single removal is enough however often a listener was
    // added.
    if (listener != nullptr && std::find(radioListeners_.begin(), radioListeners_.end(), listener) == radioListeners_.end()) {
        radioListeners_.push_back(listener);
    }
}

void ManagerCore::removeRadioListener(PropertyChangeListener* listener) {
    std::lock_guard hold(radioListenersMutex_);
    const auto found = std::find(radioListeners_.begin(), radioListeners_.end(), listener);
    if (found != radioListeners_.end()) {
        radioListeners_.erase(found);
    }
}

// Returns a copy so that a caller can run the listeners without holding the list's lock.
std::vector<PropertyChangeListener*> ManagerCore::radioListenersCopy() const {
    std::lock_guard hold(radioListenersMutex_);
    return radioListeners_;
}

RadioProperties ManagerCore::propertiesCopy() const {
    std::lock_guard hold(propertiesMutex_);
    return propertiesCopy_;
}

void ManagerCore::reportError(ReturnValue value) {
    // The state's notification keeps its listeners' exceptions to itself.
    ScopedLock hold(stateLock);
    current.load()->error(value);
}

void ManagerCore::setChannel(std::unique_ptr<CommandChannel> newChannel) {
    // The previous channel is destroyed here, before the snapshot mutex is taken. Without a new
    // channel the address and port become zero.
    channel = std::move(newChannel);
    std::lock_guard hold(snapshotMutex_);
    snapshot_.address = channel ? channel->getIP() : in_addr{};
    snapshot_.port = channel ? channel->getPort() : 0;
}

void ManagerCore::attachNotices() {
    if (channel) {
        channel->setAsyncPacketsSink(&manager);
    }
}

void ManagerCore::dropChannel() {
    if (channel) {
        // The sink is detached first, so the channel does not hold the manager as its sink while
        // it is being destroyed.
        channel->setAsyncPacketsSink(nullptr);
    }
    setChannel(nullptr);
}

Packet ManagerCore::request(const Packet& packet) {
    Packet answer;
    // Preset so that a missing channel or a failed send yields a NoAnswer packet, which callers
    // can tell from a reply by its type.
    answer.header.type = RecordType::NoAnswer;
    if (channel && channel->sendPacket(packet)) {
        channel->receivePacket(answer);
    }
    return answer;
}

ReturnValue ManagerCore::loadRadioManager(std::uint16_t modelId) {
    ScopedLock hold(stateLock);
    // The old adapter goes before the new one is built, and the facts are stored at once without
    // any adapter. Readers therefore see empty facts, not those of the previous model, while the
    // factory runs or after it returns null.
    adapter.reset();
    storeAdapterFacts();
    adapter = parts.radioManagerFactory ? parts.radioManagerFactory(manager, modelId) : nullptr;
    storeAdapterFacts();
    return adapter ? ReturnValue(Done, NoState) : ReturnValue(Error, NoState);
}

void ManagerCore::storeAdapterFacts() {
    std::shared_ptr<std::array<std::uint8_t, 256>> table;
    Snapshot facts;
    if (adapter) {
        table = std::make_shared<std::array<std::uint8_t, 256>>();
        // The counter is wider than a byte because a std::uint8_t would wrap from 255 to 0 and
        // never end the loop.
        for (unsigned c = 0; c < 256; ++c) {
            (*table)[c] = adapter->convertCharToWindows1250(static_cast<std::uint8_t>(c));
        }
        const char* name = adapter->getModelName();
        facts.modelName = name != nullptr ? name : "";
        facts.producerId = adapter->getProducerId();
        facts.modelId = adapter->getModelId();
        facts.displayRows = adapter->getDisplayRowsNumber();
    }
    {
        std::lock_guard hold(conversionMutex_);
        // The finished table is swapped in whole. A reader that still holds the previous one keeps
        // it alive through its shared pointer.
        conversion_ = std::move(table);
    }
    std::lock_guard hold(snapshotMutex_);
    // Only the adapter's fields are copied, because assigning all of facts would erase the login,
    // address and device data.
    snapshot_.modelName = facts.modelName;
    snapshot_.producerId = facts.producerId;
    snapshot_.modelId = facts.modelId;
    snapshot_.displayRows = facts.displayRows;
}

bool ManagerCore::convertText(std::string& text) const {
    std::shared_ptr<const std::array<std::uint8_t, 256>> table;
    {
        std::lock_guard hold(conversionMutex_);
        // Holding its own reference converts the whole text with one table, even if another
        // adapter is loaded meanwhile. Without a table the text stays as it is and the answer is
        // false.
        table = conversion_;
    }
    if (!table) {
        return false;
    }
    for (char& c : text) {
        // The cast matters where char is signed: byte 0xB9 would otherwise index the table at -71
        // instead of 185.
        c = static_cast<char>((*table)[static_cast<std::uint8_t>(c)]);
    }
    return true;
}

std::uint8_t ManagerCore::convertChar(std::uint8_t c) const {
    std::lock_guard hold(conversionMutex_);
    return conversion_ ? (*conversion_)[c] : c;
}

void ManagerCore::destroyGraphAndConnections() {
    {
        ScopedLock hold(broadcastLock);
        for (BroadcastServerData& server : broadcastServers) {
            server.connected = false;
        }
    }
    // Zero marks a user link, the kind that has graphs and a session. An administrator login skips
    // to the channel.
    if (administrator.load() == 0) {
        if (!transmitterMode.load()) {
            if (playbackRequested.load()) {
                // Requested while the receiver graph, session and channel still exist.
                manager.requestPlayback(false, true, true);
            }
            dropGraphs(true, true, false);
        } else {
            dropGraphs(false, false, true);
        }
        session.reset();
    }
    dropChannel();
    playing.store(false);
}

namespace {

/// The graph that carries the broadcast branches in the manager's mode. The graphs
/// change only under the state lock, which the caller holds, so no graph lock is
/// needed to reach it, and a branch's slow build holds no audio setting up.
BroadcastBranches* branchesOf(const ManagerCore& core) {
    if (core.transmitterMode.load()) {
        return core.transmitter.get();
    }
    return core.sender.get();
}

}  // namespace

bool ManagerCore::addVoIPRenderer(const std::string& login, const std::string& password,
                                  std::unique_ptr<CommandChannel> rendererChannel,
                                  std::unique_ptr<VoIPSession> rendererSession) {
    ScopedLock hold(stateLock);
    BroadcastBranches* graph = branchesOf(*this);
    // Without a graph the moves are not reached and the parameters free the channel and session on
    // return. Either way the caller no longer owns them after a false answer.
    return graph != nullptr &&
           graph->addVoIPRenderer(login, password, std::move(rendererChannel), std::move(rendererSession));
}

bool ManagerCore::removeVoIPRenderer(const std::string& login, std::uint32_t address, int port) {
    ScopedLock hold(stateLock);
    BroadcastBranches* graph = branchesOf(*this);
    return graph != nullptr && graph->removeVoIPRenderer(login, address, port);
}

// Takes both play locks and then the graphs mutex, in that order, so that no holder of one of them
// is using a graph while it is detached. The graphs are moved into locals declared outside the
// locked block and destroyed after the locks are released; otherwise stopping a thread that waits
// for one of these locks could hang.
void ManagerCore::dropGraphs(bool dropReceiver, bool dropSender, bool dropTransmitter) {
    std::unique_ptr<ReceiverGraph> oldReceiver;
    std::unique_ptr<SenderGraph> oldSender;
    std::unique_ptr<TransmitterGraph> oldTransmitter;
    {
        ScopedLock receiverHold(receiverPlayLock);
        ScopedLock transmitterHold(transmitterPlayLock);
        std::lock_guard hold(graphsMutex);
        if (dropReceiver) {
            oldReceiver = std::move(receiver);
        }
        if (dropSender) {
            oldSender = std::move(sender);
        }
        if (dropTransmitter) {
            oldTransmitter = std::move(transmitter);
        }
    }
    // The graphs stop their threads as they go; nobody can reach them any more.
}

// Drops everything whatever the mode or kind of login, which suits a link that was only partly set
// up. Members that are already null are harmless.
void ManagerCore::destroyLinkObjects() {
    dropGraphs(true, true, true);
    session.reset();
    dropChannel();
    connectingBroadcast.store(false);
}

void ManagerCore::setPassThroughSink(SerialPassThroughDataSink* sink) {
    std::lock_guard hold(passThroughMutex_);
    passThroughSink_ = sink;
}

void ManagerCore::deliverPassThroughData(const std::uint8_t* data, int length) {
    // The mutex stays held during the callback, so once setPassThroughSink returns, no other
    // thread is still delivering to the previous sink.
    std::lock_guard hold(passThroughMutex_);
    if (passThroughSink_ != nullptr) {
        passThroughSink_->onPassThroughData(data, length);
    }
}

void ManagerCore::addPacket(const Packet& packet) {
    {
        std::lock_guard hold(queueMutex_);
        queue_.push_back(packet);
    }
    // Wakes all waiters because the worker waits on this event both for packets and while retrying
    // the state lock.
    queueEvent_.notify_all();
}

// The running flag is set here, before the thread exists, so a disconnect that
// comes before the worker has started still stops it.
void ManagerCore::startWorker() {
    std::lock_guard handle(workerHandleMutex_);
    if (worker_.joinable()) {
        // A second start while the worker runs changes nothing. A joinable thread with the flag
        // cleared has ended or is ending and must be joined before its handle is reused.
        if (workerActive()) {
            return;
        }
        // A worker that a lost link ended has returned or is about to: it takes no
        // lock on its way out.
        worker_.join();
    }
    {
        std::lock_guard hold(queueMutex_);
        workerRunning_ = true;
        // A loss notice left from the previous link would be taken for a loss of the new one.
        // Other queued packets are kept.
        std::erase_if(queue_, [](const Packet& p) { return p.header.type == RecordType::ConnectionLost; });
    }
    worker_ = std::jthread([this](std::stop_token stop) { workerLoop(stop); });
}

// Clears the queue and the flag under the queue mutex, so a worker about to wait cannot miss the
// change, then joins outside that mutex.
void ManagerCore::stopWorker() {
    {
        std::lock_guard hold(queueMutex_);
        queue_.clear();
        workerRunning_ = false;
    }
    queueEvent_.notify_all();
    std::jthread finished;
    {
        std::lock_guard handle(workerHandleMutex_);
        if (worker_.joinable() && worker_.get_id() == std::this_thread::get_id()) {
            // A thread cannot join itself. The handle stays joinable, and a later start or stop
            // from another thread joins it.
            return;  // asked from a handler: the loop ends when the handler returns
        }
        // Moved out so that the join runs without the handle mutex.
        finished = std::move(worker_);
    }
    if (finished.joinable()) {
        // Needed besides the flag: a concurrent startWorker may set workerRunning_ again before
        // the old thread looks at it, and the stop request still ends that thread.
        finished.request_stop();
        finished.join();
    }
}

bool ManagerCore::workerActive() const {
    std::lock_guard hold(queueMutex_);
    return workerRunning_;
}

void ManagerCore::workerLoop(std::stop_token stop) {
    Packet packet;
    while (fetchPacket(stop, packet)) {
        handleNotice(packet);
    }
}

// Polls instead of blocking, because a thread that holds the state lock may be in stopWorker
// waiting to join this worker, and a plain lock would then deadlock. When the worker is stopped,
// the returned lock may own nothing, so the caller must check owns_lock() first.
std::unique_lock<CriticalSection> ManagerCore::lockStateForNotice() {
    std::unique_lock state(stateLock, std::defer_lock);
    while (!state.try_lock()) {
        std::unique_lock hold(queueMutex_);
        const auto retry = std::chrono::milliseconds(ManagerTimeouts::stateLockRetryMs.load());
        // Sleeps until the retry time is over or the worker is stopped; a new packet wakes it but
        // does not end the wait. The queue mutex is released before the next attempt.
        if (queueEvent_.wait_for(hold, retry, [this] { return !workerRunning_; })) {
            break;
        }
    }
    return state;
}

bool ManagerCore::fetchPacket(std::stop_token& stop, Packet& packet) {
    std::unique_lock hold(queueMutex_);
    queueEvent_.wait(hold, stop, [this] { return !workerRunning_ || !queue_.empty(); });
    // Stopping takes precedence over packets still queued, which are then left unhandled.
    if (!workerRunning_ || stop.stop_requested() || queue_.empty()) {
        return false;
    }
    packet = queue_.front();
    queue_.pop_front();
    return true;
}

}  // namespace nox
