/*
 * Reads the keyboard afresh at each call and holds no state, so a failed read counts as released
 * at once.
 */
#include "keyboard/KeyboardLine.h"

#include "keyboard/LptPort.h"
#include "keyboard/UsbKeyboardModule.h"

namespace orca::keyboard {

bool keyboardLinePressed(const CLptPort& port, CUsbKeyboardModule& usb, int line) {
    if (line >= kFirstUsbLine && line <= kLastUsbLine) {
        std::uint8_t keys = CUsbKeyboardModule::kAllReleased;
        return usb.readKeys(keys) && (keys & (1u << (line - kFirstUsbLine))) == 0;
    }
    if (line < 0 || line > kBusyLine) return false;
    const std::uint16_t reading = port.read();
    if (!CLptPort::keyboardPresent(reading)) return false;
    if (line == kBusyLine) return (reading >> 8) & CLptPort::kStatusBusy;
    return (reading & (1u << line)) == 0;
}

}  // namespace orca::keyboard
