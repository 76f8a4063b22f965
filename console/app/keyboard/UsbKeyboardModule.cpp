/*
 * Keeps one FTDI keyboard open and reads its pins, looking for the device again when it is closed
 * or a read fails. The public methods take the mutex and call the Locked helpers, which can then
 * call one another without locking again. findLocked leaves the listing position in index_ for
 * openLocked, so the two run in that order within reopenLocked.
 */
#include "keyboard/UsbKeyboardModule.h"

#include <string_view>

using orca::keyboard::FtdiDriver;

namespace {

bool isKeyboard(std::string_view description) {
    const std::string_view name(CUsbKeyboardModule::kDescription);
    // Both names are cut to the same length, so a description the driver has shortened to that
    // length still matches.
    return description.substr(0, FtdiDriver::kDescriptionLength) == name.substr(0, FtdiDriver::kDescriptionLength);
}

}  // namespace

CUsbKeyboardModule::CUsbKeyboardModule(std::unique_ptr<FtdiDriver> driver) : driver_(std::move(driver)) {
    std::lock_guard lock(mutex_);
    reopenLocked();
}

CUsbKeyboardModule::~CUsbKeyboardModule() {
    std::lock_guard lock(mutex_);
    closeLocked();
}

bool CUsbKeyboardModule::isLibraryLoaded() const {
    std::lock_guard lock(mutex_);
    return driver_->isLoaded();
}

bool CUsbKeyboardModule::isFound() const {
    std::lock_guard lock(mutex_);
    return found_;
}

bool CUsbKeyboardModule::isOpened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

bool CUsbKeyboardModule::reopen() {
    std::lock_guard lock(mutex_);
    return reopenLocked();
}

bool CUsbKeyboardModule::close() {
    std::lock_guard lock(mutex_);
    return closeLocked();
}

bool CUsbKeyboardModule::readKeys(std::uint8_t& keys) {
    std::lock_guard lock(mutex_);
    return readKeysLocked(keys);
}

CUsbKeyboardModule::Reading CUsbKeyboardModule::read() {
    std::lock_guard lock(mutex_);
    Reading r;
    r.libraryLoaded = driver_->isLoaded();
    r.found = found_;
    r.opened = opened_;
    // Comes after the flags are copied, because this call may reopen the device and change found_
    // and opened_.
    r.keysRead = readKeysLocked(r.keys);
    return r;
}

bool CUsbKeyboardModule::reopenLocked() {
    closeLocked();
    found_ = findLocked();
    if (found_) opened_ = openLocked();
    return opened_;
}

bool CUsbKeyboardModule::findLocked() {
    index_ = -1;
    if (!driver_->isLoaded()) return false;
    const int count = driver_->listDevices();
    for (int i = 0; i < count; ++i) {
        const auto description = driver_->description(i);
        if (description && isKeyboard(*description)) {
            index_ = i;
            return true;
        }
    }
    return false;
}

bool CUsbKeyboardModule::openLocked() {
    if (!driver_->openDevice(index_)) return false;
    // The reset has to succeed before bit-bang mode is asked for; if either fails, the device is
    // closed again below.
    if (driver_->setBitMode(0, FtdiDriver::kBitModeReset) && driver_->setBitMode(0, FtdiDriver::kBitModeBitBang))
        return true;
    // A device left open in the wrong mode could not be opened again.
    driver_->closeDevice();
    return false;
}

bool CUsbKeyboardModule::closeLocked() {
    if (!opened_) return false;
    // Cleared before the driver call, so the module counts the device as closed even when closing
    // reports failure.
    opened_ = false;
    return driver_->closeDevice();
}

bool CUsbKeyboardModule::readKeysLocked(std::uint8_t& keys) {
    keys = kAllReleased;
    if (!driver_->isLoaded()) return false;
    // A closed device gets an attempt here and, if the read then fails, one more below, so a
    // single call can reopen twice.
    if (!opened_) reopenLocked();
    if (!opened_) return false;
    if (const auto pins = driver_->readPins()) {
        keys = *pins;
        return true;
    }
    // Unplugged or stalled: one fresh start, then give up until the next read.
    if (reopenLocked()) {
        if (const auto pins = driver_->readPins()) {
            keys = *pins;
            return true;
        }
    }
    closeLocked();
    return false;
}
