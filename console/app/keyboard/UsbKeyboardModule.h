#pragma once
// The dispatcher keyboard on USB: an FTDI chip whose eight key lines are read as
// one byte in bit-bang mode (1 released, 0 pressed). Radio panels and the
// keyboard tester read it from their own threads; the module's lock keeps the
// check, reopen and read of one caller whole.

#include "keyboard/FtdiDriver.h"

#include <cstdint>
#include <memory>
#include <mutex>

class CUsbKeyboardModule {
public:
    /// The keyboard's USB description, compared over 64 characters.
    static constexpr const char* kDescription = "HUX Voip Control Module";
    static constexpr std::uint8_t kAllReleased = 0xFF;

    /// The keyboard as one reader saw it.
    struct Reading {
        bool libraryLoaded = false;
        bool found = false;   ///< before the read
        bool opened = false;  ///< before the read
        bool keysRead = false;
        std::uint8_t keys = kAllReleased;
    };

    /// Looks for the keyboard and opens it when it is there.
    explicit CUsbKeyboardModule(std::unique_ptr<orca::keyboard::FtdiDriver> driver = orca::keyboard::makeLibFtdiDriver());
    ~CUsbKeyboardModule();
    CUsbKeyboardModule(const CUsbKeyboardModule&) = delete;
    CUsbKeyboardModule& operator=(const CUsbKeyboardModule&) = delete;

    bool isLibraryLoaded() const;
    bool isFound() const;
    bool isOpened() const;

    /// Closes the device, looks for the keyboard and opens it; whether it is open.
    bool reopen();
    bool close();
    /// The key byte; reopens the device when it is not open, and once more when a
    /// read fails. 255 and false when the keys could not be read.
    bool readKeys(std::uint8_t& keys);
    /// The flags, then the keys, under one hold of the lock.
    Reading read();

private:
    bool reopenLocked();
    bool findLocked();
    bool openLocked();
    bool closeLocked();
    bool readKeysLocked(std::uint8_t& keys);

    mutable std::mutex mutex_;
    std::unique_ptr<orca::keyboard::FtdiDriver> driver_;
    bool found_ = false;
    bool opened_ = false;
    int index_ = -1;  ///< the keyboard in the driver's last listing
};
