#pragma once

#include <cstdint>

namespace nox {

/// What is known about the radio wired to the gateway, one key per item. Value 2 is
/// not used. The bytes of the string items are those of the radio's own frames.
enum class RadioProperty : std::int32_t {
    RadioOn = 0,           ///< boolean: power output line (read back from the output pins)
    Output2 = 1,           ///< boolean: second output line
    Aux = 3,               ///< boolean: auxiliary output line
    RadioAvailable = 4,    ///< boolean: the radio answers on its presence line
    Reserved5 = 5,         ///< boolean: cleared when the radio panel is deactivated
    SquelchActivated = 6,  ///< boolean: squelch works normally (not opened for monitoring)
    AuxState = 7,          ///< boolean: the auxiliary line as read back
    PttUserName = 8,       ///< string (code page 1250): who keyed the radio; absent when PTT is off
    StatusFrame = 9,       ///< string: the radio's last status frame
    IconFrame = 10,        ///< string: the radio's last icon frame
    DisplayUpdated = 11,   ///< boolean, always true: a serial decode produced at least one frame
    DisplayControl = 12,   ///< string: the last clear-all display frame
    DisplayRow1 = 13,      ///< string: display row frames; row r is DisplayRow1 + r
    DisplayRow2 = 14,
    DisplayRow3 = 15,
    DisplayRow4 = 16,
};

}  // namespace nox
