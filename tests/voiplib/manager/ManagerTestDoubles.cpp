/*
 * Plays the gateway's side of the link from a script in memory, so that the manager can be tested
 * without a network or a radio. ManagerRig builds a manager on these doubles, and each channel
 * opened for it shares one GatewayScript, which a test may change at any time. A sent request is
 * recorded under its requestKey text and puts its scripted answer in a queue, from which
 * receivePacket takes it later. After the login answer FakeUserLinkSetUp fills the core with fakes
 * and makes Idle current. The rig's login and enter empty the call log, so a test sees only what
 * follows them.
 */
#include "ManagerTestDoubles.h"

#include <algorithm>
#include <thread>

#include "manager/AudioStates.h"
#include "manager/DisconnectedState.h"
#include "wire/RecordLayouts.h"

namespace nox::test {

namespace {

// The types whose body is a single word, which requestKey makes part of the key so that a script
// can answer each value differently.
bool carriesValue(std::int32_t type) {
    return type == RecordType::SetPtt || type == RecordType::UnlockSquelch || type == RecordType::SetOutputs ||
           type == RecordType::ClearOutputs;
}

}  // namespace

// Makes the text under which a request is recorded and its answer looked up: the type alone, or
// the type, a colon and a detail. Type 200 with the value 255 gives "200:255".
std::string requestKey(const Packet& packet) {
    const std::int32_t type = packet.header.type;
    if (carriesValue(type)) {
        // The cast to a signed number makes a word with all bits set read as -1 in the key.
        const auto value = static_cast<std::int32_t>(wire::decodeBody<wire::Word>(packet).value);
        return std::to_string(type) + ":" + std::to_string(value);
    }
    if (type == RecordType::SerialGetParamsReq || type == RecordType::SerialFramebufferReq ||
        type == RecordType::SerialFramebufferReqNoDisplay) {
        return std::to_string(type) + ":" + std::to_string(packet.body[0]);
    }
    if (type == RecordType::SerialSendData) {
        // The key holds the length, not the bytes, so two sends of equal length share one scripted
        // answer.
        return std::to_string(type) + ":" + std::to_string(wire::decodeBody<SerialSendData>(packet).length);
    }
    return std::to_string(type);
}

std::vector<std::string> keysOf(const std::vector<Packet>& records) {
    std::vector<std::string> keys;
    for (const Packet& record : records) {
        keys.push_back(requestKey(record));
    }
    return keys;
}

// Asks the condition about every 5 ms until it holds or the bound has passed. The condition is
// asked before the clock is read, so it runs at least once even with a bound of 0, and the wait
// may exceed the bound by one sleep and one call.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The greeting is queued at once, so it is the first record received, ahead of any login answer.
// Without it the first receive finds nothing.
ScriptedChannel::ScriptedChannel(std::shared_ptr<GatewayScript> script) : script_(std::move(script)) {
    if (script_->connectable && script_->sendGreeting) {
        pending_.push_back(wire::makePacket(RecordType::ProtocolInfo, script_->greeting));
    }
}

bool ScriptedChannel::sendPacket(const Packet& packet) {
    // On a lost link the request fails before it is recorded, so it does not show among the sent
    // ones.
    if (script_->lost) {
        return false;
    }
    // Recorded before the answer is chosen, so requests that stay silent or lose the link are
    // listed too.
    const std::string key = requestKey(packet);
    script_->sent.push_back(key);
    script_->packets.push_back(packet);
    // A login is settled by its own flags and never reaches the replies and answers tables below.
    if (packet.header.type == RecordType::LoginReq) {
        if (!script_->answerLogin) {
            return true;
        }
        if (script_->denyLogin) {
            pending_.push_back(wire::makePacket(RecordType::Deny, Deny{1}));
        } else {
            LoginAck ack;
            ack.privileges = script_->loginPrivileges;
            ack.deviceName.assign("HUX-5 test");
            pending_.push_back(wire::makePacket(RecordType::LoginAck, ack));
        }
        return true;
    }
    // Whole packets scripted for a key come before the answers table. They are queued in order,
    // and the entry stays, so it serves each repeat of the request.
    const auto replies = script_->replies.find(key);
    if (replies != script_->replies.end()) {
        pending_.insert(pending_.end(), replies->second.begin(), replies->second.end());
        return true;
    }
    const auto found = script_->answers.find(key);
    const Answer how = found != script_->answers.end() ? found->second : Answer::Ack;
    // These two types get no answer by default. Any entry in the answers table other than Lost is
    // turned into Silent as well; only a packet in replies can answer them.
    const bool unanswered = packet.header.type == RecordType::SerialSendData ||
                            packet.header.type == RecordType::PassThroughData;
    return answer(unanswered && how != Answer::Lost ? Answer::Silent : how, packet.header.type);
}

bool ScriptedChannel::sendRaw(std::span<const std::uint8_t> data) {
    if (script_->lost) {
        return false;
    }
    script_->raw.insert(script_->raw.end(), data.begin(), data.end());
    // The record shows the size, as in "raw:3" for three bytes, while the answer is looked up
    // under plain "raw" whatever the size.
    script_->sent.push_back("raw:" + std::to_string(data.size()));
    const auto found = script_->answers.find("raw");
    // Raw bytes have no record type, so 0 is passed in its place.
    return answer(found != script_->answers.end() ? found->second : Answer::Ack, 0);
}

// Queues the answer for one request. False means that the send itself failed, which is so only for
// Lost; Silent returns true and shows up as a missing answer on the next receive.
bool ScriptedChannel::answer(Answer how, std::int32_t requestType) {
    switch (how) {
    case Answer::Ack:
        // Two requests are answered with the data they ask for instead of a bare Ack.
        if (requestType == RecordType::GpioReadReq) {
            pending_.push_back(wire::makePacket(RecordType::GpioPins, GpioPins{0x810}));
        } else if (requestType == RecordType::SerialGMFrontEmuGetDisplay) {
            pending_.push_back(wire::makePacket(RecordType::SerialGMFrontEmuGetDisplay, script_->display));
        } else {
            pending_.push_back(wire::makePacket(RecordType::Ack));
        }
        break;
    case Answer::Deny:
        pending_.push_back(wire::makePacket(RecordType::Deny, Deny{1}));
        break;
    // Differs from Deny only in the value carried, 2 instead of 1.
    case Answer::DenyOther:
        pending_.push_back(wire::makePacket(RecordType::Deny, Deny{2}));
        break;
    case Answer::OtherType:
        pending_.push_back(wire::makePacket(RecordType::SerialGetParamsAck, SerialGetParamsAck{}));
        break;
    case Answer::Display:
        pending_.push_back(wire::makePacket(RecordType::SerialGMFrontEmuGetDisplay, script_->display));
        break;
    case Answer::Lost:
        // The flag is kept in the script, so every channel sharing it fails from now on until a
        // test resets it. Answers still queued here are dropped.
        script_->lost = true;
        pending_.clear();
        return false;
    case Answer::Silent:
        break;
    }
    return true;
}

void ScriptedChannel::receivePacket(Packet& packet) {
    // Set first, so an empty queue reads as no answer. The call returns at once and never waits.
    packet.header.type = RecordType::NoAnswer;
    if (!pending_.empty()) {
        packet = pending_.front();
        pending_.erase(pending_.begin());
    }
}

// Stands in for building the user's link: fills the core first and enters Idle last, so that
// listeners of Idle find the session, graphs and adapter in place.
ReturnValue FakeUserLinkSetUp::setUp(LoginAttempt& attempt) {
    ManagerCore& core = attempt.core();
    core.privilegesLevel.store(static_cast<int>(attempt.answer().privileges.level));
    core.session = std::make_unique<FakeSession>(log_);
    {
        // The graphs are replaced under their mutex, and the block releases it before the steps
        // that follow. A login has either a transmitter or a receiver with a sender.
        std::lock_guard hold(core.graphsMutex);
        if (attempt.request().transmitterMode) {
            core.transmitter = std::make_unique<FakeTransmitter>(log_);
        } else {
            core.receiver = std::make_unique<FakeReceiver>(log_);
            core.sender = std::make_unique<FakeSender>(log_, senderStarts);
        }
    }
    // 0 is the one model for which the rig's default factory returns an adapter.
    core.loadRadioManager(0);
    core.administrator.store(0);
    core.setLogin(attempt.request().login);
    core.attachNotices();
    // A step that returns false ends the set-up before the change to Idle, with the core already
    // filled.
    if (broadcastStep && !attempt.outsideConnectionLock(broadcastStep)) {
        return {Error, NoState};
    }
    core.changeState(*core.idle);
    return {Success, Idle};
}

ManagerRig::ManagerRig(RadioManagerFactory adapters) {
    ManagerCollaborators parts;
    // The capture copies the shared pointer, so a channel keeps the script alive. The address and
    // port are ignored.
    parts.channelFactory = [script = script](in_addr, int, bool) -> std::unique_ptr<CommandChannel> {
        return std::make_unique<ScriptedChannel>(script);
    };
    parts.radioManagerFactory = adapters ? std::move(adapters)
                                         : [](RadioLink& link, std::uint16_t model) -> std::unique_ptr<RadioManager> {
        return model == 0 ? std::make_unique<FakeRadioManager>(link) : nullptr;
    };
    auto setUpDouble = std::make_unique<FakeUserLinkSetUp>(log);
    // Kept before the move, because the manager owns the double afterwards. The pointer serves
    // tests that adjust the set-up and is good only as long as the manager holds it.
    setUp = setUpDouble.get();
    parts.userLinkSetUp = std::move(setUpDouble);
    manager = std::make_unique<VoIPManager>(std::move(parts));
    core = &ManagerCore::of(*manager);
    manager->setArbiter(&arbiter);
    // The order must follow the values of StateId, since the destructor turns each listener's
    // index back into a state.
    const std::pair<StateId, const char*> names[] = {{Disconnected, "disconnected"}, {Idle, "idle"},
                                                      {Receiving, "receiving"},       {Sending, "sending"},
                                                      {Administrating, "admin"},      {Transmitting, "transmitting"}};
    for (const auto& [id, name] : names) {
        listeners.push_back(std::make_unique<RecordingStateListener>(log, name));
        stateFor(id).addListener(*listeners.back());
    }
}

// Takes the listeners off while the manager and they still exist, so that the states' destruction
// does not call them.
ManagerRig::~ManagerRig() {
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        stateFor(static_cast<StateId>(i)).removeListener(*listeners[i]);
    }
}

