#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nox/RadioFrontEmuCommand.h"
#include "nox/RadioType.h"
#include "nox/Records.h"

namespace nox::gateway {

/// What the emulated radio's front panel shows.
struct FrontPanelState {
    /// Display text by row; a model shows as many rows as its display has (the
    /// GM-1280's rows 2 to 4 are not sent as serial frames).
    std::array<std::string, 4> rows{"CHANNEL 1", "", "", ""};
    /// The Motorola status frame's byte: 0xFF or 0x00.
    std::uint8_t gmStatus = 0xFF;
    /// The TK-7180's status frame: 12 characters.
    std::array<std::uint8_t, 12> tkStatus{'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
};

/// A key press the emulated radio took: the radio's key byte of a Motorola front-panel
/// action with the command that played it, or the TK-7180's key code (command Press).
struct FrontPanelKey {
    std::uint8_t key = 0;
    RadioFrontEmuCommand command = FrontEmuPress;
    bool operator==(const FrontPanelKey&) const = default;
};

/// The serial bytes the radio of `model` sends for its display and its status.
std::vector<std::uint8_t> frontPanelFrames(RadioType model, const FrontPanelState& panel);
/// Only the status frame of the radio of `model`.
std::vector<std::uint8_t> frontPanelStatusFrame(RadioType model, const FrontPanelState& panel);

/// The key of a Motorola front-panel action, when both frames are well-formed key
/// frames (50 F4 24, key, 1 press / 0 release, 00, complement check byte) of one key.
std::optional<FrontPanelKey> decodeFrontEmuAction(const SerialGMFrontEmuAction& action);

/// What the console's serial data asks of a TK-7180.
struct Tk7180Command {
    enum class Kind { DisplayQuery, SecondaryQuery, KeyPress };
    Kind kind;
    std::uint8_t key = 0;  ///< for KeyPress
};
/// The TK-7180 commands (STX, three characters, ETX) in the bytes, in order.
std::vector<Tk7180Command> tk7180Commands(std::span<const std::uint8_t> bytes);

}  // namespace nox::gateway
