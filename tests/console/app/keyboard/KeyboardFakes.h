/*
 * Port accesses reach a map of registers only while their range is enabled, and driver calls are
 * answered from a list of devices and logged in order. FakeKeyboards holds both states, and each
 * call of hardware() wraps them in new fakes, so several objects under test can work on the same
 * registers and devices. Methods that touch the maps, lists and logs lock the state's mutex, so a
 * test may change them while another thread polls. Devices must be listed before they are
 * described, because descriptions come from the last listing.
 */
#pragma once
// Fakes of the keyboards' hardware: port registers and an FTDI driver whose
// devices a test plugs and unplugs. Each fake shares its state with the test,
// which keeps looking at it after the fake has gone into the object under test.

#include "keyboard/FtdiDriver.h"
#include "keyboard/PortIo.h"
#include "settings/ClientSettings.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orca::test {

struct FakePorts {
    mutable std::mutex mutex;
    std::map<std::uint16_t, std::uint8_t> registers;
    std::map<int, std::uint32_t> reported;  ///< port number -> base
    std::set<std::uint16_t> enabled;        ///< first ports of enabled ranges
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    // Calls are logged as they were made, including an enabling that was refused.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> enables, disables;
    bool refuse = false;  ///< no range is a parallel port's

    void set(std::uint16_t port, std::uint8_t value) {
        std::lock_guard lock(mutex);
        registers[port] = value;
    }
    // Reads the register whether or not its range is enabled, unlike readPort(), and gives 0 for
    // one never set.
    std::uint8_t get(std::uint16_t port) const {
        std::lock_guard lock(mutex);
        auto it = registers.find(port);
        return it == registers.end() ? 0 : it->second;
    }
    // Runs f under the lock, for looking at several members at one moment. The plain auto return
    // type drops a reference, so the result is copied out before the lock goes. f must not call
    // set() or get(): the mutex is not recursive and would block.
    template <class F>
    auto with(F f) const {
        std::lock_guard lock(mutex);
        return f(*this);
    }
};

class FakePortIo final : public keyboard::PortIo {
public:
    explicit FakePortIo(std::shared_ptr<FakePorts> state) : s_(std::move(state)) {}

    // A port outside the enabled ranges reads 0xFF, while an enabled one that was never set reads
    // 0.
    std::uint8_t readPort(std::uint16_t port) override {
        std::lock_guard lock(s_->mutex);
        if (!enabledLocked(port)) return 0xFF;
        auto it = s_->registers.find(port);
        return it == s_->registers.end() ? 0 : it->second;
    }
    // A write to a port that is not enabled is dropped and not logged, so the log holds only what
    // reached a register.
    void writePort(std::uint16_t port, std::uint8_t value) override {
        std::lock_guard lock(s_->mutex);
        if (!enabledLocked(port)) return;
        s_->writes.emplace_back(port, value);
        s_->registers[port] = value;
    }
    bool enablePorts(std::uint16_t first, std::uint16_t last) override {
        std::lock_guard lock(s_->mutex);
        s_->enables.emplace_back(first, last);
        if (s_->refuse) return false;
        // Only the first port is remembered, so disabling must name the same first port; the last
        // one is merely logged.
        s_->enabled.insert(first);
        return true;
    }
    void disablePorts(std::uint16_t first, std::uint16_t last) override {
        std::lock_guard lock(s_->mutex);
        s_->disables.emplace_back(first, last);
        s_->enabled.erase(first);
    }
    std::uint32_t parallelPortBase(int n) override {
        std::lock_guard lock(s_->mutex);
        auto it = s_->reported.find(n);
        return it == s_->reported.end() ? 0 : it->second;
    }

private:
    // The caller must already hold the mutex. With 0x378 enabled, 0x378 to 0x37A pass and 0x37B
    // does not.
    bool enabledLocked(std::uint16_t port) const {
        // A range is base..base+2, or the one extended control register.
        for (std::uint16_t first : s_->enabled)
            if (port >= first && port <= first + 2) return true;
        return false;
    }
    std::shared_ptr<FakePorts> s_;
};

