/*
 * Answers console records the way a gateway would, without any connection. The answer method picks
 * a branch by record type, decodes the body, reads or changes config_ and returns a Reply whose
 * records are to be written in order. Because config_ holds both the settings and the state that
 * requests change, a later answer reports what an earlier request set; only the login name is kept
 * per session. A firmware upgrade takes two steps: answer tells how many raw bytes follow the
 * head, and imageReply gives the answer once the caller has read them. The free functions at the
 * end build records as packets, and the model uses serialDataPacket for its own radio frames.
 */
#include "GatewayModel.h"

#include <algorithm>

#include "wire/RecordLayouts.h"

namespace nox::gateway {

namespace {

using T = RecordType;

Packet ack() { return wire::makePacket(T::Ack); }
Packet deny(std::uint32_t reason) { return wire::makePacket(T::Deny, Deny{reason}); }

Reply answerWith(std::vector<Packet> records) { return Reply{std::move(records), 0}; }

/// Refusal of a request the gateway cannot carry out.
constexpr std::uint32_t RefusedReason = 1;
/// Refusal of a request the gateway does not understand (an unknown parameter).
constexpr std::uint32_t ErrorReason = 2;

/// Query-or-set requests (PTT, squelch): a set changes the state and is acknowledged;
/// the query (-1) is acknowledged when the state is on.
Reply setOrQuery(std::int32_t state, bool& on) {
    // The query is handled before the assignment below, which would otherwise take -1 as "off" and
    // change the state that was only asked for.
    if (state == -1) return answerWith({on ? ack() : deny(RefusedReason)});
    // Only 1 switches on; 0 and any other value except -1 switch off, and both are acknowledged.
    on = state == 1;
    return answerWith({ack()});
}

// Gives end() for an unknown login, so callers compare before they dereference. The iterator
// points into the vector and does not outlast an erase or a push_back that moves its elements.
std::vector<GatewayUser>::iterator findUser(std::vector<GatewayUser>& users, const std::string& login) {
    return std::find_if(users.begin(), users.end(), [&](const GatewayUser& user) { return user.login == login; });
}

}  // namespace

GatewayModel::GatewayModel(GatewayConfig config) : config_(std::move(config)) {}

Packet GatewayModel::greeting() const { return wire::makePacket(T::ProtocolInfo, config_.greeting); }

// The section sizes are moved into a FlashUpgradeData because imageSize adds them up from that
// record. Sizes of 100, 0, -5 and 20 give 120, as the negative one counts as 0.
std::uint64_t GatewayModel::imageSizeOf(const Packet& head) {
    const FlashUpgrade upgrade = wire::decodeBody<FlashUpgrade>(head);
    FlashUpgradeData data;
    data.sectionSize = upgrade.sectionSize;
    return imageSize(data);
}

// Each request type has one branch here, and a type without a branch ends in the default refusal
// with ErrorReason. An empty Reply means that nothing is written back, which is different from a
// refusal.
Reply GatewayModel::answer(const Packet& request, SessionState& session) {
    switch (request.header.type) {
        case T::LoginReq:
            return login(request, session);
        case T::SetPtt:
            return setOrQuery(wire::decodeBody<SetPtt>(request).state, config_.pttOn);
        case T::UnlockSquelch:
            return setOrQuery(wire::decodeBody<UnlockSquelch>(request).state, config_.squelchOpen);
        case T::ClearOutputs:
            // Only the lines named in the word are cleared and the others stay: pins 0x3F with the
            // word 0x03 leave 0x3C.
            config_.gpioPins &= ~wire::decodeBody<wire::Word>(request).value;
            return answerWith({ack()});
        case T::SetOutputs:
            config_.gpioPins |= wire::decodeBody<wire::Word>(request).value;
            return answerWith({ack()});
        case T::GpioReadReq:
            return answerWith({wire::makePacket(T::GpioPins, GpioPins{config_.gpioPins})});
        case T::GpioStateReq:
            // The state itself follows as a notice.
            return answerWith({ack(), wire::makePacket(T::AsyncGpioChanged, AsyncGpioChanged{config_.gpioPins, config_.gpioMask})});
        case T::SerialGetParamsReq:
            // Port 255 is the console's keep-alive; a real port gets its parameters.
            if (wire::decodeBody<SerialGetParamsReq>(request).port == 255) return answerWith({ack()});
            return answerWith({wire::makePacket(T::SerialGetParamsAck, config_.serialParams)});
        case T::SerialSendData:
            return serialToRadio(request);
        case T::PassThroughData:
            return {};
        case T::SerialFramebufferReq: {
            const std::uint8_t port = wire::decodeBody<SerialFramebufferReq>(request).port;
            // The acknowledgement comes first, then the panel's frames as serial traffic on the
            // port the request named.
            return answerWith({ack(), radioFrames(port, frontPanelFrames(radioModel(), config_.frontPanel))});
        }
        case T::SerialFramebufferReqNoDisplay: {
            // This request is decoded with the same body as the one with display; only the frames
            // that follow differ.
            const std::uint8_t port = wire::decodeBody<SerialFramebufferReq>(request).port;
            return answerWith({ack(), radioFrames(port, frontPanelStatusFrame(radioModel(), config_.frontPanel))});
        }
        case T::SerialGMFrontEmuAction:
            return frontPanelAction(request);
        case T::RestartReq:
            return answerWith({ack()});
        case T::SerialGMFrontEmuGetDisplay:
            return answerWith({wire::makePacket(T::SerialGMFrontEmuGetDisplay, config_.display)});
        case T::UserListReq:
            return userList();
        case T::UserAdd:
        case T::UserAlter:
        case T::UserDelete:
            return userChange(request);
        case T::MainConfigReq:
            return answerWith({wire::makePacket(T::MainConfigGetAck, MainConfigGetAck{config_.mainConfig})});
        case T::MainConfigSave:
            config_.mainConfig = wire::decodeBody<MainConfigSave>(request).config;
            return answerWith({ack()});
        case T::SerialSetParams: {
            const SerialSetParams params = wire::decodeBody<SerialSetParams>(request);
            // Must come before the indexing below. There are two modes, so ports 0 and 1 pass and
            // port 2 is refused with nothing changed.
            if (params.port >= config_.serialModes.size()) return answerWith({deny(RefusedReason)});
            config_.serialModes[params.port] = params.mode;
            return answerWith({ack()});
        }
        case T::ParameterOpReq:
            return parameter(request);
        case T::FlashUpgradeBefore12:
        case T::FlashUpgrade:
            // The acknowledgement goes out before the image is read. The flag is set apart from
            // the size, since an image of 0 bytes still gets its own answer from imageReply.
            return Reply{{ack()}, imageSizeOf(request), true};
        default:
            return answerWith({deny(ErrorReason)});
    }
}

// Uses nothing from the upgrade head: the result and the choice of a notice are read from config_
// at this moment, so they can still be changed between the head and the end of the image.
Reply GatewayModel::imageReply() {
    Reply reply = answerWith({ack()});
    if (config_.upgradeNotice) {
        AsyncUpgradeStatus status;
        status.result = config_.upgradeResult;
        reply.records.push_back(wire::makePacket(T::AsyncUpgradeStatus, status));
    }
    return reply;
}

Packet GatewayModel::radioFrames(std::uint8_t port, const std::vector<std::uint8_t>& frames) const {
    return serialDataPacket(T::SerialSendData, port, frames);
}

// The gateway plays the key frames to the radio, which shows its display again after
// a key went down.
Reply GatewayModel::frontPanelAction(const Packet& request) {
    // An action that holds no key decodes to nothing. It is refused before the key is stored, so
    // keysPressed holds only decoded keys.
    const auto key = decodeFrontEmuAction(wire::decodeBody<SerialGMFrontEmuAction>(request));
    if (!key) return answerWith({deny(RefusedReason)});
    config_.keysPressed.push_back(*key);
    Reply reply = answerWith({ack()});
    // A release is stored and acknowledged like a press, but brings no new display. The frames go
    // out on port 0, whatever the action holds.
    if (key->command != FrontEmuRelease)
        reply.records.push_back(radioFrames(0, frontPanelFrames(radioModel(), config_.frontPanel)));
    return reply;
}

// Serial data to the radio has no answer; a TK-7180 answers its commands with frames.
Reply GatewayModel::serialToRadio(const Packet& request) {
    // For any other radio model the data is dropped without an answer or a change of state.
    if (radioModel() != RadioType::TK7180) return {};
    const SerialData data = wire::decodeBody<SerialData>(request);
    // The data array has a fixed size and the length comes from the request, so the length is cut
    // to the array. Bytes behind the given length are not read as commands.
    const auto bytes = std::span(data.data).first(std::min<std::size_t>(data.head.length, data.data.size()));
    Reply reply;
    // One block of data can hold several commands. Each gets its own record, in the order of the
    // commands, and data without a command gives an empty reply.
    for (const Tk7180Command& command : tk7180Commands(bytes)) {
        // A secondary query is answered with the status frame alone; the other kinds get the full
        // panel frames.
        if (command.kind == Tk7180Command::Kind::SecondaryQuery) {
            reply.records.push_back(radioFrames(data.head.port, frontPanelStatusFrame(radioModel(), config_.frontPanel)));
            continue;
        }
        // These commands join the same list as the console's front-panel actions, so keysPressed
        // keeps the order across both ways in.
        if (command.kind == Tk7180Command::Kind::KeyPress) config_.keysPressed.push_back({command.key, FrontEmuPress});
        reply.records.push_back(radioFrames(data.head.port, frontPanelFrames(radioModel(), config_.frontPanel)));
    }
    return reply;
}

// An unknown login and a wrong password get the same refusal. A failed attempt leaves
// session.loggedIn as it was, so it keeps naming the last login that succeeded.
Reply GatewayModel::login(const Packet& request, SessionState& session) {
    const LoginReq req = wire::decodeBody<LoginReq>(request);
    const auto user = findUser(config_.users, req.login.str());
    if (user == config_.users.end() || user->password != req.password.str()) return answerWith({deny(RefusedReason)});
    session.loggedIn = user->login;
    LoginAck answer;
    answer.privileges = user->privileges;
    answer.rtpPort = config_.rtpPort;
    answer.sessionToken = config_.sessionToken;
    answer.payloadType = config_.payloadType;
    answer.deviceName.assign(config_.deviceName);
    // The same number also steers radioModel(), so the model announced at login is the one whose
    // frames the console receives later.
    answer.radioTypeData[1] = config_.radioModelId;
    return answerWith({wire::makePacket(T::LoginAck, answer)});
}

Reply GatewayModel::userChange(const Packet& request) {
    auto& users = config_.users;
    if (request.header.type == T::UserDelete) {
        const auto user = findUser(users, wire::decodeBody<UserDelete>(request).login.str());
        if (user == users.end()) return answerWith({deny(RefusedReason)});
        users.erase(user);
        return answerWith({ack()});
    }
    const UserAdd change = wire::decodeBody<UserAdd>(request);
    const GatewayUser changed{change.login.str(), change.password.str(), change.privileges};
    const auto user = findUser(users, changed.login);
    const bool adding = request.header.type == T::UserAdd;
    // The comparison covers both requests at once. Adding needs an unknown login (true != true
    // passes, true != false is refused), and altering needs a known one (false != false passes).
    // An empty login is refused for both.
    if (changed.login.empty() || adding != (user == users.end())) return answerWith({deny(RefusedReason)});
    // Altering replaces the whole account, so an empty password in the request becomes the new
    // password. The iterator is used only in the branch that adds nothing.
    if (adding)
        users.push_back(changed);
    else
        *user = changed;
    return answerWith({ack()});
}

Reply GatewayModel::userList() const {
    // The count goes first and matches the number of entries that follow, as both come from the
    // same list. Passwords are not part of the entries.
    Reply reply = answerWith({wire::makePacket(T::UserListAck, UserListAck{static_cast<std::int32_t>(config_.users.size())})});
    for (const GatewayUser& user : config_.users) {
        UserListEntry entry;
        entry.login.assign(user.login);
        entry.privileges = user.privileges;
        reply.records.push_back(wire::makePacket(T::UserListEntry, entry));
    }
    return reply;
}

Reply GatewayModel::parameter(const Packet& request) const {
    ParameterOpData data = wire::decodeBody<ParameterOpData>(request);
    // The model also answers records that never went through the framing's check.
    if (data.head.length1 < 0 || static_cast<std::uint64_t>(data.head.length1) > data.data.size())
        return answerWith({deny(ErrorReason)});
    // Keeps the full length from the request, including a terminating zero, because the value is
    // placed after these bytes.
    const auto nameBytes = std::span(data.data).first(static_cast<std::size_t>(data.head.length1));
    // The lookup name ends at the first zero, or at the given length if there is none. For
    // "orca.name" with its zero, nameBytes has 10 bytes and name has 9 characters.
    const std::string name(nameBytes.begin(), std::find(nameBytes.begin(), nameBytes.end(), 0));

    std::vector<std::uint8_t> value;
    if (const auto found = config_.parameters.find(name); found != config_.parameters.end())
        value = found->second;
    else if (name == MacParameter)
        value.assign(config_.mac.begin(), config_.mac.end());
    else
        return answerWith({deny(ErrorReason)});
    // Name and value share one data field, so their sum is checked before the copy writes the
    // value behind the name.
    if (nameBytes.size() + value.size() > MaxRecordData) return answerWith({deny(ErrorReason)});

    // The answer is the request's record with the value after the name.
    std::copy(value.begin(), value.end(), data.data.begin() + static_cast<std::ptrdiff_t>(nameBytes.size()));
    data.head.length2 = static_cast<std::int32_t>(value.size());
    return answerWith({wire::makePacket(T::ParameterOpAck, data)});
}

// Builds the two frames of a key action. Input longer than a field is cut without notice, and the
// stored lengths are those after the cut, so they match the bytes copied.
Packet frontEmuActionPacket(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                            RadioFrontEmuCommand command) {
    SerialGMFrontEmuAction action;
    const std::size_t firstLength = std::min(first.size(), action.data1.size());
    const std::size_t secondLength = std::min(second.size(), action.data2.size());
    std::copy_n(first.begin(), firstLength, action.data1.begin());
    std::copy_n(second.begin(), secondLength, action.data2.begin());
    action.length1 = static_cast<std::uint32_t>(firstLength);
    action.length2 = static_cast<std::uint32_t>(secondLength);
    action.command = command;
    return wire::makePacket(T::SerialGMFrontEmuAction, action);
}

Packet loginRequest(std::string_view login, std::string_view password) {
    LoginReq request;
    request.login.assign(login);
    request.password.assign(password);
    return wire::makePacket(T::LoginReq, request);
}

// Data beyond MaxRecordData is dropped, not split over several records; a caller with more has to
// send several packets itself. Empty data gives a record of length 0.
Packet serialDataPacket(std::int32_t type, std::uint8_t port, std::span<const std::uint8_t> data) {
    SerialData record;
    record.head.port = port;
    const std::size_t length = std::min(data.size(), MaxRecordData);
    record.head.length = static_cast<std::uint16_t>(length);
    std::copy_n(data.begin(), length, record.data.begin());
    return wire::makePacket(type, record);
}

// Cuts its data like serialDataPacket, but its record has a 32-bit length.
Packet uploadConfigPacket(std::uint8_t port, std::span<const std::uint8_t> data) {
    SerialUploadConfigData record;
    record.head.port = port;
    const std::size_t length = std::min(data.size(), MaxRecordData);
    record.head.length = static_cast<std::uint32_t>(length);
    std::copy_n(data.begin(), length, record.data.begin());
    return wire::makePacket(T::SerialUploadConfig, record);
}

}  // namespace nox::gateway
