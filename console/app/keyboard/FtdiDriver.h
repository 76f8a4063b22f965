#pragma once
// The FTDI chip of the USB dispatcher keyboard, as the keyboard module uses it:
// devices listed and described, one opened, its bit mode set and its pins read.
// The program uses libftdi; tests put a fake in its place.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orca::keyboard {

/// Every USB transfer of the keyboard gives up after this long, so a keyboard
/// that stops answering holds its readers up only briefly.
inline constexpr std::chrono::milliseconds kUsbTimeout{100};

class FtdiDriver {
public:
    static constexpr std::uint8_t kBitModeReset = 0x00;
    static constexpr std::uint8_t kBitModeBitBang = 0x01;
    /// Descriptions are read into a buffer of this many characters.
    static constexpr std::size_t kDescriptionLength = 64;

    virtual ~FtdiDriver() = default;

    /// Whether the driver could be set up; without it nothing else does anything.
    virtual bool isLoaded() const = 0;
    /// Lists the attached FTDI devices: their count, or a negative error.
    virtual int listDevices() = 0;
    /// The USB description of device `index` of the last listing; nullopt on failure.
    virtual std::optional<std::string> description(int index) = 0;
    /// Opens device `index` of the last listing.
    virtual bool openDevice(int index) = 0;
    virtual bool setBitMode(std::uint8_t mask, std::uint8_t mode) = 0;
    /// The pins of the open device, read at once.
    virtual std::optional<std::uint8_t> readPins() = 0;
    virtual bool closeDevice() = 0;
};

/// The driver over libftdi, with USB transfers limited to kUsbTimeout.
std::unique_ptr<FtdiDriver> makeLibFtdiDriver();

}  // namespace orca::keyboard
