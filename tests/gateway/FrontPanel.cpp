/*
 * Turns an emulated radio's display and status into the serial bytes its model would send, and
 * reads key presses and queries out of the bytes a console sends. Outgoing frames are appended one
 * after another to a single vector, the display first and the status frame last, with the layout
 * chosen by the radio model. In the other direction, malformed input yields an empty optional or
 * is stepped over, so callers need no error handling. The functions keep no state between calls,
 * so any locking of the panel's data is the caller's task.
 */
#include "FrontPanel.h"

#include <algorithm>

namespace nox::gateway {

namespace {

constexpr std::uint8_t Stx = 0x02;
constexpr std::uint8_t Etx = 0x03;
// A Motorola key frame: 50 F4 24, key, press flag, 00, check byte.
constexpr std::size_t KeyFrameLength = 7;
// Text characters of a GM-380 row and the most a one-row display's frame carries.
constexpr std::size_t Gm380RowText = 14;
constexpr std::size_t OneRowMaxText = 16;
constexpr std::size_t Tk7180Text = 15;

// Byte by byte: GCC 12 at -O3 takes a range insert into a vector that may still be
// empty for an overflow (a false -Wstringop-overflow).
void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.reserve(out.size() + bytes.size());
    for (const std::uint8_t byte : bytes) out.push_back(byte);
}

void append(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
    append(out, std::span(bytes.begin(), bytes.size()));
}

/// The text cut or padded with spaces to `width`.
void appendText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
    }
}

// FF 34 00 11, the position (row in the high nibble), an attribute, 14 characters, a
// last byte.
void appendGm380Row(std::vector<std::uint8_t>& out, int row, const std::string& text) {
    // The shift makes rows 0 to 3 the position bytes 0x00, 0x10, 0x20 and 0x30.
    append(out, {0xFF, 0x34, 0x00, 0x11, static_cast<std::uint8_t>(row << 4), 0x00});
    appendText(out, text, Gm380RowText);
    out.push_back(0x00);
}

// FF 34 00 N, position, attribute, N - 3 characters, a last byte; an empty row is the
// row's clear frame.
void appendOneRow(std::vector<std::uint8_t>& out, const std::string& text) {
    const std::size_t length = std::min(text.size(), OneRowMaxText);
    if (length == 0) {
        append(out, {0xFF, 0x34, 0x00, 0x03, 0x00, 0x40});
        return;
    }
    // The count covers position, attribute and last byte besides the text: "CHANNEL 1" has 9
    // characters and gives 12, and the 16-character cap gives 19.
    append(out, {0xFF, 0x34, 0x00, static_cast<std::uint8_t>(length + 3), 0x00, 0x00});
    appendText(out, text, length);
    out.push_back(0x00);
}

// Each model other than the TK-7180 counts as Motorola here, so a newly added type gets the
// Motorola status frame unless this test changes.
bool isGm(RadioType model) { return model != RadioType::TK7180; }

std::optional<std::pair<std::uint8_t, bool>> keyFrame(std::span<const std::uint8_t> frame) {
    if (frame.size() != KeyFrameLength || frame[0] != 0x50 || frame[1] != 0xF4 || frame[2] != 0x24 ||
        frame[4] > 1 || frame[5] != 0x00) {
        return std::nullopt;
    }
    // The check byte is the complement of the low byte of the sum over bytes 1 to 5; the leading
    // 0x50 is left out. For key 0x30 pressed, F4 + 24 + 30 + 01 + 00 is 0x149, and the complement
    // of 0x49 is 0xB6.
    unsigned sum = 0;
    for (std::size_t i = 1; i <= 5; ++i) sum += frame[i];
    if (frame[6] != static_cast<std::uint8_t>(~sum)) return std::nullopt;
    return std::pair{frame[3], frame[4] == 1};
}

}  // namespace

std::vector<std::uint8_t> frontPanelStatusFrame(RadioType model, const FrontPanelState& panel) {
    std::vector<std::uint8_t> out;
    if (isGm(model)) {
        append(out, {0xF5, 0x30, 0x05, panel.gmStatus, 0x00, 0x00, 0x80});
    } else {
        append(out, {Stx, 'J', 'C'});
        append(out, panel.tkStatus);
        out.push_back(Etx);
    }
    return out;
}

std::vector<std::uint8_t> frontPanelFrames(RadioType model, const FrontPanelState& panel) {
    std::vector<std::uint8_t> out;
    // There is no default branch: a model without a case adds no display bytes, but the status
    // frame below is still appended.
    switch (model) {
        case RadioType::GM380:
            for (int row = 0; row < 4; ++row) appendGm380Row(out, row, panel.rows[static_cast<std::size_t>(row)]);
            break;
        case RadioType::GM360:
        case RadioType::GM660:
        case RadioType::GM1280:
            appendOneRow(out, panel.rows[0]);
            break;
        case RadioType::TK7180:
            append(out, {Stx, 'J', 'E'});
            appendText(out, panel.rows[0], Tk7180Text);
            out.push_back(Etx);
            break;
    }
    append(out, frontPanelStatusFrame(model, panel));
    return out;
}

std::optional<FrontPanelKey> decodeFrontEmuAction(const SerialGMFrontEmuAction& action) {
    // The spans below are cut at seven bytes whatever the action says, so its own length fields
    // have to be compared first.
    if (action.length1 != KeyFrameLength || action.length2 != KeyFrameLength) return std::nullopt;
    const auto press = keyFrame(std::span(action.data1).first(KeyFrameLength));
    const auto release = keyFrame(std::span(action.data2).first(KeyFrameLength));
    // Both frames must be valid and in the order press, release, even when the command plays just
    // one of them.
    if (!press || !release || !press->second || release->second || press->first != release->first) return std::nullopt;
    if (action.command != FrontEmuPress && action.command != FrontEmuRelease && action.command != FrontEmuPressRelease)
        return std::nullopt;
    return FrontPanelKey{press->first, action.command};
}

std::vector<Tk7180Command> tk7180Commands(std::span<const std::uint8_t> bytes) {
    std::vector<Tk7180Command> commands;
    // Adding to i rather than subtracting from size() keeps the unsigned arithmetic from wrapping
    // when fewer than five bytes are given.
    for (std::size_t i = 0; i + 5 <= bytes.size();) {
        const auto c = bytes.subspan(i, 5);
        if (c[0] != Stx || c[4] != Etx) {
            // Moving on by one byte finds a command that starts inside what looked like garbage.
            ++i;
            continue;
        }
        if (c[1] == 'J' && c[2] == 'E' && c[3] == 'S')
            commands.push_back({Tk7180Command::Kind::DisplayQuery});
        else if (c[1] == 'J' && c[2] == 'I' && c[3] == 'A')
            commands.push_back({Tk7180Command::Kind::SecondaryQuery});
        else if (c[1] == '[' && c[2] == '1')
            commands.push_back({Tk7180Command::Kind::KeyPress, c[3]});
        // A framed group with unknown characters is skipped whole as well, without producing a
        // command.
        i += 5;
    }
    return commands;
}

}  // namespace nox::gateway
