#include "wire/Framing.h"

#include <algorithm>
#include <optional>

#include "wire/RecordLayouts.h"

namespace nox::wire {

namespace {

using T = RecordType;

/// How a body is laid out: a fixed length, or a head that gives its tail's length.
enum class Shape : std::uint8_t {
    Fixed,
    ParameterRequest,  ///< ParameterOp head, then length1 bytes
    ParameterAnswer,   ///< ParameterOp head, then length1 + length2 bytes
    Serial,            ///< SerialSendData head, then its 16-bit length of bytes
    UploadConfig,      ///< SerialUploadConfig head, then its 32-bit length of bytes
};

// The tables a rule belongs to: what each end reads after a type code and what it
// writes. The console's send table also covers the gateway-side types, at their
// sizes, except the user list and the parameter answer.
enum Tables : std::uint8_t {
    ConsoleReads = 1,
    ConsoleSends = 2,
    GatewayReads = 4,
    GatewaySends = 8,
};

struct Rule {
    std::int32_t type;
    Shape shape;
    std::uint16_t body;  ///< the fixed body, or the head of a variable one
    Route route;         ///< where the console's reader hands the record
    std::uint8_t tables;
};

template <class R>
constexpr Rule fixed(std::int32_t type, int tables, Route route = Route::Reply) {
    return {type, Shape::Fixed, static_cast<std::uint16_t>(wireSize<R>()), route, static_cast<std::uint8_t>(tables)};
}
constexpr Rule variable(std::int32_t type, Shape shape, int tables, Route route) {
    const std::size_t head = shape == Shape::Serial         ? wireSize<SerialSendData>()
                             : shape == Shape::UploadConfig ? wireSize<SerialUploadConfig>()
                                                            : wireSize<ParameterOp>();
    return {type, shape, static_cast<std::uint16_t>(head), route, static_cast<std::uint8_t>(tables)};
}

constexpr auto Notice = Route::Notice;
constexpr int CR = ConsoleReads;
constexpr int CS = ConsoleSends;
constexpr int GR = GatewayReads;
constexpr int GS = GatewaySends;

constexpr Rule Rules[] = {
    fixed<ProtocolInfo>(T::ProtocolInfo, CR | CS | GS),
    fixed<Deny>(T::Deny, CR | CS | GS),
    fixed<NoBody>(T::Ack, CR | CS | GS),
    fixed<LoginReq>(T::LoginReq, CR | CS | GR),
    fixed<LoginAck>(T::LoginAck, CR | CS | GS),
    fixed<SetPtt>(T::SetPtt, CR | CS | GR),
    fixed<UserAdd>(T::UserAdd, CR | CS | GR),
    fixed<UserDelete>(T::UserDelete, CR | CS | GR),
    fixed<UserAlter>(T::UserAlter, CR | CS | GR),
    fixed<NoBody>(T::UserListReq, CS | GR),
    fixed<UserListAck>(T::UserListAck, CR | GS),
    fixed<UserListEntry>(T::UserListEntry, CR | GS),
    fixed<NoBody>(T::MainConfigReq, CR | CS | GR),
    fixed<MainConfigGetAck>(T::MainConfigGetAck, CR | CS | GS),
    fixed<MainConfigSave>(T::MainConfigSave, CR | CS | GR),
    fixed<NoBody>(T::RestartReq, CR | CS | GR),
    fixed<UnlockSquelch>(T::UnlockSquelch, CR | CS | GR),
    fixed<FlashUpgrade>(T::FlashUpgradeBefore12, CS | GR),
    variable(T::ParameterOpReq, Shape::ParameterRequest, CS | GR, Route::Reply),
    variable(T::ParameterOpAck, Shape::ParameterAnswer, CR | GS, Route::Reply),
    fixed<FlashUpgrade>(T::FlashUpgrade, CS | GR),
    fixed<Word>(T::ClearOutputs, CR | CS | GR),
    fixed<Word>(T::SetOutputs, CR | CS | GR),
    fixed<NoBody>(T::GpioReadReq, CR | CS | GR),
    fixed<GpioPins>(T::GpioPins, CR | CS | GS),
    fixed<Word>(T::Reply104, CR | CS | GS),
    fixed<NoBody>(T::Reply105, CR | CS | GS),
    fixed<Word>(T::Reply106, CR | CS | GS),
    fixed<NoBody>(T::GpioStateReq, CS | GR),
    fixed<SerialGetParamsReq>(T::SerialGetParamsReq, CR | CS | GR, Notice),
    fixed<SerialGetParamsAck>(T::SerialGetParamsAck, CR | CS | GS, Notice),
    fixed<SerialSetParams>(T::SerialSetParams, CR | CS | GR, Notice),
    variable(T::SerialSendData, Shape::Serial, CR | CS | GR | GS, Notice),
    variable(T::PassThroughData, Shape::Serial, CR | CS | GR | GS, Notice),
    fixed<SerialFramebufferReq>(T::SerialFramebufferReq, CS | GR),
    variable(T::SerialUploadConfig, Shape::UploadConfig, CR | CS | GS, Notice),
    fixed<SerialGMFrontEmuAction>(T::SerialGMFrontEmuAction, CR | CS | GR, Notice),
    // The console asks for the display with the bare type; the gateway answers with it.
    fixed<NoBody>(T::SerialGMFrontEmuGetDisplay, CS | GR),
    fixed<SerialGMFrontEmuGetDisplay>(T::SerialGMFrontEmuGetDisplay, CR | GS),
    fixed<SerialFramebufferReq>(T::SerialFramebufferReqNoDisplay, CS | GR),
    fixed<AsyncPttChanged>(T::AsyncPttChanged, CR | CS | GS, Notice),
    fixed<AsyncGpioChanged>(T::AsyncGpioChanged, CR | CS | GS, Notice),
    fixed<AsyncSquelchChanged>(T::AsyncSquelchChanged, CR | CS | GS, Notice),
    fixed<AsyncUpgradeStatus>(T::AsyncUpgradeStatus, CR | CS | GS, Notice),
};

const Rule* findRule(Tables table, std::int32_t type) {
    const auto found = std::find_if(std::begin(Rules), std::end(Rules), [&](const Rule& rule) {
        return rule.type == type && (rule.tables & table) != 0;
    });
    return found == std::end(Rules) ? nullptr : found;
}

const Rule* readRule(Peer reader, std::int32_t type) {
    return findRule(reader == Peer::Console ? ConsoleReads : GatewayReads, type);
}

const Rule* sendRule(Peer sender, std::int32_t type) {
    return findRule(sender == Peer::Console ? ConsoleSends : GatewaySends, type);
}

bool withinField(std::int64_t length) { return length >= 0 && length <= static_cast<std::int64_t>(MaxRecordData); }

// A head and the longest tail it may give always fit a packet's body.
static_assert(wireSize<ParameterOp>() + MaxRecordData <= PacketBodySize);
static_assert(wireSize<SerialUploadConfig>() + MaxRecordData <= PacketBodySize);

/// The tail length that a variable record's head gives, or none when it is beyond the
/// record's data field. Lengths are added in 64 bits so that no sum can wrap.
std::optional<std::size_t> tailLength(Shape shape, std::span<const std::uint8_t> head) {
    std::int64_t length = 0;
    switch (shape) {
        case Shape::Fixed:
            return 0;
        case Shape::ParameterRequest:
        case Shape::ParameterAnswer: {
            ParameterOp op;
            decodeRecord(head, op);
            if (!withinField(op.length1) || !withinField(op.length2)) {
                return std::nullopt;
            }
            length = std::int64_t{op.length1} + (shape == Shape::ParameterAnswer ? std::int64_t{op.length2} : 0);
            break;
        }
        case Shape::Serial: {
            SerialSendData serial;
            decodeRecord(head, serial);
            length = serial.length;
            break;
        }
        case Shape::UploadConfig: {
            SerialUploadConfig upload;
            decodeRecord(head, upload);
            length = upload.length;
            break;
        }
    }
    if (!withinField(length)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(length);
}

bool complete(const ReadResult& result, std::size_t wanted) {
    return result.outcome == ReadOutcome::Complete && result.count == wanted;
}

FrameStatus endOfRecord(const ReadResult& result) {
    return result.outcome == ReadOutcome::Closed ? FrameStatus::Closed : FrameStatus::ReadFailed;
}

/// Reads all of `into`, or gives the status that ends the record.
std::optional<FrameStatus> readPart(ByteSource& source, std::span<std::uint8_t> into) {
    if (into.empty()) {
        return std::nullopt;
    }
    const ReadResult result = source.readExactly(into);
    if (complete(result, into.size())) {
        return std::nullopt;
    }
    return endOfRecord(result);
}

}  // namespace

FrameRead readFrame(ByteSource& source, Peer reader, Packet& packet) {
    std::array<std::uint8_t, FrameTypeSize> typeBytes{};
    const ReadResult typeRead = source.readExactly(typeBytes);
    if (!complete(typeRead, typeBytes.size())) {
        // Nothing of a record yet: the stream is still in step and the caller may poll
        // again. Part of a type code is as bad as part of a body.
        if (typeRead.count == 0 && typeRead.outcome == ReadOutcome::TimedOut) {
            return {FrameStatus::Idle, Route::Reply};
        }
        return {endOfRecord(typeRead), Route::Reply};
    }
    std::int32_t type = 0;
    LeReader(typeBytes).i32(type);
    packet.header.type = type;

    const Rule* rule = readRule(reader, type);
    if (rule == nullptr) {
        return {FrameStatus::UnknownType, Route::Reply};
    }
    const std::span<std::uint8_t> body(packet.body);
    const auto head = body.first(rule->body);
    if (const auto failed = readPart(source, head)) {
        return {*failed, rule->route};
    }
    const auto tail = tailLength(rule->shape, head);
    if (!tail) {
        return {FrameStatus::BadLength, rule->route};
    }
    if (const auto failed = readPart(source, body.subspan(head.size(), *tail))) {
        return {*failed, rule->route};
    }
    return {FrameStatus::Record, rule->route};
}

EncodedFrame encodeFrame(const Packet& packet, Peer sender, FrameBytes& out) {
    const Rule* rule = sendRule(sender, packet.header.type);
    if (rule == nullptr) {
        return {SendStatus::NotSendable, 0};
    }
    const std::span<const std::uint8_t> body(packet.body);
    const auto tail = tailLength(rule->shape, body.first(rule->body));
    if (!tail) {
        return {SendStatus::BadLength, 0};
    }
    const std::size_t bodySize = rule->body + *tail;
    LeWriter(out).i32(packet.header.type);
    std::copy_n(body.begin(), bodySize, out.begin() + FrameTypeSize);
    return {SendStatus::Ready, FrameTypeSize + bodySize};
}

SendStatus writeFrame(ByteSink& sink, const Packet& packet, Peer sender) {
    FrameBytes frame;
    const EncodedFrame encoded = encodeFrame(packet, sender, frame);
    if (encoded.status != SendStatus::Ready) {
        return encoded.status;
    }
    return sink.writeAll(std::span(frame).first(encoded.size)) ? SendStatus::Ready : SendStatus::WriteFailed;
}

}  // namespace nox::wire
