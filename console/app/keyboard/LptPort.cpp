/*
 * Turns a parallel port into a keyboard input: picks a base address, enables its registers through
 * PortIo, sets the data lines to input and returns data and status as one 16-bit reading. The
 * public methods take the mutex and leave the work to the Locked helpers, which expect it held,
 * since std::mutex cannot be locked twice by one thread. base_ is the address wanted and openBase_
 * the one enabled, so after setBaseAddress the two can differ until the next open.
 */
#include "keyboard/LptPort.h"

namespace {

using namespace orca::keyboard::lpt;
// Not-initialise and data direction input, so the keyboard drives the data lines.
constexpr std::uint8_t kControlInput = kControlDirectionIn | kControlNotInit;
constexpr int kSearchedPorts = 2;

}  // namespace

CLptPort::CLptPort(std::unique_ptr<orca::keyboard::PortIo> io) : io_(std::move(io)) {
    std::lock_guard lock(mutex_);
    // These starting values stand when neither LPT1 nor LPT2 reports a base, which gives LPT3 at
    // 0x3BC.
    int found = kLpt3Base;
    int number = kSearchedPorts + 1;
    for (int n = 1; n <= kSearchedPorts; ++n) {
        const std::uint32_t base = io_->parallelPortBase(n);
        if (base != 0) {
            found = base < static_cast<std::uint32_t>(kBaseLimit) ? static_cast<int>(base) : kDefaultBase;
            number = n;
            break;
        }
    }
    name_ = QStringLiteral("LPT%1").arg(number);
    base_ = found;
    openLocked();
}

CLptPort::~CLptPort() {
    std::lock_guard lock(mutex_);
    closeLocked();
}

int CLptPort::getBaseAddress() const {
    std::lock_guard lock(mutex_);
    return base_;
}

QString CLptPort::getName() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void CLptPort::setBaseAddress(int value) {
    std::lock_guard lock(mutex_);
    base_ = value >= 1 && value < kBaseLimit ? value : kDefaultBase;
}

void CLptPort::setName(const QString& name) {
    std::lock_guard lock(mutex_);
    name_ = name;
}

void CLptPort::open() {
    std::lock_guard lock(mutex_);
    openLocked();
}

void CLptPort::close() {
    std::lock_guard lock(mutex_);
    closeLocked();
}

void CLptPort::reopen(int base) {
    std::lock_guard lock(mutex_);
    closeLocked();
    base_ = base >= 1 && base < kBaseLimit ? base : kDefaultBase;
    openLocked();
}

void CLptPort::loadBaseAddress(int base) {
    std::lock_guard lock(mutex_);
    base_ = base;
    if (openBase_ && *openBase_ == base) return;
    closeLocked();
    openLocked();
}

std::uint16_t CLptPort::read() const {
    std::lock_guard lock(mutex_);
    if (!openBase_) return 0xFFFF;
    const std::uint16_t data = io_->readPort(*openBase_);
    const std::uint16_t status = io_->readPort(*openBase_ + kStatusOffset);
    // The shift binds tighter than the OR: data 0xFE with status 0x80 gives 0x80FE.
    return static_cast<std::uint16_t>(data | status << 8);
}

std::uint32_t CLptPort::reportedBase(int n) const {
    std::lock_guard lock(mutex_);
    return io_->parallelPortBase(n);
}

void CLptPort::openLocked() {
    closeLocked();
    // An address from the settings file may be anything: only one whose registers
    // all lie in the port space is tried, and only a range the layer grants is written.
    if (base_ < 1 || base_ > 0xFFFF - kEcrOffset) return;
    // The check above leaves 1 to 64509, so the cast loses nothing and base + 0x402 ends at 0xFFFF
    // at the latest.
    const auto base = static_cast<std::uint16_t>(base_);
    if (!io_->enablePorts(base, base + kControlOffset)) return;
    openBase_ = base;
    const std::uint16_t control = base + kControlOffset;
    io_->writePort(control, io_->readPort(control) | kControlInput);
    const std::uint16_t ecr = base + kEcrOffset;
    // A refusal here leaves the port open, only without byte mode set.
    if (io_->enablePorts(ecr, ecr)) io_->writePort(ecr, io_->readPort(ecr) | kEcrByteMode);
}

void CLptPort::closeLocked() {
    if (!openBase_) return;
    const std::uint16_t base = *openBase_;
    io_->disablePorts(base, base + kControlOffset);
    io_->disablePorts(base + kEcrOffset, base + kEcrOffset);
    openBase_.reset();
}
