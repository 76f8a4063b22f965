#pragma once

// The field list of every record of the control link, in wire order, and the typed
// way between a record and the body bytes of a Packet. Each field list serves the
// writer, the reader and the size counter alike (ByteIo.h).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "nox/Packet.h"
#include "nox/Records.h"
#include "wire/ByteIo.h"

namespace nox::wire {

/// Bodies without a record of their own: none at all, or one 32-bit word.
struct NoBody {
    bool operator==(const NoBody&) const = default;
};
struct Word {
    std::uint32_t value = 0;
    bool operator==(const Word&) const = default;
};

/// R is T, const or not: one field list serves reading and writing.
template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

template <class Io, RecordOf<NoBody> R>
constexpr void fields(Io&, R&) {}

template <class Io, RecordOf<Word> R>
constexpr void fields(Io& io, R& r) {
    io.u32(r.value);
}

template <class Io, RecordOf<Privileges> R>
constexpr void fields(Io& io, R& r) {
    io.u32(r.level);
    io.u32(r.reserved);
    io.u32(r.radioControl);
}

template <class Io, RecordOf<ProtocolInfo> R>
constexpr void fields(Io& io, R& r) {
    io.u16(r.protocolMinor);
    io.u16(r.protocolMajor);
    io.u32(r.reserved);
    io.u16(r.softwareMinor);
    io.u16(r.softwareMajor);
    io.u32(r.softwareBuild);
}

template <class Io, RecordOf<Deny> R>
constexpr void fields(Io& io, R& r) {
    io.u32(r.reason);
}

template <class Io, RecordOf<LoginReq> R>
constexpr void fields(Io& io, R& r) {
    io.text(r.login);
    io.text(r.password);
    io.u32(r.reserved);
}

template <class Io, RecordOf<LoginAck> R>
constexpr void fields(Io& io, R& r) {
    fields(io, r.privileges);
    io.u32(r.rtpPort);
    io.array(r.sessionToken);
    io.i32(r.payloadType);
    io.text(r.deviceName);
    io.array(r.radioTypeData);
}

template <class Io, class R>
    requires RecordOf<R, SetPtt> || RecordOf<R, UnlockSquelch>
constexpr void fields(Io& io, R& r) {
    io.i32(r.state);
}

template <class Io, RecordOf<UserAdd> R>
constexpr void fields(Io& io, R& r) {
    io.text(r.login);
    io.text(r.password);
    fields(io, r.privileges);
}

template <class Io, RecordOf<UserDelete> R>
constexpr void fields(Io& io, R& r) {
    io.text(r.login);
}

template <class Io, RecordOf<UserListAck> R>
constexpr void fields(Io& io, R& r) {
    io.i32(r.count);
}

template <class Io, RecordOf<UserListEntry> R>
constexpr void fields(Io& io, R& r) {
    io.text(r.login);
    fields(io, r.privileges);
}

template <class Io, RecordOf<MainConfig> R>
constexpr void fields(Io& io, R& r) {
    io.array(r.bytes);
}

template <class Io, class R>
    requires RecordOf<R, MainConfigGetAck> || RecordOf<R, MainConfigSave>
constexpr void fields(Io& io, R& r) {
    fields(io, r.config);
}

template <class Io, RecordOf<FlashUpgrade> R>
constexpr void fields(Io& io, R& r) {
    io.array(r.sectionSize);
}

template <class Io, RecordOf<ParameterOp> R>
constexpr void fields(Io& io, R& r) {
    io.u32(r.operation);
    io.i32(r.length1);
    io.i32(r.length2);
}

template <class Io, RecordOf<ParameterOpData> R>
constexpr void fields(Io& io, R& r) {
    fields(io, r.head);
    io.array(r.data);
}

template <class Io, RecordOf<GpioPins> R>
constexpr void fields(Io& io, R& r) {
    io.u32(r.pins);
}

template <class Io, class R>
    requires RecordOf<R, SerialGetParamsReq> || RecordOf<R, SerialFramebufferReq>
constexpr void fields(Io& io, R& r) {
    io.u8(r.port);
}

template <class Io, RecordOf<SerialGetParamsAck> R>
constexpr void fields(Io& io, R& r) {
    io.array(r.data);
}

template <class Io, RecordOf<SerialSetParams> R>
constexpr void fields(Io& io, R& r) {
    io.u8(r.port);
    io.enum8(r.mode);
    io.u32(r.reserved);
    io.u16(r.reserved2);
}

template <class Io, RecordOf<SerialSendData> R>
constexpr void fields(Io& io, R& r) {
    io.u8(r.port);
    io.u16(r.length);
}

template <class Io, RecordOf<SerialData> R>
constexpr void fields(Io& io, R& r) {
    fields(io, r.head);
    io.array(r.data);
}

template <class Io, RecordOf<SerialUploadConfig> R>
constexpr void fields(Io& io, R& r) {
    io.u8(r.port);
    io.u32(r.length);
}

template <class Io, RecordOf<SerialUploadConfigData> R>
constexpr void fields(Io& io, R& r) {
    fields(io, r.head);
    io.array(r.data);
}

template <class Io, RecordOf<SerialGMFrontEmuAction> R>
constexpr void fields(Io& io, R& r) {
    io.array(r.data1);
    io.array(r.data2);
    io.u32(r.length1);
    io.u32(r.length2);
    io.enum32(r.command);
}

template <class Io, RecordOf<SerialGMFrontEmuGetDisplay> R>
constexpr void fields(Io& io, R& r) {
    io.u32(r.cellCount);
    io.u32(r.rowWidth);
    io.array(r.cells);
    io.array(r.trailing);
}

template <class Io, RecordOf<AsyncPttChanged> R>
constexpr void fields(Io& io, R& r) {
    io.u32(r.state);
    io.text(r.user);
}

template <class Io, RecordOf<AsyncGpioChanged> R>
constexpr void fields(Io& io, R& r) {
    io.u32(r.value);
    io.u32(r.mask);
}

template <class Io, RecordOf<AsyncSquelchChanged> R>
constexpr void fields(Io& io, R& r) {
    io.u32(r.state);
}

template <class Io, RecordOf<AsyncUpgradeStatus> R>
constexpr void fields(Io& io, R& r) {
    io.u32(r.result);
    io.array(r.extra);
}

template <class Io, RecordOf<FlashUpgradeFileHeader> R>
constexpr void fields(Io& io, R& r) {
    io.array(r.magic);
    io.i32(r.formatVersion);
    io.u16(r.firmwareMinor);
    io.u16(r.firmwareMajor);
    io.u32(r.buildNumber);
}

template <class Io, RecordOf<SerialParams> R>
constexpr void fields(Io& io, R& r) {
    io.u32(r.rate);
    io.ch(r.parity);
    io.u8(r.stopBits);
}

template <class Io, RecordOf<RandomVal> R>
constexpr void fields(Io& io, R& r) {
    io.array(r.values);
}

/// The bytes a record takes on the wire (for a variable record: with a full tail).
template <class R>
constexpr std::size_t wireSize() {
    SizeCounter counter;
    const R record{};
    fields(counter, record);
    return counter.size();
}

// The sizes of the records on the wire, body only (a frame adds the 4-byte type).
static_assert(wireSize<NoBody>() == 0);
static_assert(wireSize<Word>() == 4);
static_assert(wireSize<Privileges>() == 12);
static_assert(wireSize<ProtocolInfo>() == 16);
static_assert(wireSize<Deny>() == 4);
static_assert(wireSize<LoginReq>() == 68);
static_assert(wireSize<LoginAck>() == 120);
static_assert(wireSize<SetPtt>() == 4);
static_assert(wireSize<UserAdd>() == 76);
static_assert(wireSize<UserDelete>() == 32);
static_assert(wireSize<UserListAck>() == 4);
static_assert(wireSize<UserListEntry>() == 44);
static_assert(wireSize<MainConfig>() == 202);
static_assert(wireSize<MainConfigGetAck>() == 202);
static_assert(wireSize<MainConfigSave>() == 202);
static_assert(wireSize<UnlockSquelch>() == 4);
static_assert(wireSize<FlashUpgrade>() == 16);
static_assert(wireSize<ParameterOp>() == 12);
static_assert(wireSize<ParameterOpData>() == 4108);
static_assert(wireSize<GpioPins>() == 4);
static_assert(wireSize<SerialGetParamsReq>() == 1);
static_assert(wireSize<SerialGetParamsAck>() == 8);
static_assert(wireSize<SerialSetParams>() == 8);
static_assert(wireSize<SerialSendData>() == 3);
static_assert(wireSize<SerialData>() == 4099);
static_assert(wireSize<SerialFramebufferReq>() == 1);
static_assert(wireSize<SerialUploadConfig>() == 5);
static_assert(wireSize<SerialUploadConfigData>() == 4101);
static_assert(wireSize<SerialGMFrontEmuAction>() == 140);
// The display's fields add up to 136 bytes; the gateway sends 144, so the last 8
// bytes belong to the record and are kept.
static_assert(wireSize<SerialGMFrontEmuGetDisplay>() == 144);
static_assert(wireSize<AsyncPttChanged>() == 36);
static_assert(wireSize<AsyncGpioChanged>() == 8);
static_assert(wireSize<AsyncSquelchChanged>() == 4);
static_assert(wireSize<AsyncUpgradeStatus>() == 12);
static_assert(wireSize<FlashUpgradeFileHeader>() == 20);
static_assert(wireSize<SerialParams>() == 6);
static_assert(wireSize<RandomVal>() == 16);

/// Writes `record` at the start of `out`; false when it does not fit.
template <class R>
bool encodeRecord(const R& record, std::span<std::uint8_t> out) {
    LeWriter writer(out);
    fields(writer, record);
    return !writer.failed();
}

/// Reads a record from the start of `in`; false (and `record` partly zero) when `in`
/// is too short.
template <class R>
bool decodeRecord(std::span<const std::uint8_t> in, R& record) {
    LeReader reader(in);
    fields(reader, record);
    return !reader.failed();
}

/// A packet of `type` whose body holds `record`. A variable record goes in whole;
/// the framing sends only as much of its tail as its head gives.
template <class R>
Packet makePacket(std::int32_t type, const R& record) {
    static_assert(wireSize<R>() <= PacketBodySize);
    Packet packet;
    packet.header.type = type;
    encodeRecord(record, std::span(packet.body));
    return packet;
}

/// A packet of `type` without a body.
inline Packet makePacket(std::int32_t type) { return makePacket(type, NoBody{}); }

/// The record in a packet's body.
template <class R>
R decodeBody(const Packet& packet) {
    static_assert(wireSize<R>() <= PacketBodySize);
    R record{};
    decodeRecord(std::span(packet.body), record);
    return record;
}

}  // namespace nox::wire
