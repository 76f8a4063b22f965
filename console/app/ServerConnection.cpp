/*
 * Gives each configured server a thread-safe front: most operations become commands on a queue,
 * while quick queries go straight to the link manager on the caller's thread. A queued call builds
 * a command and passes it through enqueueCommand to the deque, from which dequeueCommand hands the
 * worker one command at a time. Where the caller wants an answer, it keeps a shared result that
 * outlives the command, and destroying a command completes that result. Settings, queue, listeners
 * and refusal hook each have their own mutex, so reading a setting does not wait for queue or
 * listener work. Destruction depends on its order: listeners leave first, then the worker is
 * stopped, the link is cut and the thread is joined.
 */
#include "ServerConnection.h"

#include <QByteArray>
#include <QDateTime>

#include "RecordingFileNames.h"
#include "ServerCommands.h"
#include "nox/Cp1250.h"

namespace {

// Atomic because connections may be built on several threads at once. Counting starts at 1, so the
// 0 that a fresh CertificateRefusalReport carries does not match a real connection.
std::atomic<std::uint64_t> nextConnectionId{1};

}  // namespace

// The members are initialised in the order the class declares them, not the order written here. A
// null manager is replaced by a new one, so manager_ is set for the whole life of the object.
CServerConnection::CServerConnection(COrcaDoc* document, nox::CArbiter* arbiter, CServerSettings settings,
                                     std::unique_ptr<nox::VoIPManager> manager)
    : manager_(manager ? std::move(manager) : std::make_unique<nox::VoIPManager>()),
      document_(document),
      arbiter_(arbiter),
      id_(nextConnectionId.fetch_add(1)),
      settings_(std::move(settings)) {
    // Both names go through the same normalising as in their setters, so the stored values have
    // one form however they came in. No lock is needed here, as the worker that could share
    // settings_ has not started yet.
    settings_.RecordingsFileName = NormalizeFileName(settings_.RecordingsFileName);
    settings_.RecordingsFolder = NormalizeFolder(settings_.RecordingsFolder);
    // Started last, because the thread uses this object at once and must find the settings in
    // their final form.
    worker_ = std::jthread([this](std::stop_token stop) { workerProc(std::move(stop)); });
}

