#pragma once
// The dispatcher-keyboard line a radio panel uses as its PTT (`LPTBit`): 0 to 7
// the parallel port's data lines, 8 its BUSY line, 9 to 16 the USB keyboard's
// key bits 0 to 7. A keyboard that is absent or cannot be read has every line
// released, so a PTT held on a keyboard that goes away is let go.

class CLptPort;
class CUsbKeyboardModule;

namespace orca::keyboard {

inline constexpr int kBusyLine = 8;
inline constexpr int kFirstUsbLine = 9;
inline constexpr int kLastUsbLine = 16;

/// Whether the line is pressed now; false for a line number that is no line.
bool keyboardLinePressed(const CLptPort& port, CUsbKeyboardModule& usb, int line);

}  // namespace orca::keyboard