ManagerState& ManagerRig::stateFor(StateId id) {
    switch (id) {
    case Idle:
        return manager->getIdle();
    case Receiving:
        return manager->getReceiving();
    case Sending:
        return manager->getSending();
    case Administrating:
        return manager->getAdministrating();
    case Transmitting:
        return manager->getTransmitting();
    // Disconnected comes here, and so does any id without a state object, such as NoState.
    default:
        return manager->getDisconnected();
    }
}

// Connects with fixed data and then empties the call log and the sent requests, also when the
// login failed.
ReturnValue ManagerRig::login() {
    const ReturnValue result = manager->connect("dispatcher", "secret", in_addr{htonl(0x7F000001)}, 5555, false,
                                                ShowMsgBox::All, AudioRenderer{}, false, nullptr, nullptr, 0);
    log.take();
    script->takeSent();
    return result;
}

ReturnValue ManagerRig::loginAdministrator() {
    // Has to be set before connecting, because the login answer copies it. It stays in force for
    // later logins of the rig.
    script->loginPrivileges.level = 0;
    return login();
}

// Changes the state directly, without a request, and drops the calls this causes. Requests already
// recorded in the script stay.
void ManagerRig::enter(StateId state) {
    core->changeState(stateFor(state));
    log.take();
}

// The call is logged even when it is refused. On success only the login is kept, while the channel
// and then the session are destroyed at once. The same login may be added twice.
bool FakeBranches::addBranch(const std::string& login, std::unique_ptr<CommandChannel> channel,
                             std::unique_ptr<VoIPSession> session) {
    branchLog_.add(name_ + ".add(" + login + ")");
    if (!branchesAdded) return false;  // channel and session go with this call, as in the graphs
    logins_.push_back(login);
    channel.reset();
    session.reset();
    return true;
}

bool FakeBranches::removeBranch(const std::string& login) {
    branchLog_.add(name_ + ".remove(" + login + ")");
    const auto found = std::find(logins_.begin(), logins_.end(), login);
    if (found == logins_.end()) return false;
    // Removes the first match only, so a login added twice needs two calls.
    logins_.erase(found);
    return true;
}

}  // namespace nox::test
