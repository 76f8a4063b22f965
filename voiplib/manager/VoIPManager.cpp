/*
 * Turns calls from the application into work for one user link, keeping exceptions and thread
 * clashes away from the caller. Most requests go through `forward`, which holds the state lock and
 * lets the current state object answer, so what a request does depends on whether the link is
 * idle, sending, receiving and so on. Flags, the state id and the snapshot getters are read
 * without taking that lock here, which lets them be polled during a long login. Audio settings go
 * straight to the graphs under the graphs' own lock, and the muted users, broadcast servers and
 * PTT user name each have a small lock of their own.
 */
#include "nox/VoIPManager.h"

#include <algorithm>

#include "manager/AdministratingState.h"
#include "manager/AudioStates.h"
#include "manager/DisconnectedState.h"
#include "manager/ManagerCore.h"
#include "nox/MessageLanguage.h"

namespace nox {

namespace {

/// Runs `op`; whatever it throws (a listener or a graph of the caller's, or memory
/// running out) ends it as (Error, NoState) here, at the library's boundary.
template <class Op>
ReturnValue guarded(Op op) noexcept {
    try {
        // Locks taken inside `op` are released by unwinding before the handler below runs, so a
        // throwing request never leaves the manager locked.
        return op();
    } catch (...) {
        return {Error, NoState};
    }
}

/// Runs `op` on the current state under the state lock.
template <class Op>
ReturnValue forward(ManagerCore& core, Op op) noexcept {
    // The lock is taken inside `guarded`, so a failure to take it also becomes (Error, NoState).
    return guarded([&] {
        ScopedLock hold(core.stateLock);
        // `current` is read only once the lock is held: a request that waited behind a connect
        // runs on the state that connect left, not on the one that was current when the call came
        // in. The pointer is not tested for null, so a state must be set before the first request;
        // the constructor sees to that.
        return op(*core.current.load());
    });
}

/// Starts or pauses the graph that `find` gives, under its playback lock: the graph
/// is dropped only with that lock held as well, so it stays while it plays.
template <class Find>
ReturnValue playGraph(const VoIPManager& manager, CriticalSection& playLock, Find find, bool play) noexcept {
    return guarded([&] {
        // The state lock is not taken here, so starting or pausing a graph does not wait for a
        // request that holds it.
        ScopedLock hold(playLock);
        auto* graph = find();
        // The graph is looked up first and tested for null, since there is none before a login. A
        // manager that is busy or not connected answers (Error, NoState) without touching the
        // graph.
        if (graph == nullptr || !manager.isConnected() || manager.isBusy()) {
            return ReturnValue(Error, NoState);
        }
        // The graph's own yes or no becomes the answer: a start or pause that reports false gives
        // the same (Error, NoState) as having no graph.
        return (play ? graph->start() : graph->pause()) ? ReturnValue(Done, NoState) : ReturnValue(Error, NoState);
    });
}

/// The squelch, aux and radio power requests answer Done or (Error, NoState).
ReturnValue doneOrError(ReturnValue value) { return value.getCode() == Done ? value : ReturnValue(Error, NoState); }

}  // namespace

VoIPManager::VoIPManager() : VoIPManager(ManagerCollaborators{}) {}

VoIPManager::VoIPManager(ManagerCollaborators&& parts)
    : core_(std::make_unique<ManagerCore>(*this, std::move(parts))) {
    // Entered through `changeState` before the constructor ends, because `forward`, `connect` and
    // `getCurrent` dereference `current` without a test.
    core_->changeState(*core_->disconnected);
}

VoIPManager::~VoIPManager() {
    // A destructor is noexcept by default, so anything thrown by the locks or the teardown has to
    // end here or the process would be terminated.
    try {
        // Set before the disconnect, so that a `connect` which has yet to make its busy test
        // answers Failure instead of opening a new link during the teardown.
        setBusy(true);
        disconnect();
        // `disconnect` has stopped the worker already. This second stop covers a `connect` that
        // had passed its busy test earlier and started the worker after that first stop.
        core_->stopWorker();
        // The adapter goes under the state lock, so no forwarded request is in the middle of using
        // it.
        ScopedLock hold(core_->stateLock);
        core_->adapter.reset();
    } catch (...) {
    }
}

ReturnValue VoIPManager::loadRadioManager(std::uint16_t modelId) {
    // Goes to the core and not to the current state, so the answer is not chosen by the state the
    // link is in.
    return guarded([&] { return core_->loadRadioManager(modelId); });
}

ReturnValue VoIPManager::connect(const std::string& login, const std::string& password, in_addr address, int port,
                                 bool ssl, ShowMsgBox showMsgBox, AudioRenderer renderer, bool transmitterMode,
                                 FileNameCallback fileNameCallback, void* callbackContext, int inactivityPeriod) {
    return guarded([&]() -> ReturnValue {
        // Held for the whole login, so other forwarded requests wait until it has succeeded or
        // failed. This is why `disconnect` needs a way round the lock.
        ScopedLock hold(core_->stateLock);
        // Tested with the lock held, unlike in `tryToConnect`: a manager that became busy while
        // this call waited still refuses the login.
        if (core_->busy.load()) {
            return {Failure, NoState};
        }
        const ReturnValue result =
            core_->current.load()->connect(login, password, address, port, ssl, showMsgBox, renderer,
                                           transmitterMode, fileNameCallback, callbackContext, inactivityPeriod);
        // Success, not Done, is the code of an accepted login. Any other code is returned as it is
        // and no worker is started. The start happens still under the state lock, before another
        // forwarded request can run on the new link.
        if (result.getCode() == Success) {
            core_->startWorker();
        }
        return result;
    });
}

// Never waits for a login in progress: a manager that is not connected only asks
// the disconnected state to cancel, which needs no state lock.
ReturnValue VoIPManager::disconnect() {
    return guarded([this] {
        // Read before the worker is stopped, so the choice of path below rests on the link as this
        // call found it.
        const bool wasConnected = core_->connected.load();
        // Stopped before `forward` takes the state lock, on both paths, whether or not there is a
        // link.
        core_->stopWorker();
        if (wasConnected) {
            return forward(*core_, [](ManagerState& s) { return s.disconnect(); });
        }
        // Calls the disconnected state directly instead of `current`. Going through `forward`
        // would block until the login gave up the state lock, and then there would be nothing left
        // to cancel.
        return core_->disconnected->disconnect();
    });
}

ReturnValue VoIPManager::accessServerParameter(ParameterOpData& data) {
    // Tested before the lock is asked for, so a busy manager answers Failure at once instead of
    // queuing behind the request that holds the lock. `tryToConnect` and `testConnection` do the
    // same; the plainly forwarded requests below make no such test and leave the matter to the
    // state.
    if (isBusy()) {
        return {Failure, NoState};
    }
    return forward(*core_, [&](ManagerState& s) { return s.accessServerParameter(data); });
}

ReturnValue VoIPManager::tryToConnect(const std::string& login, const std::string& password, in_addr address,
                                      int port, bool ssl) {
    if (isBusy()) {
        return {Failure, NoState};
    }
    return forward(*core_, [&](ManagerState& s) { return s.tryToConnect(login, password, address, port, ssl); });
}

ReturnValue VoIPManager::testConnection() {
    if (isBusy()) {
        return {Failure, NoState};
    }
    return forward(*core_, [](ManagerState& s) { return s.testConnection(); });
}

ReturnValue VoIPManager::getGpioPins(std::uint32_t& pins) {
    // Capturing `pins` by reference is sound because `forward` runs the lambda before it returns
    // and never stores it. The same holds for the other reference captures in this file.
    return forward(*core_, [&](ManagerState& s) { return s.getGpioPins(pins); });
}

ReturnValue VoIPManager::setGpioPins(std::uint32_t value, std::uint32_t mask) {
    return forward(*core_, [=](ManagerState& s) { return s.setGpioPins(value, mask); });
}

ReturnValue VoIPManager::requestRadioData(RadioQuery query, SerialGMFrontEmuGetDisplay* display) {
    return forward(*core_, [=](ManagerState& s) { return s.requestRadioData(query, display); });
}

ReturnValue VoIPManager::sendPressKey(std::uint8_t key, bool press, bool release) {
    return forward(*core_, [=](ManagerState& s) { return s.sendPressKey(key, press, release); });
}

ReturnValue VoIPManager::senderPlay(bool play) {
    return forward(*core_, [=, this](ManagerState& s) {
        // Only a yes or no leaves `withSender`, never the pointer, so nothing here relies on the
        // sender after the graphs' lock is released. The state looks after the sender itself when
        // it is asked to play.
        const bool hasSender = core_->withSender([](SenderGraph* sender) { return sender != nullptr; });
        // Evaluated under the state lock, so no other forwarded request can run between these
        // tests and the state's own `senderPlay`.
        if (!hasSender || !isConnected() || isBusy()) {
            return ReturnValue(Error, NoState);
        }
        return s.senderPlay(play);
    });
}

ReturnValue VoIPManager::requestPlayback(bool start, bool wait, bool force) {
    return forward(*core_, [=](ManagerState& s) { return s.requestPlayback(start, wait, force); });
}

ReturnValue VoIPManager::convertToWindows1250(std::string& text) {
    // Takes no state lock, so text can be converted while a login holds it, on whichever state is
    // current at that moment.
    return core_->current.load()->convertToWindows1250(text);
}

ReturnValue VoIPManager::startSending() {
    return forward(*core_, [](ManagerState& s) { return s.startSending(); });
}
ReturnValue VoIPManager::stopSending() {
    return forward(*core_, [](ManagerState& s) { return s.stopSending(); });
}
ReturnValue VoIPManager::startReceiving() {
    return forward(*core_, [](ManagerState& s) { return s.startReceiving(); });
}
ReturnValue VoIPManager::stopReceiving() {
    return forward(*core_, [](ManagerState& s) { return s.stopReceiving(); });
}
ReturnValue VoIPManager::startTransmitting() {
    return forward(*core_, [](ManagerState& s) { return s.startTransmitting(); });
}
ReturnValue VoIPManager::stopTransmitting() {
    return forward(*core_, [](ManagerState& s) { return s.stopTransmitting(); });
}
ReturnValue VoIPManager::getSquelchState() {
    return forward(*core_, [](ManagerState& s) { return s.getSquelchState(); });
}
ReturnValue VoIPManager::getPttState() {
    return forward(*core_, [](ManagerState& s) { return s.getPttState(); });
}
ReturnValue VoIPManager::manageSquelch() {
    return forward(*core_, [](ManagerState& s) { return s.manageSquelch(); });
}
ReturnValue VoIPManager::deactivateSquelch() {
    // A Done answer passes through whole, with the state it carries. Every other code is
    // flattened: a Refused from the state, for example, reaches the caller as (Error, NoState), so
    // callers of these six requests cannot tell a refusal from a failure.
    return doneOrError(forward(*core_, [](ManagerState& s) { return s.deactivateSquelch(); }));
}
ReturnValue VoIPManager::activateSquelch() {
    return doneOrError(forward(*core_, [](ManagerState& s) { return s.activateSquelch(); }));
}
ReturnValue VoIPManager::deactivateAux() {
    return doneOrError(forward(*core_, [](ManagerState& s) { return s.deactivateAux(); }));
}
ReturnValue VoIPManager::activateAux() {
    return doneOrError(forward(*core_, [](ManagerState& s) { return s.activateAux(); }));
}
ReturnValue VoIPManager::deactivateRadio() {
    return doneOrError(forward(*core_, [](ManagerState& s) { return s.deactivateRadio(); }));
}
ReturnValue VoIPManager::activateRadio() {
    return doneOrError(forward(*core_, [](ManagerState& s) { return s.activateRadio(); }));
}
ReturnValue VoIPManager::upgradeServer(const FlashUpgradeData& upgrade) {
    return forward(*core_, [&](ManagerState& s) { return s.upgradeServer(upgrade); });
}
ReturnValue VoIPManager::iterateServerUsers(UserListCallback callback, void* context) {
    return forward(*core_, [=](ManagerState& s) { return s.iterateServerUsers(callback, context); });
}
ReturnValue VoIPManager::getMainConfig(MainConfig& config) {
    return forward(*core_, [&](ManagerState& s) { return s.getMainConfig(config); });
}
ReturnValue VoIPManager::saveMainConfig(const MainConfig& config) {
    return forward(*core_, [&](ManagerState& s) { return s.saveMainConfig(config); });
}
ReturnValue VoIPManager::addUser(const std::string& login, const std::string& password, const Privileges& privileges) {
    return forward(*core_, [&](ManagerState& s) { return s.addUser(login, password, privileges); });
}
ReturnValue VoIPManager::deleteUser(const std::string& login) {
    return forward(*core_, [&](ManagerState& s) { return s.deleteUser(login); });
}
ReturnValue VoIPManager::alterUser(const std::string& login, const std::string& password,
                                   const Privileges& privileges) {
    return forward(*core_, [&](ManagerState& s) { return s.alterUser(login, password, privileges); });
}
ReturnValue VoIPManager::sendRestart() {
    return forward(*core_, [](ManagerState& s) { return s.sendRestart(); });
}
ReturnValue VoIPManager::changeSerialMode(int port, SerialMode mode) {
    return forward(*core_, [=](ManagerState& s) { return s.changeSerialMode(port, mode); });
}
ReturnValue VoIPManager::sendPassThroughData(int port, const std::uint8_t* data, int length) {
    return forward(*core_, [=](ManagerState& s) { return s.sendPassThroughData(port, data, length); });
}
ReturnValue VoIPManager::sendData(int port, const std::uint8_t* data, int length) {
    return forward(*core_, [=](ManagerState& s) { return s.sendData(port, data, length); });
}
ReturnValue VoIPManager::gmFrontEmuAction(const std::uint8_t* first, const std::uint8_t* second, int firstLength,
                                          int secondLength, RadioFrontEmuCommand command) {
    return forward(*core_, [=](ManagerState& s) {
        return s.gmFrontEmuAction(first, second, firstLength, secondLength, command);
    });
}
ReturnValue VoIPManager::gmFrontEmuGetDisplay(SerialGMFrontEmuGetDisplay* display) {
    return forward(*core_, [=](ManagerState& s) { return s.gmFrontEmuGetDisplay(display); });
}
ReturnValue VoIPManager::sendFrameBufferStateReq() {
    return forward(*core_, [](ManagerState& s) { return s.sendFrameBufferStateReq(); });
}
ReturnValue VoIPManager::sendFrameBufferStateReqNoDisplay() {
    return forward(*core_, [](ManagerState& s) { return s.sendFrameBufferStateReqNoDisplay(); });
}
ReturnValue VoIPManager::sendGpioStateReq() {
    return forward(*core_, [](ManagerState& s) { return s.sendGpioStateReq(); });
}
ReturnValue VoIPManager::addRendererConnection(const std::string& login, const std::string& password,
                                               in_addr address, int port, bool ssl, ShowMsgBox showMsgBox) {
    return forward(*core_, [&](ManagerState& s) {
        return s.addRendererConnection(login, password, address, port, ssl, showMsgBox);
    });
}
ReturnValue VoIPManager::removeRendererConnection(const std::string& login, in_addr address, int port) {
    return forward(*core_, [&](ManagerState& s) { return s.removeRendererConnection(login, address, port); });
}

ReturnValue VoIPManager::releaseVoIPControllerMutex(long code) {
    // Not under the playback lock: the play thread that overran still holds it,
    // and the graphs' lock keeps the receiver from going meanwhile.
    return guarded([&] {
        // The receiver is used inside the callback, while the graphs' lock is held; the pointer
        // must not be carried out of it as `receiverPlay` does, because no playback lock protects
        // it here. No receiver, or a receiver that answers false, gives (Error, NoState).
        return core_->withReceiver([code](ReceiverGraph* receiver) {
            return receiver != nullptr && receiver->releaseVoIPControllerMutex(code) ? ReturnValue(Done, NoState)
                                                                                      : ReturnValue(Error, NoState);
        });
    });
}

ReturnValue VoIPManager::receiverPlay(bool play) {
    // The pointer leaves `withReceiver` and so outlives the graphs' lock. That is allowed only
    // because `playGraph` holds `receiverPlayLock` before it calls this lookup and until the graph
    // has answered.
    return playGraph(*this, core_->receiverPlayLock, [this] { return core_->withReceiver([](auto* g) { return g; }); },
                     play);
}

ReturnValue VoIPManager::transmitterPlay(bool play) {
    // Uses a playback lock of its own, so a receiver that is slow to start does not hold up the
    // transmitter. It must be the lock under which the transmitter is dropped, or the pointer
    // could dangle.
    return playGraph(*this, core_->transmitterPlayLock,
                     [this] { return core_->withTransmitter([](auto* g) { return g; }); }, play);
}

ManagerState& VoIPManager::getDisconnected() { return *core_->disconnected; }
ManagerState& VoIPManager::getIdle() { return *core_->idle; }
ManagerState& VoIPManager::getReceiving() { return *core_->receiving; }
ManagerState& VoIPManager::getSending() { return *core_->sending; }
ManagerState& VoIPManager::getAdministrating() { return *core_->administrating; }
ManagerState& VoIPManager::getTransmitting() { return *core_->transmitting; }
// The reference names the state that was current at the time of the call; a later change of state
// does not move it.
ManagerState& VoIPManager::getCurrent() { return *core_->current.load(); }

bool VoIPManager::isBusy() const { return core_->busy.load(); }
bool VoIPManager::isConnected() const { return core_->connected.load(); }
bool VoIPManager::isConnectingBroadcast() const { return core_->connectingBroadcast.load(); }
bool VoIPManager::isPlaying() const { return core_->playing.load(); }
bool VoIPManager::isPlayingRequested() const { return core_->playbackRequested.load(); }
bool VoIPManager::isSquelchActivated() const { return core_->squelchActivated.load(); }
bool VoIPManager::isTransmitterMode() const { return core_->transmitterMode.load(); }
int VoIPManager::isBroken() const { return core_->broken.load() ? 1 : 0; }
int VoIPManager::isAdmin() const { return core_->administrator.load(); }
// Derived from the state id, so there is no separate flag to keep in step. It is true in the
// Sending state alone, not while transmitting.
bool VoIPManager::isSending() const { return getStateId() == Sending; }
StateId VoIPManager::getStateId() const { return core_->stateId.load(); }
int VoIPManager::getPrivilegesLevel() const { return core_->privilegesLevel.load(); }
unsigned int VoIPManager::getRadioControlPriv() const { return core_->radioControlPrivileges.load(); }
ProtocolInfo VoIPManager::getProtocolInfo() const { return core_->snapshot().protocolInfo; }
std::string VoIPManager::getDeviceName() const { return core_->snapshot().deviceName; }
std::string VoIPManager::getLogin() const { return core_->snapshot().login; }

std::string VoIPManager::getPttUserName() const {
    // The returned string is copied before the lock is released, so the caller's copy cannot
    // change under it.
    ScopedLock hold(core_->pttNameLock);
    return core_->pttUserName;
}

std::uint16_t VoIPManager::getRadioTypeData(unsigned int index) const {
    // One snapshot serves both the range test and the read, so the size that was tested belongs to
    // the data that is indexed.
    const auto data = core_->snapshot().radioTypeData;
    // An index past the end gives 0: with four entries, index 3 reads the last one and index 4
    // answers 0. A stored 0 looks the same to the caller.
    return index < data.size() ? data[index] : 0;
}

// Each getter takes its own snapshot. An address and a port read by two calls can therefore come
// from different logins if a connect falls between them.
in_addr VoIPManager::getIP() const { return core_->snapshot().address; }
int VoIPManager::getPort() const { return core_->snapshot().port; }

// These setters only store a flag. Raising busy makes later calls refuse but neither stops nor
// waits for a request that is already running.
void VoIPManager::setBusy(bool busy) { core_->busy.store(busy); }
void VoIPManager::setBroken(bool broken) { core_->broken.store(broken); }
void VoIPManager::setPlayback(bool playing) { core_->playing.store(playing); }
void VoIPManager::setPlaybackRequest(bool requested) { core_->playbackRequested.store(requested); }
void VoIPManager::setTransmitterMode(bool transmitterMode) { core_->transmitterMode.store(transmitterMode); }
void VoIPManager::setAdmin(bool admin) { core_->administrator.store(admin ? 1 : 0); }
void VoIPManager::setConnected(bool connected) { core_->connected.store(connected); }
void VoIPManager::setConnectingBroadcast(bool connecting) { core_->connectingBroadcast.store(connecting); }

std::string VoIPManager::getModelName() const { return core_->snapshot().modelName; }
int VoIPManager::getProducerId() const { return core_->snapshot().producerId; }
int VoIPManager::getModelId() const { return core_->snapshot().modelId; }
int VoIPManager::getDisplayRowsNumber() const { return core_->snapshot().displayRows; }

void VoIPManager::setArbiter(PlaybackArbiter* arbiter) {
    // `decodePttUserName` uses the arbiter with this lock held. Once this call returns on another
    // thread, no such use of the previous arbiter is still going on, and later ones see the new
    // pointer; null switches the check off.
    ScopedLock hold(core_->stateLock);
    core_->arbiter = arbiter;
}

void VoIPManager::setSerialPassThroughDataSink(SerialPassThroughDataSink* sink) { core_->setPassThroughSink(sink); }

void VoIPManager::addListener(PropertyChangeListener* listener) { core_->addRadioListener(listener); }

void VoIPManager::removeListener(PropertyChangeListener* listener) { core_->removeRadioListener(listener); }

void VoIPManager::clearRadioProperties() {
    ScopedLock hold(core_->stateLock);
    core_->properties.clear();
    // Must follow the clearing under the same lock, or readers of `radioPropertiesCopy` would go
    // on seeing the old values. The remembered PTT user name is not touched here.
    core_->publishProperties();
}

// Gives out the live object without a lock, so it suits code that already runs under the state
// lock. Other threads should take `radioPropertiesCopy`.
RadioProperties& VoIPManager::getRadioProperties() { return core_->properties; }

RadioProperties VoIPManager::radioPropertiesCopy() const { return core_->propertiesCopy(); }

std::vector<PropertyChangeListener*> VoIPManager::getPropertyChangeListeners() const {
    return core_->radioListenersCopy();
}

void VoIPManager::addMutedUser(const std::string& login) {
    ScopedLock hold(core_->mutedLock);
    // Duplicates are kept: a login added twice counts twice and is iterated twice.
    core_->mutedUsers.push_back(login);
}

bool VoIPManager::deleteMutedUser(const std::string& login) {
    ScopedLock hold(core_->mutedLock);
    // Removes every entry equal to the login, so one call undoes repeated additions: from a, b, a,
    // deleting a leaves b and returns true. False means that the login was not in the list.
    return std::erase(core_->mutedUsers, login) > 0;
}

void VoIPManager::removeAllMutedUsers() {
    ScopedLock hold(core_->mutedLock);
    core_->mutedUsers.clear();
}

int VoIPManager::getMutedUsersCount() const {
    ScopedLock hold(core_->mutedLock);
    return static_cast<int>(core_->mutedUsers.size());
}

void VoIPManager::iterateMutedUsers(MutedUserCallback callback, void* context) const {
    if (callback == nullptr) {
        return;
    }
    // Held through all the callbacks, so other threads' changes wait until the last one returns.
    // The callback must not add or remove logins itself: it would either block on this lock or
    // invalidate the loop's iterators.
    ScopedLock hold(core_->mutedLock);
    for (const std::string& login : core_->mutedUsers) {
        callback(login, context);
    }
}

void VoIPManager::addBroadcastServer(const BroadcastServerData& server) {
    ScopedLock hold(core_->broadcastLock);
    core_->broadcastServers.push_back(server);
}

bool VoIPManager::deleteBroadcastServers(in_addr address, int port) {
    ScopedLock hold(core_->broadcastLock);
    // Address and port must both match. Entries that differ only in other fields, such as two
    // logins on one server, all go in the same call.
    return std::erase_if(core_->broadcastServers, [&](const BroadcastServerData& s) {
               return s.address.s_addr == address.s_addr && s.port == port;
           }) > 0;
}

void VoIPManager::removeAllBroadcastServers() {
    ScopedLock hold(core_->broadcastLock);
    core_->broadcastServers.clear();
}

int VoIPManager::getBroadcastServersCount() const {
    ScopedLock hold(core_->broadcastLock);
    return static_cast<int>(core_->broadcastServers.size());
}

void VoIPManager::iterateBroadcastServers(BroadcastServerCallback callback, void* context) {
    if (callback == nullptr) {
        return;
    }
    ScopedLock hold(core_->broadcastLock);
    // The loop goes over the stored entries by non-const reference, so a callback that takes its
    // argument by reference can edit a server in place. As with the muted users, it must not add
    // or remove entries while it runs.
    for (BroadcastServerData& server : core_->broadcastServers) {
        callback(server, context);
    }
}

void VoIPManager::flushData() {
    ScopedLock hold(core_->stateLock);
    // There is no session until a login has made one. The test and the use share one hold of the
    // state lock, and without a session the call does nothing.
    if (core_->session) {
        core_->session->flushData();
    }
}

// Every change of the radio properties ends here (the adapter's decoding, the notices,
// the radio panel's states), so this is where their copy for other threads is renewed.
void VoIPManager::decodePttUserName() {
    ScopedLock state(core_->stateLock);
    // Published before any of the early returns below, because the other properties may have
    // changed even when the PTT user name has not.
    core_->publishProperties();
    const RadioPropertyValue value = core_->properties.getValue(RadioProperty::PttUserName);
    // A value that is not a string leaves the last known name in place, and the arbiter is not
    // asked.
    if (!value.isString()) {
        return;
    }
    {
        // A leaf: the arbiter reads other links' names under its own lock, so
        // it is never asked while this one is held.
        ScopedLock name(core_->pttNameLock);
        // Only a real change goes on to the arbiter. If the name is "A" and "A" is decoded again,
        // the call ends here; a following "B" is stored and checked.
        if (value.getString() == core_->pttUserName) {
            return;
        }
        core_->pttUserName = value.getString();
    }
    // The name lock was released at the end of the block above, but the state lock is still held.
    // An arbiter that reads this link's name through `getPttUserName` therefore does not block on
    // a lock held here.
    if (core_->arbiter != nullptr) {
        core_->arbiter->checkBannedList(*this);
    }
}

std::uint16_t VoIPManager::getLanguageId() const { return getMessageLanguage(); }

// Takes no lock itself. A state that calls this from within a forwarded request already runs under
// the state lock.
void VoIPManager::changeState(ManagerState& state) { core_->changeState(state); }
void VoIPManager::reportError(ReturnValue value) { core_->reportError(value); }

// Takes no state lock here, so a packet handed in does not have to wait for a login or a request
// that holds it.
void VoIPManager::onIncommingPacket(const Packet& packet) { core_->addPacket(packet); }

// Audio settings reach the graphs under the graphs' own lock, never the state lock.
void VoIPManager::setReceiverAudioVolume(double volume) {
    // Without a receiver the volume is dropped, not remembered: a graph made by a later login does
    // not get it from here, so the caller has to set it again. The other audio setters behave the
    // same way.
    core_->withReceiver([=](ReceiverGraph* g) { if (g) g->setVolume(volume); });
}
double VoIPManager::getReceiverAudioVolume() const {
    // With no receiver the answer is 0.0, which a caller cannot tell from a volume turned right
    // down.
    return core_->withReceiver([](ReceiverGraph* g) { return g ? g->getVolume() : 0.0; });
}
void VoIPManager::setReceiverAudioMute(int mute) {
    core_->withReceiver([=](ReceiverGraph* g) { if (g) g->setMute(mute); });
}
void VoIPManager::setReceiverAudioHighPass(int highPass) {
    core_->withReceiver([=](ReceiverGraph* g) { if (g) g->setHighPass(highPass); });
}
int VoIPManager::getReceiverAudioHighPass() const {
    return core_->withReceiver([](ReceiverGraph* g) { return g ? g->getHighPass() : 0; });
}
void VoIPManager::setReceiverAutomaticGainControl(int enable, float level) {
    core_->withReceiver([=](ReceiverGraph* g) { if (g) g->setAutomaticGainControl(enable, level); });
}
void VoIPManager::setReceiverVoIpFlush(int flush) {
    core_->withReceiver([=](ReceiverGraph* g) { if (g) g->setVoIpFlush(flush); });
}
void VoIPManager::setReceiverControlEvent(int event) {
    core_->withReceiver([=](ReceiverGraph* g) { if (g) g->setControlEvent(event); });
}
void VoIPManager::setTransmitterAudioVolume(double volume) {
    // Relay mode builds a transmitter in place of the receiver and sender, so a link has one set
    // of graphs or the other. A setting for the set that is absent has no effect.
    core_->withTransmitter([=](TransmitterGraph* g) { if (g) g->setVolume(volume); });
}
double VoIPManager::getTransmitterAudioVolume() const {
    return core_->withTransmitter([](TransmitterGraph* g) { return g ? g->getVolume() : 0.0; });
}
void VoIPManager::setTransmitterAudioMute(int mute) {
    core_->withTransmitter([=](TransmitterGraph* g) { if (g) g->setMute(mute); });
}
void VoIPManager::setTransmitterAudioHighPass(int highPass) {
    core_->withTransmitter([=](TransmitterGraph* g) { if (g) g->setHighPass(highPass); });
}
int VoIPManager::getTransmitterAudioHighPass() const {
    return core_->withTransmitter([](TransmitterGraph* g) { return g ? g->getHighPass() : 0; });
}
void VoIPManager::setTransmitterAutomaticGainControl(int enable, float level) {
    core_->withTransmitter([=](TransmitterGraph* g) { if (g) g->setAutomaticGainControl(enable, level); });
}
void VoIPManager::setTransmitterInactivityPeriod(int seconds) {
    core_->withTransmitter([=](TransmitterGraph* g) { if (g) g->setTransmitterInactivityPeriod(seconds); });
}
void VoIPManager::setSenderAudioVolume(double volume) {
    core_->withSender([=](SenderGraph* g) { if (g) g->setVolume(volume); });
}
double VoIPManager::getSenderAudioVolume() const {
    return core_->withSender([](SenderGraph* g) { return g ? g->getVolume() : 0.0; });
}
void VoIPManager::setSenderAudioHighPass(int highPass) {
    core_->withSender([=](SenderGraph* g) { if (g) g->setHighPass(highPass); });
}
double VoIPManager::getSenderAudioHighPass() const {
    // The sender's value is widened to double here, whereas the receiver and transmitter getters
    // return it as an int.
    return core_->withSender([](SenderGraph* g) { return g ? static_cast<double>(g->getHighPass()) : 0.0; });
}
void VoIPManager::setSenderAutomaticGainControl(int enable, float level) {
    core_->withSender([=](SenderGraph* g) { if (g) g->setAutomaticGainControl(enable, level); });
}

}  // namespace nox
