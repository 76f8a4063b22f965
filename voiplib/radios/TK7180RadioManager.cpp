/*
 * Supplies the byte patterns that turn this radio's frames into properties, and sends it framed
 * five-byte commands through the link. A query hands back only what the link returns; display
 * texts are decoded through the pattern table. GPIO state is requested from the link directly,
 * without a serial command.
 */
#include "radios/TK7180RadioManager.h"

#include "radios/PatternTable.h"

namespace nox {
namespace {

using patterns::Bytes;
using patterns::Free;
using patterns::join;
using patterns::repeat;

constexpr std::uint8_t Stx = 0x02;
constexpr std::uint8_t Etx = 0x03;

void addTk(Rs232Decoder::Patterns& table, RadioProperty property, const Bytes& pattern, const Bytes& mask,
           const Bytes& extract) {
    patterns::add(table, property, pattern, mask, extract, {});
}

}  // namespace

Rs232Decoder::Patterns tk7180PatternsInit() {
    // Keep the order of these entries: free positions accept any byte, so bytes with ETX at both
    // 18 and 23 fit the first two patterns, and the decoder takes the later one in the table.
    Rs232Decoder::Patterns table;
    // STX J E, 15 text bytes, ETX.
    addTk(table, RadioProperty::DisplayRow1, join({{Stx, 'J', 'E'}, repeat(15, Free), {Etx}}),
          join({repeat(3, 0xFF), repeat(15, 0x00), {0xFF}}), patterns::extractRange(19, 3, 17));
    // STX J E, 20 bytes, ETX: the text and one more character.
    Bytes longText = patterns::extractRange(24, 3, 17);
    // Index 22 is the last of the 20 free bytes, just before ETX at 23; decode appends it after
    // the text.
    longText[22] = 1;
    addTk(table, RadioProperty::DisplayRow1, join({{Stx, 'J', 'E'}, repeat(20, Free), {Etx}}),
          join({repeat(3, 0xFF), repeat(20, 0x00), {0xFF}}), longText);
    // STX J E, 15 text bytes, I, 6 bytes, ETX.
    addTk(table, RadioProperty::DisplayRow1, join({{Stx, 'J', 'E'}, repeat(15, Free), {'I'}, repeat(6, Free), {Etx}}),
          join({repeat(3, 0xFF), repeat(15, 0x00), {0xFF}, repeat(6, 0x00), {0xFF}}),
          patterns::extractRange(26, 3, 24));
    // STX J C, 12 status bytes, ETX.
    addTk(table, RadioProperty::StatusFrame, join({{Stx, 'J', 'C'}, repeat(12, Free), {Etx}}),
          join({repeat(3, 0xFF), repeat(12, 0x00), {0xFF}}), patterns::extractRange(16, 3, 14));
    return table;
}

TK7180RadioManager::TK7180RadioManager(RadioLink& link)
    : RadioManager(link, std::make_unique<TK7180GpioCodec>(), std::make_unique<TK7180Rs232Decoder>(), 2) {}

ReturnValue TK7180RadioManager::sendCommand(const Command& command) const {
    return getLink().sendData(getSerialPort(), command.data(), static_cast<int>(command.size()));
}

ReturnValue TK7180RadioManager::requestRadioData(RadioQuery query, SerialGMFrontEmuGetDisplay*) const {
    switch (query) {
        case QueryGpio:
            return getLink().sendGpioStateReq();
        case QueryDisplay:
            return sendCommand(DisplayQuery);
        case QuerySecondary:
            return sendCommand(SecondaryQuery);
    }
    return {NotAvailable, NoState};
}

ReturnValue TK7180RadioManager::sendPressKey(std::uint8_t key, bool press, bool) const {
    // Tested before press, so these codes give Error even when press is false.
    if (key == Stx || key == Etx) {
        return {Error, NoState};
    }
    if (!press) {
        return {Refused, NoState};
    }
    // Key 'A' goes out as 02 5B 31 41 03.
    return sendCommand(keyCommand(key));
}

}  // namespace nox
