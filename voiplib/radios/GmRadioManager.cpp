#include "radios/GmRadioManager.h"

#include <cstddef>

#include "radios/PatternTable.h"

namespace nox {
namespace {

using patterns::Bytes;
using patterns::Free;
using patterns::join;
using patterns::repeat;

// The answer byte that the Motorola tables carry with every frame; it is never sent.
constexpr std::array<std::uint8_t, 1> GmResponse{0x50};

void addGm(Rs232Decoder::Patterns& table, RadioProperty property, const Bytes& pattern, const Bytes& mask,
           const Bytes& extract) {
    patterns::add(table, property, pattern, mask, extract, GmResponse);
}

RadioProperty displayRow(int row) {
    return static_cast<RadioProperty>(static_cast<int>(RadioProperty::DisplayRow1) + row);
}

// FF 34 00 03 c 40: a clear frame; c = F0 clears the whole display, 00 to 30 one row.
void addClearFrame(Rs232Decoder::Patterns& table, std::uint8_t what, RadioProperty property) {
    addGm(table, property, {0xFF, 0x34, 0x00, 0x03, what, 0x40}, repeat(6, 0xFF), patterns::extractAt(6, {0, 4}));
}

// Status frames F5 30 05 {FF|00} x 00 and icon frames F5 35 {03|00} x x x; each
// pattern pair takes the last byte's top bit either way.
void addStatusAndIconFrames(Rs232Decoder::Patterns& table) {
    const Bytes statusMask{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x80};
    for (const std::uint8_t status : {0xFF, 0x00}) {
        for (const std::uint8_t last : {0x80, 0x00}) {
            addGm(table, RadioProperty::StatusFrame, {0xF5, 0x30, 0x05, status, Free, 0x00, last}, statusMask,
                  patterns::extractAt(7, {3}));
        }
    }
    const Bytes iconMask{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80};
    for (const std::uint8_t kind : {0x03, 0x00}) {
        for (const std::uint8_t last : {0x00, 0x80}) {
            addGm(table, RadioProperty::IconFrame, {0xF5, 0x35, kind, Free, Free, Free, last}, iconMask,
                  patterns::extractRange(7, 2, 5));
        }
    }
}

// The one-row displays send text frames of any count from 19 down to 4: FF 34 00 N,
// N - 1 text bytes and a last byte that only bit 3 of is read.
void addOneRowTextFrames(Rs232Decoder::Patterns& table) {
    for (std::size_t n = 19; n >= 4; --n) {
        const std::size_t length = n + 4;
        const Bytes mask = join({repeat(4, 0xFF), repeat(n - 1, 0x00), {0x08}});
        for (const std::uint8_t last : {0x00, 0x08}) {
            addGm(table, RadioProperty::DisplayRow1,
                  join({{0xFF, 0x34, 0x00, static_cast<std::uint8_t>(n)}, repeat(n - 1, Free), {last}}), mask,
                  patterns::extractRange(length, 4, n + 2));
        }
    }
}

void addOneRowTable(Rs232Decoder::Patterns& table, bool clearsOtherRows) {
    addOneRowTextFrames(table);
    addClearFrame(table, 0xF0, RadioProperty::DisplayControl);
    addClearFrame(table, 0x00, RadioProperty::DisplayRow1);
    if (clearsOtherRows) {
        for (int row = 1; row < 4; ++row) {
            addClearFrame(table, static_cast<std::uint8_t>(row << 4), displayRow(row));
        }
    }
    addStatusAndIconFrames(table);
}

// Byte 0x00 is a key code the radio has no key for.
constexpr std::uint8_t NoKey = 0x00;

constexpr std::array<std::uint8_t, 256> RadioKeys = [] {
    std::array<std::uint8_t, 256> keys{};
    for (int code = 32; code <= 41; ++code) {
        keys[code] = static_cast<std::uint8_t>(0x30 + code - 32);  // the digits
    }
    keys[42] = 0x2A;
    keys[43] = 0x2B;
    keys[44] = 0x2C;
    keys[46] = 0x3A;
    keys[47] = 0x3B;
    keys[120] = 0x07;
    keys[121] = 0x03;
    keys[122] = 0x04;
    keys[123] = 0x05;
    keys[124] = 0x02;
    keys[125] = 0x06;
    keys[126] = 0x08;
    keys[127] = 0x09;
    keys[128] = 0x0B;
    keys[129] = 0x0A;
    return keys;
}();

// The radio's display characters where they differ from code page 1250 (Polish
// letters and two signs); the rest are code page 1250 already.
constexpr std::array<std::uint8_t, 256> CharacterMap = [] {
    std::array<std::uint8_t, 256> map{};
    for (int c = 0; c < 256; ++c) {
        map[c] = definedCp1250OrQuestionMark(static_cast<std::uint8_t>(c));
    }
    map[0x18] = 0xFE;
    map[0x1A] = 0xFD;
    map[0xA1] = 0xB9;  // ą
    map[0xA2] = 0xE6;  // ć
    map[0xA6] = 0xEA;  // ę
    map[0xAB] = 0xB3;  // ł
    map[0xAC] = 0xF1;  // ń
    map[0xB0] = 0x9C;  // ś
    map[0xB8] = 0x9F;  // ź
    map[0xB9] = 0xBF;  // ż
    map[0xD3] = 0xF3;  // ó
    return map;
}();

constexpr GmModel Gm360{RadioType::GM360, 1, "Motorola GM-360", false};
constexpr GmModel Gm380{RadioType::GM380, 4, "Motorola GM-380", false};
constexpr GmModel Gm660{RadioType::GM660, 1, "Motorola GM-660", true};
constexpr GmModel Gm1280{RadioType::GM1280, 4, "Motorola GM-1280", true};

}  // namespace

Rs232Decoder::Patterns gm380PatternsInit() {
    Rs232Decoder::Patterns table;
    // FF 34 00 11, a position byte whose high nibble is the row, 15 text bytes and a
    // last byte that only bit 0 of is read.
    const Bytes mask = join({{0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, repeat(15, 0x00), {0x01}});
    for (int row = 0; row < 4; ++row) {
        for (const std::uint8_t last : {0x00, 0x01}) {
            addGm(table, displayRow(row),
                  join({{0xFF, 0x34, 0x00, 0x11, static_cast<std::uint8_t>(row << 4)}, repeat(15, Free), {last}}),
                  mask, patterns::extractRange(21, 4, 19));
        }
    }
    addClearFrame(table, 0xF0, RadioProperty::DisplayControl);
    for (int row = 0; row < 4; ++row) {
        addClearFrame(table, static_cast<std::uint8_t>(row << 4), displayRow(row));
    }
    addStatusAndIconFrames(table);
    return table;
}

Rs232Decoder::Patterns gm360PatternsInit() {
    Rs232Decoder::Patterns table;
    addOneRowTable(table, false);
    return table;
}

Rs232Decoder::Patterns gm1280PatternsInit() {
    Rs232Decoder::Patterns table;
    addOneRowTable(table, true);
    return table;
}

GmRadioManager::GmRadioManager(RadioLink& link, const GmModel& model, std::unique_ptr<GpioCodec> codec,
                               std::unique_ptr<Rs232Decoder> decoder)
    : RadioManager(link, std::move(codec), std::move(decoder)), model_(model) {}

ReturnValue GmRadioManager::requestRadioData(RadioQuery query, SerialGMFrontEmuGetDisplay* display) const {
    switch (query) {
        case QueryGpio:
            return getLink().sendGpioStateReq();
        case QueryDisplay:
            return model_.frontPanelDisplay ? getLink().gmFrontEmuGetDisplay(display)
                                            : getLink().sendFrameBufferStateReq();
        case QuerySecondary:
            if (model_.frontPanelDisplay) {
                return getLink().sendFrameBufferStateReqNoDisplay();
            }
            break;
    }
    return {NotAvailable, NoState};
}

std::optional<std::uint8_t> GmRadioManager::radioKeyByte(std::uint8_t keyCode) noexcept {
    const std::uint8_t key = RadioKeys[keyCode];
    if (key == NoKey) {
        return std::nullopt;
    }
    return key;
}

GmRadioManager::KeyFrame GmRadioManager::keyFrame(std::uint8_t radioKey, bool press) noexcept {
    KeyFrame frame{0x50, 0xF4, 0x24, radioKey, static_cast<std::uint8_t>(press ? 1 : 0), 0x00, 0x00};
    unsigned sum = 0;
    for (std::size_t i = 1; i <= 5; ++i) {
        sum += frame[i];
    }
    frame[6] = static_cast<std::uint8_t>(~sum);
    return frame;
}

ReturnValue GmRadioManager::sendPressKey(std::uint8_t key, bool press, bool release) const {
    const std::optional<std::uint8_t> radioKey = radioKeyByte(key);
    if (!radioKey) {
        return {Error, NoState};
    }
    if (!press && !release) {
        return {Refused, NoState};
    }
    const KeyFrame pressFrame = keyFrame(*radioKey, true);
    const KeyFrame releaseFrame = keyFrame(*radioKey, false);
    const RadioFrontEmuCommand command = press && release ? FrontEmuPressRelease
                                         : press          ? FrontEmuPress
                                                          : FrontEmuRelease;
    // The request's own result: a key press the gateway refused or never answered
    // did not happen.
    return getLink().gmFrontEmuAction(pressFrame.data(), releaseFrame.data(), static_cast<int>(pressFrame.size()),
                                      static_cast<int>(releaseFrame.size()), command);
}

std::uint8_t GmRadioManager::convertCharToWindows1250(std::uint8_t character) { return CharacterMap[character]; }

GM360RadioManager::GM360RadioManager(RadioLink& link)
    : GmRadioManager(link, Gm360, std::make_unique<GM360GpioCodec>(), std::make_unique<GM360Rs232Decoder>()) {}

GM380RadioManager::GM380RadioManager(RadioLink& link)
    : GmRadioManager(link, Gm380, std::make_unique<GM380GpioCodec>(), std::make_unique<GM380Rs232Decoder>()) {}

GM660RadioManager::GM660RadioManager(RadioLink& link)
    : GmRadioManager(link, Gm660, std::make_unique<GM660GpioCodec>(), std::make_unique<GM660Rs232Decoder>()) {}

GM1280RadioManager::GM1280RadioManager(RadioLink& link)
    : GmRadioManager(link, Gm1280, std::make_unique<GM1280GpioCodec>(), std::make_unique<GM1280Rs232Decoder>()) {}

}  // namespace nox
