#pragma once
// The dispatcher keyboard on a parallel port: its data lines and BUSY, read
// through the port registers. The radio panels' polling threads and the keyboard
// tester read it while the settings dialog may move it to another port, so one
// short lock guards the registers, the address and the name.

#include "keyboard/PortIo.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class CLptPort {
public:
    static constexpr int kDefaultBase = 0x378;
    /// The third port is never asked for: it is taken at its usual address.
    static constexpr int kLpt3Base = 0x3BC;
    /// Addresses from here up are refused by setBaseAddress.
    static constexpr int kBaseLimit = 64505;
    static constexpr std::uint16_t kStatusKeyboardAbsent = 0x48;  ///< either bit set: no keyboard
    static constexpr std::uint16_t kStatusBusy = 0x80;

    /// Finds the first port (LPT1, LPT2, else LPT3 at 0x3BC) and opens it.
    explicit CLptPort(std::unique_ptr<orca::keyboard::PortIo> io = orca::keyboard::makePpdevPortIo());
    ~CLptPort();
    CLptPort(const CLptPort&) = delete;
    CLptPort& operator=(const CLptPort&) = delete;

    int getBaseAddress() const;
    QString getName() const;
    /// Stores the address when it is at least 1 and below 64505, else 0x378.
    void setBaseAddress(int value);
    void setName(const QString& name);

    /// Enables the port's registers and switches its data lines to input.
    void open();
    void close();
    /// Closes the open range and opens the port at `base` (through setBaseAddress).
    void reopen(int base);
    /// Takes an address as stored in the settings file, unchanged; the port is
    /// reopened when it differs from the open one, since the address chooses the device.
    void loadBaseAddress(int base);

    /// Data register in the low byte, status in the high byte; 0xFFFF (no keyboard,
    /// every line released) while no port is open.
    std::uint16_t read() const;
    /// The address the port-I/O layer reports for port n (from 1), 0 when none.
    std::uint32_t reportedBase(int n) const;

    /// Whether a reading shows a keyboard (status bits 0x08 and 0x40 both clear).
    static bool keyboardPresent(std::uint16_t reading) { return ((reading >> 8) & kStatusKeyboardAbsent) == 0; }

private:
    void openLocked();
    void closeLocked();

    mutable std::mutex mutex_;
    std::unique_ptr<orca::keyboard::PortIo> io_;
    int base_ = kDefaultBase;
    QString name_ = QStringLiteral("LPT1");
    std::optional<std::uint16_t> openBase_;  ///< the range enabled, if any
};
