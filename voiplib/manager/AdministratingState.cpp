#include "manager/AdministratingState.h"

#include <algorithm>
#include <cstdint>

#include "manager/ManagerCore.h"
#include "nox/VoIPManager.h"
#include "wire/RecordLayouts.h"

namespace nox {

namespace {

constexpr ReturnValue result(ReturnCode code) { return {code, Administrating}; }

bool isDeny(const Packet& answer, bool reasonOne) {
    return answer.header.type == RecordType::Deny && (wire::decodeBody<Deny>(answer).reason == 1) == reasonOne;
}

/// What a refusal means: reason 1 the gateway's refusal, any other reason an error.
ReturnValue refusal(const Packet& answer) { return result(isDeny(answer, true) ? Refused : Error); }

/// A parameter head that can be carried: both lengths from 0 to the data field, and
/// their sum from 1 to it. Summed in 64 bits, so no pair of lengths wraps into range.
bool usableParameterHead(const ParameterOp& head) {
    const std::int64_t first = head.length1;
    const std::int64_t second = head.length2;
    const std::int64_t limit = MaxRecordData;
    return first >= 0 && second >= 0 && first <= limit && second <= limit && first + second >= 1 &&
           first + second <= limit;
}

/// A parameter record holding only the head and the first `count` data bytes of
/// `from`; the rest zero.
ParameterOpData parameterPart(const ParameterOpData& from, std::size_t count) {
    ParameterOpData part;
    part.head = from.head;
    std::copy_n(from.data.begin(), std::min(count, from.data.size()), part.data.begin());
    return part;
}

/// Gateways below protocol 1.2 know the upgrade head only as the old type.
std::int32_t upgradeHeadType(const ProtocolInfo& protocol) {
    const bool old = protocol.protocolMajor == 0 || (protocol.protocolMajor == 1 && protocol.protocolMinor < 2);
    return old ? RecordType::FlashUpgradeBefore12 : RecordType::FlashUpgrade;
}

Packet userPacket(std::int32_t type, const std::string& login, const std::string& password,
                  const Privileges& privileges) {
    UserAdd record;
    record.login.assign(login);
    record.password.assign(password);
    record.privileges = privileges;
    record.privileges.reserved = 0;
    return wire::makePacket(type, record);
}

}  // namespace

AdministratingState::Exchange AdministratingState::exchange(const Packet& request) {
    Exchange done;
    done.answer.header.type = RecordType::NoAnswer;
    CommandChannel* channel = core().channel.get();
    if (channel != nullptr && channel->sendPacket(request)) {
        done.written = true;
        channel->receivePacket(done.answer);
    }
    return done;
}

Packet AdministratingState::nextAnswer() {
    Packet answer;
    answer.header.type = RecordType::NoAnswer;
    if (core().channel) {
        core().channel->receivePacket(answer);
    }
    return answer;
}

ReturnValue AdministratingState::commonRule(const Packet& request) {
    const Packet answer = exchange(request).answer;
    return answer.header.type == RecordType::Ack ? result(Done) : refusal(answer);
}

ReturnValue AdministratingState::accessServerParameter(ParameterOpData& data) {
    if (!usableParameterHead(data.head)) {
        return result(Error);
    }
    const auto requestPart = parameterPart(data, static_cast<std::size_t>(data.head.length1));
    const Packet answer = exchange(wire::makePacket(RecordType::ParameterOpReq, requestPart)).answer;
    if (answer.header.type != RecordType::ParameterOpAck) {
        return result(Error);
    }
    const auto reply = wire::decodeBody<ParameterOpData>(answer);
    if (!usableParameterHead(reply.head)) {
        return result(Error);
    }
    // Only the bytes the answer declares are the gateway's; whatever else the packet
    // held never reaches the caller.
    data = parameterPart(reply, static_cast<std::size_t>(reply.head.length1) + reply.head.length2);
    return result(Done);
}

ReturnValue AdministratingState::upgradeServer(const FlashUpgradeData& upgrade) {
    const bool negative =
        std::any_of(upgrade.sectionSize.begin(), upgrade.sectionSize.end(), [](std::int32_t s) { return s < 0; });
    const std::uint64_t total = imageSize(upgrade);
    if (negative || (total > 0 && upgrade.image == nullptr) || !core().channel) {
        return result(Error);
    }
    const std::int32_t headType = upgradeHeadType(manager().getProtocolInfo());
    const Exchange head = exchange(wire::makePacket(headType, FlashUpgrade{upgrade.sectionSize}));
    if (head.answer.header.type == RecordType::Deny) {
        return refusal(head.answer);
    }
    // A head that was not written or not answered leaves the gateway in an unknown
    // state: an image after it could only be taken for something else.
    if (!head.written || head.answer.header.type == RecordType::NoAnswer ||
        head.answer.header.type == RecordType::ConnectionLost) {
        return result(Error);
    }
    if (!core().channel->sendRaw(std::span(upgrade.image, static_cast<std::size_t>(total)))) {
        return result(Error);
    }
    const Packet answer = nextAnswer();
    return answer.header.type == RecordType::Ack ? result(Done) : refusal(answer);
}

ReturnValue AdministratingState::iterateServerUsers(UserListCallback callback, void* context) {
    if (callback == nullptr) {
        return result(Error);
    }
    const Packet head = exchange(wire::makePacket(RecordType::UserListReq)).answer;
    if (head.header.type != RecordType::UserListAck) {
        return refusal(head);
    }
    const std::int32_t announced = wire::decodeBody<UserListAck>(head).count;
    const int count = std::clamp(announced, 0, MaxListedUsers);
    for (int i = 0; i < count; ++i) {
        const Packet answer = nextAnswer();
        if (answer.header.type != RecordType::UserListEntry) {
            return result(Error);
        }
        UserListEntry entry = wire::decodeBody<UserListEntry>(answer);
        // A name that fills its field is cut to 31 characters, as the gateway's texts
        // are, so a reader of the entry always finds its end inside the field.
        entry.login.bytes.back() = '\0';
        callback(entry, context);
    }
    // A longer list is not complete here: saying Done would hide the missing accounts.
    return result(announced > MaxListedUsers ? Error : Done);
}

ReturnValue AdministratingState::getMainConfig(MainConfig& config) {
    const Packet answer = exchange(wire::makePacket(RecordType::MainConfigReq)).answer;
    if (answer.header.type != RecordType::MainConfigGetAck) {
        return refusal(answer);
    }
    config = wire::decodeBody<MainConfigGetAck>(answer).config;
    const auto field = std::span(config.bytes).subspan(ConfigSignedFieldOffset, 4);
    std::int32_t value = 0;
    wire::LeReader(field).i32(value);
    if (value < 0) {
        std::fill(field.begin(), field.end(), std::uint8_t{0});
    }
    return result(Done);
}

ReturnValue AdministratingState::saveMainConfig(const MainConfig& config) {
    MainConfigSave request{config};
    std::uint16_t modelId = 0;
    wire::LeReader(std::span(config.bytes).subspan(ConfigModelIdOffset, 2)).u16(modelId);
    core().loadRadioManager(modelId);
    if (core().adapter) {
        core().adapter->getRadioConfig().writeTo(request.config);
    }
    const Exchange sent = exchange(wire::makePacket(RecordType::MainConfigSave, request));
    if (!sent.written) {
        return result(Error);
    }
    // Saving makes the gateway restart, often before it answers: only a refusal says
    // that the configuration was not taken.
    return sent.answer.header.type == RecordType::Deny ? refusal(sent.answer) : result(Done);
}

ReturnValue AdministratingState::addUser(const std::string& login, const std::string& password,
                                         const Privileges& privileges) {
    return commonRule(userPacket(RecordType::UserAdd, login, password, privileges));
}

ReturnValue AdministratingState::deleteUser(const std::string& login) {
    return commonRule(wire::makePacket(RecordType::UserDelete, UserDelete{FixedText<32>::of(login)}));
}

ReturnValue AdministratingState::alterUser(const std::string& login, const std::string& password,
                                           const Privileges& privileges) {
    return commonRule(userPacket(RecordType::UserAlter, login, password, privileges));
}

ReturnValue AdministratingState::sendRestart() { return commonRule(wire::makePacket(RecordType::RestartReq)); }

ReturnValue AdministratingState::changeSerialMode(int port, SerialMode mode) {
    SerialSetParams record;
    record.port = static_cast<std::uint8_t>(port);
    record.mode = mode;
    return commonRule(wire::makePacket(RecordType::SerialSetParams, record));
}

ReturnValue AdministratingState::sendPassThroughData(int port, const std::uint8_t* data, int length) {
    const std::optional<Packet> packet = serialRecord(RecordType::PassThroughData, port, data, length);
    if (!packet || !core().channel) {
        return result(Error);
    }
    // Not answered; but data that could not be written is not reported as sent.
    return core().channel->sendPacket(*packet) ? result(Done) : result(Error);
}

}  // namespace nox