struct FakeUsb {
    mutable std::mutex mutex;
    bool loaded = true;
    /// Attached devices by description; nullopt: its description cannot be read.
    std::vector<std::optional<std::string>> devices;
    std::optional<std::uint8_t> pins = 0xFF;  ///< nullopt: reading the pins fails
    bool failOpen = false;
    std::optional<std::uint8_t> failBitMode;  ///< the mode whose setting fails
    std::vector<std::string> calls;
    // -1 while no device is open.
    int openIndex = -1;

    // Devices and pins change under one lock, so no reader meets the new devices with the old
    // pins.
    void plug(std::vector<std::optional<std::string>> attached, std::optional<std::uint8_t> readable) {
        std::lock_guard lock(mutex);
        devices = std::move(attached);
        pins = readable;
    }
    // Empties the log as it returns it, so the next call shows only what happened since.
    std::vector<std::string> takeCalls() {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
};

inline const std::string kKeyboardName = "HUX Voip Control Module";

class FakeFtdiDriver final : public keyboard::FtdiDriver {
public:
    explicit FakeFtdiDriver(std::shared_ptr<FakeUsb> state) : s_(std::move(state)) {}

    bool isLoaded() const override { return s_->loaded; }
    int listDevices() override {
        std::lock_guard lock(s_->mutex);
        s_->calls.push_back("list");
        // A copy is kept for description(), so a device plugged in later is not seen until the
        // next listing.
        listed_ = s_->devices;
        return static_cast<int>(listed_.size());
    }
    std::optional<std::string> description(int index) override {
        std::lock_guard lock(s_->mutex);
        s_->calls.push_back("description " + std::to_string(index));
        // An index beyond the last listing throws std::out_of_range, as does any index before the
        // first one.
        return listed_.at(index);
    }
    bool openDevice(int index) override {
        std::lock_guard lock(s_->mutex);
        s_->calls.push_back("open " + std::to_string(index));
        if (s_->failOpen) return false;
        s_->openIndex = index;
        return true;
    }
    bool setBitMode(std::uint8_t mask, std::uint8_t mode) override {
        std::lock_guard lock(s_->mutex);
        s_->calls.push_back("bitmode " + std::to_string(mask) + " " + std::to_string(mode));
        // Only the mode decides. With no failing mode set the comparison is true for every mode,
        // so the call succeeds.
        return s_->failBitMode != mode;
    }
    std::optional<std::uint8_t> readPins() override {
        std::lock_guard lock(s_->mutex);
        s_->calls.push_back("pins");
        return s_->pins;
    }
    bool closeDevice() override {
        std::lock_guard lock(s_->mutex);
        s_->calls.push_back("close");
        s_->openIndex = -1;
        return true;
    }

private:
    std::shared_ptr<FakeUsb> s_;
    std::vector<std::optional<std::string>> listed_;
};

/// Both keyboards faked: a port at 0x378 with a keyboard attached, nothing on USB.
struct FakeKeyboards {
    std::shared_ptr<FakePorts> ports = std::make_shared<FakePorts>();
    std::shared_ptr<FakeUsb> usb = std::make_shared<FakeUsb>();
    bool outsideRenderer = false;

    FakeKeyboards() {
        ports->reported[1] = 0x378;
        ports->registers[0x378] = 0xFF;  // every data line released
        ports->registers[0x379] = 0x00;  // keyboard present, BUSY clear
    }

    CClientSettings::Hardware hardware() const {
        CClientSettings::Hardware h;
        h.portIo = std::make_unique<FakePortIo>(ports);
        h.ftdi = std::make_unique<FakeFtdiDriver>(usb);
        // The flag is copied, so it must be set before hardware() is called; changing it later
        // does not reach hardware already handed out.
        const bool present = outsideRenderer;
        h.outsideRenderer = [present] { return present; };
        return h;
    }
};

}  // namespace orca::test