CServerConnection::~CServerConnection() {
    try {
        // Marking the link busy makes an isAdministrator call that is still polling give up at its
        // next look instead of waiting out its time. releaseBusy leaves the flag set once the stop
        // has been requested.
        manager_->setBusy(true);
        {
            // Unregistering waits for a notification in progress, so each listener
            // is deleted only once the link can no longer reach it. It comes before
            // the worker is told to stop: a stopped worker disconnects the link at
            // once, and the listeners must not hear that.
            std::lock_guard hold(listenerMutex_);
            for (auto& [listener, registered] : listeners_) {
                stateOf(registered.state).removeListener(*listener);
                listener->connection_ = nullptr;
            }
            listeners_.clear();
        }
        // From here on enqueueCommand refuses new commands, pause returns early and dequeueCommand
        // wakes with null.
        worker_.request_stop();
        // Called from this thread rather than queued, since the worker takes no further command
        // after the stop request.
        manager_->disconnect();
        leaveArbiter();
        retry_.store(0);
        // The Stop command itself is not queued, because the stop has already been requested. What
        // counts is its side effect in enqueueCommand: it empties the queue, so callers waiting on
        // those results get their failure now.
        enqueueCommand(std::make_unique<ThreadCommand>(Stop));
        // The worker uses the manager, the queue and the settings, so it has to end before any
        // member is destroyed.
        if (worker_.joinable()) {
            worker_.join();
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------
// The queue.

void CServerConnection::enqueueCommand(std::unique_ptr<ThreadCommand> command) {
    // Declared outside the locked block so that it is destroyed after queueMutex_ is released.
    // Destroying a ResultCommand completes its result, which can wake a waiting caller, and that
    // should not happen under the queue's lock.
    std::deque<std::unique_ptr<ThreadCommand>> dropped;  // fail outside the lock
    {
        std::lock_guard hold(queueMutex_);
        // Work queued ahead of a disconnect is pointless, so it is thrown away. With StartSending
        // and AddUser waiting, a Disconnect leaves only itself in the queue and AddUser's result
        // completes with failure. A command the worker already holds is not touched.
        if (command->type == Disconnect || command->type == Stop) {
            dropped.swap(queue_);
        }
        // The check sits under the same lock as the push. A refused command lands in dropped and
        // is destroyed on return, so its caller sees a failure instead of waiting for a worker
        // that has gone.
        if (worker_.get_stop_token().stop_requested() || !alive_.load()) {
            dropped.push_back(std::move(command));  // no worker will take it
        } else {
            queue_.push_back(std::move(command));
            queueChanged_.notify_one();
        }
    }
}

// Blocks until a command arrives or a stop is requested, and returns null only for the stop. The
// caller becomes the owner of the command.
std::unique_ptr<CServerConnection::ThreadCommand> CServerConnection::dequeueCommand(std::stop_token stop) {
    std::unique_lock lock(queueMutex_);
    // Asking for the next command is what marks the previous one as finished. It is done under
    // queueMutex_, so isWorkerIdle sees the flag and the queue change together.
    running_ = false;
    queueChanged_.wait(lock, stop, [this] { return !queue_.empty(); });
    // A stop wins even if commands are still queued: they stay in the deque and are not run.
    if (stop.stop_requested() || queue_.empty()) {
        return nullptr;
    }
    std::unique_ptr<ThreadCommand> command = std::move(queue_.front());
    queue_.pop_front();
    // Set before the lock is released, so there is no moment at which the command has left the
    // queue and the worker still looks idle.
    running_ = true;
    return command;
}

bool CServerConnection::isWorkerIdle() const {
    std::lock_guard hold(queueMutex_);
    return queue_.empty() && !running_;
}

void CServerConnection::queueSimple(CommandType type) { enqueueCommand(std::make_unique<ThreadCommand>(type)); }

// Builds a command from its constructor arguments, queues it and returns a read-only handle on its
// result. Its return type is deduced, so the definition has to stand before the functions that use
// it.
template <class Command, class... Args>
auto CServerConnection::queueResult(Args&&... args) {
    auto command = std::make_unique<Command>(std::forward<Args>(args)...);
    // Taken before the command is handed over: afterwards the worker may already have run and
    // destroyed it, or enqueueCommand may have dropped it.
    auto result = command->result;
    enqueueCommand(std::move(command));
    return std::shared_ptr<const typename decltype(result)::element_type>(std::move(result));
}

void CServerConnection::leaveArbiter() {
    if (arbiter_ != nullptr) {
        // Returns once no play thread of this link runs any more.
        arbiter_->deleteManager(manager_.get());
    }
}

void CServerConnection::releaseBusy() {
    // Once the stop is requested, the busy flag belongs to the destructor and must stay set.
    if (!worker_.get_stop_token().stop_requested()) {
        manager_->setBusy(false);
    }
}

// Sleeps on a condition variable that nobody notifies and whose predicate stays false, so only the
// time-out or the stop token ends the wait. A plain sleep would hold up destruction for the full
// time.
bool CServerConnection::pause(int ms, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
    return !stop.stop_requested();
}

std::unique_ptr<CServerConnection::ConnectThreadCommand> CServerConnection::makeConnectCommand() const {
    auto command = std::make_unique<ConnectThreadCommand>();
    // One lock covers all the fields, so the command cannot mix old and new settings. Setters
    // called after this affect the next connect, not the one being queued.
    std::lock_guard hold(settingsMutex_);
    command->Name = settings_.Name;
    command->address = settings_.IP.format();
    command->Port = settings_.Port;
    command->PortSslFlag = settings_.PortSslFlag;
    command->ConnectMode = settings_.ConnectMode;
    command->Login = settings_.Login;
    command->Password = settings_.Password;
    command->Renderer = settings_.Renderer;
    return command;
}

// ---------------------------------------------------------------------------------
// Queued operations.

void CServerConnection::connect() { enqueueCommand(makeConnectCommand()); }
void CServerConnection::disconnect() { queueSimple(Disconnect); }
void CServerConnection::startSending() { queueSimple(StartSending); }
void CServerConnection::stopSending() { queueSimple(StopSending); }
void CServerConnection::startReceiving() { queueSimple(StartReceiving); }
void CServerConnection::stopReceiving() { queueSimple(StopReceiving); }
void CServerConnection::testConnection() { queueSimple(TestConnection); }
void CServerConnection::deactivateSquelch() { queueSimple(DeactivateSquelch); }
void CServerConnection::activateSquelch() { queueSimple(ActivateSquelch); }
void CServerConnection::deactivateAux() { queueSimple(DeactivateAux); }
void CServerConnection::activateAux() { queueSimple(ActivateAux); }
void CServerConnection::deactivateRadio() { queueSimple(DeactivateRadio); }
void CServerConnection::activateRadio() { queueSimple(ActivateRadio); }
void CServerConnection::sendRestart() { queueSimple(SendRestart); }

void CServerConnection::requestRadioData(nox::RadioQuery query) {
    enqueueCommand(std::make_unique<RequestRadioDataCommand>(query));
}

// Fills the command by hand because queueResult can only pass constructor arguments. The image is
// moved along to avoid copying it, and the result is fetched before the command is given away.
std::shared_ptr<const CServerConnection::FlagResult> CServerConnection::upgradeServer(
    const std::array<std::int32_t, 4>& sectionSize, std::vector<std::uint8_t> image) {
    auto command = std::make_unique<FlashUpgradeCommand>();
    command->sectionSize = sectionSize;
    command->image = std::move(image);
    std::shared_ptr<const FlagResult> result = command->result;
    enqueueCommand(std::move(command));
    return result;
}

std::shared_ptr<const CServerConnection::FlagResult> CServerConnection::addUser(const CServerUser& user) {
    if (!user.loginSet || !user.passwordSet || !user.levelSet) {
        // The temporary command is destroyed at the end of this statement, after its result has
        // been copied out. Its destructor completes the result, so the caller receives one that
        // has already failed and nothing reaches the queue.
        return UserCommand(AddUser, user).result;  // fails as it goes
    }
    return queueResult<UserCommand>(AddUser, user);
}

std::shared_ptr<const CServerConnection::FlagResult> CServerConnection::alterUser(const CServerUser& user) {
    if (!user.loginSet || !user.passwordSet || !user.levelSet) {
        return UserCommand(AlterUser, user).result;
    }
    return queueResult<UserCommand>(AlterUser, user);
}

std::shared_ptr<const CServerConnection::FlagResult> CServerConnection::deleteUser(const CServerUser& user) {
    // A deletion identifies the user by login alone, so password and level may be unset here.
    if (!user.loginSet) {
        return UserCommand(DeleteUser, user).result;
    }
    return queueResult<UserCommand>(DeleteUser, user);
}

std::shared_ptr<const CServerConnection::UserListResult> CServerConnection::getUserList() {
    return queueResult<GetUserListCommand>();
}

std::shared_ptr<const CServerConnection::FlagResult> CServerConnection::changeSerialMode(int port,
                                                                                         nox::SerialMode mode) {
    return queueResult<SetSerialParamsCommand>(port, mode);
}

std::shared_ptr<const CServerConnection::FlagResult> CServerConnection::sendPressKey(std::uint8_t key, bool press,
                                                                                     bool release) {
    return queueResult<SendPressKeyCommand>(key, press, release);
}

std::shared_ptr<const CServerConnection::ParameterResult> CServerConnection::accessServerParameter(
    const nox::ParameterOpData& request) {
    return queueResult<AccessServerParameterCommand>(request);
}

std::shared_ptr<const CServerConnection::MainConfigResult> CServerConnection::getMainConfig() {
    // The empty configuration only fills the constructor's parameter; reading and saving share one
    // command class and differ by their type.
    return queueResult<MainConfigCommand>(GetMainConfig, nox::MainConfig{});
}

std::shared_ptr<const CServerConnection::MainConfigResult> CServerConnection::saveMainConfig(
    const nox::MainConfig& config) {
    return queueResult<MainConfigCommand>(SaveMainConfig, config);
}

// ---------------------------------------------------------------------------------
// Direct calls.

bool CServerConnection::sendPassThroughData(int port, const std::uint8_t* bytes, int length) {
    return manager_->sendPassThroughData(port, bytes, length).getCode() == nox::Done;
}

bool CServerConnection::convertToWindows1250(std::string& text) {
    return manager_->convertToWindows1250(text).getCode() == nox::Done;
}

// Polls on the caller's thread while isAdmin gives -1, meaning no answer yet. With the default
// 6000 ms wait and 20 ms step it pauses at most 300 times, then returns false.
bool CServerConnection::isAdministrator() {
    const std::stop_token stop = worker_.get_stop_token();
    // At least 1, so that the remaining time shrinks on each round and the loop ends even if the
    // interval is set to 0.
    const int step = std::max(1, ConnectionTimings::adminPollMs.load());
    for (int left = ConnectionTimings::adminWaitMs.load(); manager_->isAdmin() == -1; left -= step) {
        if (left <= 0 || manager_->isBusy() || !pause(step, stop)) {
            return false;
        }
    }
    return manager_->isAdmin() == 1;
}

bool CServerConnection::isConnected() const { return alive_.load() && manager_->isConnected(); }

bool CServerConnection::isConnectingBroadcast() const { return alive_.load() && manager_->isConnectingBroadcast(); }

QString CServerConnection::getDeviceName() const {
    // The manager's text is in code page 1250 and Qt's is read as UTF-8, so names are converted at
    // this border, in the opposite direction in addMutedUser.
    return QString::fromStdString(nox::cp1250ToUtf8(manager_->getDeviceName()));
}

void CServerConnection::addMutedUser(const QString& login) {
    manager_->addMutedUser(nox::utf8ToCp1250(login.toStdString()));
}

// The manager takes a plain function and a void pointer, so the lambda captures nothing and gets
// the visitor through the context. The const_cast is only there to fit the void pointer; the
// lambda casts back to const before calling.
void CServerConnection::iterateMutedUsers(const std::function<void(const QString&)>& visit) const {
    manager_->iterateMutedUsers(
        [](const std::string& login, void* context) {
            (*static_cast<const std::function<void(const QString&)>*>(context))(
                QString::fromStdString(nox::cp1250ToUtf8(login)));
        },
        const_cast<std::function<void(const QString&)>*>(&visit));
}

// ---------------------------------------------------------------------------------
// Settings.

CServerSettings CServerConnection::getSettings() const {
    std::lock_guard hold(settingsMutex_);
    return settings_;
}

// Copies one field under the lock. Two getters in a row take the lock twice and may straddle a
// change; use getSettings when several values must belong together.
template <class Value>
Value CServerConnection::readSetting(Value CServerSettings::*member) const {
    std::lock_guard hold(settingsMutex_);
    return settings_.*member;
}

template <class Value>
void CServerConnection::writeSetting(Value CServerSettings::*member, Value value) {
    std::lock_guard hold(settingsMutex_);
    settings_.*member = std::move(value);
}

QString CServerConnection::getName() const { return readSetting(&CServerSettings::Name); }
CIPv4Address CServerConnection::getIP() const { return readSetting(&CServerSettings::IP); }
CIPPort CServerConnection::getPort() const { return readSetting(&CServerSettings::Port); }
bool CServerConnection::getPortSslFlag() const { return readSetting(&CServerSettings::PortSslFlag); }
int CServerConnection::getConnectMode() const { return readSetting(&CServerSettings::ConnectMode); }
QString CServerConnection::getLogin() const { return readSetting(&CServerSettings::Login); }
QString CServerConnection::getPassword() const { return readSetting(&CServerSettings::Password); }
QString CServerConnection::getRecordingsFileName() const { return readSetting(&CServerSettings::RecordingsFileName); }
QString CServerConnection::getRecordingsFolder() const { return readSetting(&CServerSettings::RecordingsFolder); }
AudioRenderer CServerConnection::getAudioRenderer() const { return readSetting(&CServerSettings::Renderer); }
int CServerConnection::getRecordingsInactivityPeriod() const {
    return readSetting(&CServerSettings::RecordingsInactivityPeriod);
}
int CServerConnection::getFilteringStrength() const { return readSetting(&CServerSettings::FilteringStrength); }
int CServerConnection::getPTTKey() const { return readSetting(&CServerSettings::PTTKey); }
int CServerConnection::getLPTBit() const { return readSetting(&CServerSettings::LPTBit); }
int CServerConnection::getVolume() const { return readSetting(&CServerSettings::Volume); }
int CServerConnection::getWindowPosX() const { return readSetting(&CServerSettings::WindowPosX); }
int CServerConnection::getWindowPosY() const { return readSetting(&CServerSettings::WindowPosY); }
bool CServerConnection::getConnectAtStartup() const { return readSetting(&CServerSettings::ConnectAtStartup); }
int CServerConnection::getRetransmit() const { return readSetting(&CServerSettings::Retransmit); }
std::vector<std::pair<QString, QString>> CServerConnection::getPanelButtons() const {
    return readSetting(&CServerSettings::PanelButtons);
}

void CServerConnection::setName(const QString& value) { writeSetting(&CServerSettings::Name, value); }
void CServerConnection::setIP(const CIPv4Address& value) { writeSetting(&CServerSettings::IP, value); }
void CServerConnection::setPort(const CIPPort& value) { writeSetting(&CServerSettings::Port, value); }
void CServerConnection::setPortSslFlag(bool value) { writeSetting(&CServerSettings::PortSslFlag, value); }
void CServerConnection::setConnectMode(int value) { writeSetting(&CServerSettings::ConnectMode, value); }
void CServerConnection::setLogin(const QString& value) { writeSetting(&CServerSettings::Login, value); }
void CServerConnection::setPassword(const QString& value) { writeSetting(&CServerSettings::Password, value); }
void CServerConnection::setRecordingsFileName(const QString& value) {
    writeSetting(&CServerSettings::RecordingsFileName, NormalizeFileName(value));
}
void CServerConnection::setRecordingsFolder(const QString& value) {
    writeSetting(&CServerSettings::RecordingsFolder, NormalizeFolder(value));
}
void CServerConnection::setAudioRenderer(AudioRenderer value) { writeSetting(&CServerSettings::Renderer, value); }
void CServerConnection::setRecordingsInactivityPeriod(int value) {
    writeSetting(&CServerSettings::RecordingsInactivityPeriod, value);
    // Called after writeSetting has released settingsMutex_, so the lock is not held during a call
    // into the manager.
    manager_->setTransmitterInactivityPeriod(value);
}
void CServerConnection::setFilteringStrength(int value) { writeSetting(&CServerSettings::FilteringStrength, value); }
void CServerConnection::setPTTKey(int value) { writeSetting(&CServerSettings::PTTKey, value); }
void CServerConnection::setLPTBit(int value) { writeSetting(&CServerSettings::LPTBit, value); }
void CServerConnection::setVolume(int value) { writeSetting(&CServerSettings::Volume, value); }
void CServerConnection::setWindowPosX(int value) { writeSetting(&CServerSettings::WindowPosX, value); }
void CServerConnection::setWindowPosY(int value) { writeSetting(&CServerSettings::WindowPosY, value); }
void CServerConnection::setConnectAtStartup(bool value) { writeSetting(&CServerSettings::ConnectAtStartup, value); }
void CServerConnection::setRetransmit(int value) { writeSetting(&CServerSettings::Retransmit, value); }
void CServerConnection::setPanelButtons(std::vector<std::pair<QString, QString>> value) {
    writeSetting(&CServerSettings::PanelButtons, std::move(value));
}

void CServerConnection::setCertificateRefusalHook(CertificateRefusalHook hook) {
    // The same mutex is held while the hook runs, so this waits for a call in progress. A hook
    // must therefore not call this function itself, as the mutex is not recursive.
    std::lock_guard hold(hookMutex_);
    hook_ = std::move(hook);
}

// A null context leaves the name as it was. Otherwise the context must have been made from a
// CServerConnection pointer, since the cast back is unchecked. The settings are read through the
// locking getters, so this may run on a library thread.
void RecordingFileNameCallback(std::string& fileName, void* context) {
    if (context == nullptr) {
        return;
    }
    const auto& connection = *static_cast<const CServerConnection*>(context);
    const QString base = connection.getRecordingsFileName();
    const QString path = MakeRecordingFilePath(connection.getRecordingsFolder(),
                                               base.isEmpty() ? connection.getName() : base,
                                               QDateTime::currentDateTime());
    fileName = path.toStdString();
}

// ---------------------------------------------------------------------------------
// State listeners.

nox::ManagerState& CServerConnection::stateOf(nox::StateId state) {
    switch (state) {
    case nox::Idle:
        return manager_->getIdle();
    case nox::Receiving:
        return manager_->getReceiving();
    case nox::Sending:
        return manager_->getSending();
    case nox::Administrating:
        return manager_->getAdministrating();
    case nox::Transmitting:
        return manager_->getTransmitting();
    default:
        return manager_->getDisconnected();
    }
}

CConnectionListener* CServerConnection::addStateListener(nox::StateId state,
                                                         std::unique_ptr<CConnectionListener> listener) {
    if (!listener || state < nox::Disconnected || state > nox::Transmitting) {
        return nullptr;
    }
    // The raw pointer is kept because ownership moves into the map below; it serves as the map's
    // key and as the caller's handle for removal.
    CConnectionListener* const held = listener.get();
    std::lock_guard hold(listenerMutex_);
    stateOf(state).addListener(*held);
    held->connection_ = this;
    listeners_.emplace(held, Registered{state, std::move(listener)});
    return held;
}

std::unique_ptr<CConnectionListener> CServerConnection::removeStateListener(CConnectionListener* listener) {
    std::lock_guard hold(listenerMutex_);
    // The pointer is only compared until it is found, so null or a listener already removed gives
    // null without being dereferenced.
    const auto found = listeners_.find(listener);
    if (found == listeners_.end()) {
        return nullptr;
    }
    // Waits for a notification in progress while listenerMutex_ is held, so a listener that called
    // this from its own notification would block itself.
    stateOf(found->second.state).removeListener(*listener);
    // Moved out before the erase, which would otherwise delete the listener along with its entry.
    std::unique_ptr<CConnectionListener> taken = std::move(found->second.listener);
    listeners_.erase(found);
    taken->connection_ = nullptr;
    return taken;
}
