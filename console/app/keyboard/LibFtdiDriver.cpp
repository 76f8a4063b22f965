/*
 * Puts one libftdi context behind the FtdiDriver interface. listDevices fills the table in which
 * description and openDevice look up their index, so it has to run first; bit mode and pins then
 * act on the device opened. Without a context each call reports failure.
 */
#include "keyboard/FtdiDriver.h"

#include <ftdi.h>

#include <vector>

namespace orca::keyboard {

namespace {

class LibFtdiDriver final : public FtdiDriver {
public:
    LibFtdiDriver() : context_(ftdi_new()) {
        if (!context_) return;
        // Set on the context before any device is opened, so the limit holds from the first
        // transfer.
        context_->usb_read_timeout = static_cast<int>(kUsbTimeout.count());
        context_->usb_write_timeout = static_cast<int>(kUsbTimeout.count());
    }

    ~LibFtdiDriver() override {
        if (!context_) return;
        // The device is closed and the list freed while the context they came from still exists.
        if (open_) ftdi_usb_close(context_);
        ftdi_list_free(&list_);
        ftdi_free(context_);
    }

    // A copy would hold the same context and list and free them a second time.
    LibFtdiDriver(const LibFtdiDriver&) = delete;
    LibFtdiDriver& operator=(const LibFtdiDriver&) = delete;

    bool isLoaded() const override { return context_ != nullptr; }

    int listDevices() override {
        if (!context_) return -1;
        // The table's pointers belong to the old list, so both go together; a new listing makes
        // earlier indexes invalid.
        devices_.clear();
        ftdi_list_free(&list_);
        // Vendor and product 0: the chip's own identifiers.
        const int count = ftdi_usb_find_all(context_, &list_, 0, 0);
        for (ftdi_device_list* d = list_; d; d = d->next) devices_.push_back(d->dev);
        return count;
    }

    std::optional<std::string> description(int index) override {
        if (!context_ || index < 0 || static_cast<std::size_t>(index) >= devices_.size()) return std::nullopt;
        // The extra zeroed character leaves room for the terminator after 64 characters.
        char text[kDescriptionLength + 1] = {};
        if (ftdi_usb_get_strings(context_, devices_[index], nullptr, 0, text, sizeof text, nullptr, 0) < 0)
            return std::nullopt;
        return std::string(text);
    }

    bool openDevice(int index) override {
        if (!context_ || index < 0 || static_cast<std::size_t>(index) >= devices_.size()) return false;
        open_ = ftdi_usb_open_dev(context_, devices_[index]) == 0;
        return open_;
    }

    bool setBitMode(std::uint8_t mask, std::uint8_t mode) override {
        return context_ && ftdi_set_bitmode(context_, mask, mode) == 0;
    }

    std::optional<std::uint8_t> readPins() override {
        unsigned char pins = 0;
        if (!context_ || ftdi_read_pins(context_, &pins) != 0) return std::nullopt;
        return pins;
    }

    bool closeDevice() override {
        if (!context_) return false;
        // Cleared whatever the close returns, so the destructor does not close again.
        open_ = false;
        return ftdi_usb_close(context_) == 0;
    }

private:
    ftdi_context* context_;
    ftdi_device_list* list_ = nullptr;
    std::vector<libusb_device*> devices_;
    bool open_ = false;
};

}  // namespace

std::unique_ptr<FtdiDriver> makeLibFtdiDriver() { return std::make_unique<LibFtdiDriver>(); }

}  // namespace orca::keyboard
