#pragma once
// The radio panel's tables: its controls by slot, the radio keys with their key
// codes, the PC keyboard's keys (as virtual-key codes, which the settings file
// stores for PTTKey) and what each of them does.

#include <array>
#include <cstdint>
#include <optional>

namespace orca::panel {

/// Control ids of the panel's template.
namespace control {
inline constexpr int kPowerLed = 1018, kTransmitLed = 1024, kReceiveLed = 1026, kAuxLed = 1020;
inline constexpr int kPowerLabel = 1132, kTransmitLabel = 1133, kReceiveLabel = 1135, kAuxLabel = 1136;
inline constexpr int kDisplay = 1037, kKnob = 1041, kStatus = 1111;
inline constexpr int kLeftLine = 1134, kRightLine = 1131;
inline constexpr int kPtt = 1014, kSquelch = 1021, kAux = 1023, kOff = 1027;
inline constexpr int kExpand = 1058, kCollapse = 1059;
}  // namespace control

/// Every control whose layout the panel records, in slot order: 0 to 25 the radio
/// keys (0 to 12 the keys that can be held, 13 to 25 the keypad).
inline constexpr std::array<int, 45> kSlotControls = {
    1047, 1049, 1050, 1051, 1052, 1053, 1054, 1056, 1057, 1060, 1038, 1040, 1042, 1013, 1015,
    1016, 1019, 1022, 1025, 1028, 1030, 1032, 1035, 1046, 1048, 1044, 1058, 1059, 1111, 1014,
    1021, 1023, 1027, 1037, 1131, 1132, 1133, 1135, 1136, 1026, 1018, 1024, 1020, 1041, 1134};

inline constexpr int kRadioKeys = 26;
inline constexpr int kHeldKeys = 13;  ///< slots 0 to 12
inline constexpr int kFirstKeypadColumnSlot = 10;
inline constexpr int kKeypadDSlot = 25;

/// The key code each radio key sends.
inline constexpr std::array<std::uint8_t, kRadioKeys> kSlotKeyCodes = {
    126, 127, 120, 121, 122, 123, 124, 125, 129, 128, 42, 43, 44,
    33,  34,  35,  36,  37,  38,  39,  40,  41,  32,  46, 47, 45};

/// Radio producers as the adapters report them.
inline constexpr int kMotorola = 0;
inline constexpr int kKenwood = 1;

/// What a PC key does on the panel.
enum class KeyAction { HoldSlot, ClickKey, KnobUp, KnobDown, Squelch, Aux, Power };

struct PcKey {
    int virtualKey;
    KeyAction action;
    int value;  ///< the slot held or the key code clicked
};

inline constexpr PcKey kPcKeys[] = {
    {45, KeyAction::HoldSlot, 0},  {81, KeyAction::HoldSlot, 0},                                 // Insert, Q
    {46, KeyAction::HoldSlot, 1},  {87, KeyAction::HoldSlot, 1},                                 // Delete, W
    {8, KeyAction::HoldSlot, 2},   {36, KeyAction::HoldSlot, 2},  {69, KeyAction::HoldSlot, 2},  // Backspace, Home, E
    {37, KeyAction::HoldSlot, 3},  {82, KeyAction::HoldSlot, 3},                                 // Left, R
    {38, KeyAction::HoldSlot, 4},  {84, KeyAction::HoldSlot, 4},                                 // Up, T
    {40, KeyAction::HoldSlot, 5},  {89, KeyAction::HoldSlot, 5},                                 // Down, Y
    {39, KeyAction::HoldSlot, 6},  {85, KeyAction::HoldSlot, 6},                                 // Right, U
    {13, KeyAction::HoldSlot, 7},  {35, KeyAction::HoldSlot, 7},  {73, KeyAction::HoldSlot, 7},  // Enter, End, I
    {33, KeyAction::HoldSlot, 8},  {219, KeyAction::HoldSlot, 8},                                // Page Up, [
    {34, KeyAction::HoldSlot, 9},  {221, KeyAction::HoldSlot, 9},                                // Page Down, ]
    {65, KeyAction::HoldSlot, 10}, {66, KeyAction::HoldSlot, 11}, {67, KeyAction::HoldSlot, 12},  // A, B, C
    {48, KeyAction::ClickKey, 32}, {96, KeyAction::ClickKey, 32},
    {49, KeyAction::ClickKey, 33}, {50, KeyAction::ClickKey, 34}, {51, KeyAction::ClickKey, 35},
    {52, KeyAction::ClickKey, 36}, {53, KeyAction::ClickKey, 37}, {54, KeyAction::ClickKey, 38},
    {55, KeyAction::ClickKey, 39}, {56, KeyAction::ClickKey, 40}, {57, KeyAction::ClickKey, 41},
    {97, KeyAction::ClickKey, 33}, {98, KeyAction::ClickKey, 34}, {99, KeyAction::ClickKey, 35},
    {100, KeyAction::ClickKey, 36}, {101, KeyAction::ClickKey, 37}, {102, KeyAction::ClickKey, 38},
    {103, KeyAction::ClickKey, 39}, {104, KeyAction::ClickKey, 40}, {105, KeyAction::ClickKey, 41},
    {68, KeyAction::ClickKey, 45},                                                               // D
    {106, KeyAction::ClickKey, 46}, {188, KeyAction::ClickKey, 46},                              // numeric *, comma
    {111, KeyAction::ClickKey, 47}, {191, KeyAction::ClickKey, 47},                              // numeric /, slash
    {107, KeyAction::KnobUp, 0},   {175, KeyAction::KnobUp, 0},   {187, KeyAction::KnobUp, 0},
    {109, KeyAction::KnobDown, 0}, {174, KeyAction::KnobDown, 0}, {189, KeyAction::KnobDown, 0},
    {110, KeyAction::Squelch, 0},  {190, KeyAction::Squelch, 0},
    {9, KeyAction::Aux, 0},
    {192, KeyAction::Power, 0},
};

/// The panel's action for a virtual key; none for a key the table does not hold.
constexpr std::optional<PcKey> pcKey(int virtualKey) {
    for (const PcKey& key : kPcKeys) {
        if (key.virtualKey == virtualKey) return key;
    }
    return std::nullopt;
}

inline constexpr int kSpaceKey = 32;
inline constexpr int kFirstFunctionKey = 112;  ///< F1
inline constexpr int kLastFunctionKey = 123;   ///< F12

/// The virtual-key code of a Qt key; keypad keys by the keypad modifier, the OEM keys
/// by their place on a US layout. 0 for a key without one.
int virtualKeyOf(int qtKey, bool keypad);

}  // namespace orca::panel
