/*
 * Carries out port reads and writes as ioctl calls on Linux ppdev devices. enablePorts finds the
 * parport whose base address equals the first port, opens and claims its device node and keeps it
 * in open_ under that base. readPort and writePort look the device up there and turn the offset
 * into a data, status or control request. One mutex guards open_ and the devices in it; baseOf
 * reads only procfs files and touches no shared state.
 */
#include "keyboard/PortIo.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace orca::keyboard {

namespace {

using namespace lpt;
// Parallel ports the driver numbers from 0; more than this many is no PC.
constexpr int kMaxPorts = 16;
constexpr std::uint8_t kNothing = 0xFF;

class PpdevPortIo final : public PortIo {
public:
    explicit PpdevPortIo(std::filesystem::path root) : root_(std::move(root)) {}
    ~PpdevPortIo() override {
        for (auto& [base, device] : open_) release(device);
    }

    std::uint8_t readPort(std::uint16_t port) override {
        std::lock_guard lock(mutex_);
        // The pointer from find leads into open_, so it may be used only while the lock is held.
        auto [device, offset] = find(port);
        if (!device) return kNothing;
        unsigned char value = kNothing;
        switch (offset) {
            case 0: return ioctl(device->fd, PPRDATA, &value) == 0 ? value : kNothing;
            case kStatusOffset: return ioctl(device->fd, PPRSTATUS, &value) == 0 ? value : kNothing;
            case kControlOffset: return ioctl(device->fd, PPRCONTROL, &value) == 0 ? value : kNothing;
            // The driver does not read the extended control register back; what
            // was last written stands for it.
            case kEcrOffset: return device->ecrEnabled ? device->ecr : kNothing;
            default: return kNothing;
        }
    }

    void writePort(std::uint16_t port, std::uint8_t value) override {
        std::lock_guard lock(mutex_);
        auto [device, offset] = find(port);
        if (!device) return;
        if (offset == kControlOffset) {
            // The driver sets the data direction on its own; the control write
            // carries the other bits.
            int reverse = (value & kControlDirectionIn) ? 1 : 0;
            ioctl(device->fd, PPDATADIR, &reverse);
            // A value of 0x2C, for example, sets the direction to input and then writes 0x0C to
            // the control register.
            unsigned char control = value & ~kControlDirectionIn;
            ioctl(device->fd, PPWCONTROL, &control);
        } else if (offset == kEcrOffset && device->ecrEnabled) {
            device->ecr = value;
            if (value & kEcrByteMode) {
                int mode = IEEE1284_MODE_BYTE;
                ioctl(device->fd, PPSETMODE, &mode);
            }
        }
    }

    bool enablePorts(std::uint16_t first, std::uint16_t) override {
        std::lock_guard lock(mutex_);
        // The extended control register belongs to a port already claimed.
        if (first >= kEcrOffset) {
            // Port 0x77A less 0x402 is 0x378, so the request succeeds when the port at 0x378 is
            // claimed. Otherwise the number is tried below as a base address of its own.
            if (auto it = open_.find(first - kEcrOffset); it != open_.end()) {
                it->second.ecrEnabled = true;
                return true;
            }
        }
        // A second request for a claimed base must not open the device again, since the map holds
        // one descriptor for each base.
        if (open_.count(first)) return true;
        for (int n = 1; n <= kMaxPorts; ++n) {
            if (baseOf(n) != first) continue;
            const std::string path = (root_ / "dev" / ("parport" + std::to_string(n - 1))).string();
            // O_NOFOLLOW refuses a symbolic link in place of the device node, and O_CLOEXEC keeps
            // the descriptor out of programs started with exec.
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) return false;
            // ppdev wants the port claimed before its registers are used; when the claim fails the
            // descriptor is closed here, as nothing else holds it yet.
            if (ioctl(fd, PPCLAIM) != 0) {
                ::close(fd);
                return false;
            }
            open_.emplace(first, Device{fd});
            return true;
        }
        return false;
    }

    void disablePorts(std::uint16_t first, std::uint16_t) override {
        std::lock_guard lock(mutex_);
        // Naming the base gives up the whole device, extended register included. Naming the
        // extended register only clears its flag and leaves the port claimed.
        if (auto it = open_.find(first); it != open_.end()) {
            release(it->second);
            open_.erase(it);
        } else if (first >= kEcrOffset) {
            if (auto base = open_.find(first - kEcrOffset); base != open_.end()) base->second.ecrEnabled = false;
        }
    }

    std::uint32_t parallelPortBase(int n) override { return n >= 1 && n <= kMaxPorts ? baseOf(n) : 0; }

private:
    struct Device {
        int fd = -1;
        bool ecrEnabled = false;
        std::uint8_t ecr = 0;
    };

    static void release(Device& device) {
        ioctl(device.fd, PPRELEASE);
        ::close(device.fd);
    }

    // The claimed device a port belongs to, with the port's offset from its base.
    std::pair<Device*, std::uint32_t> find(std::uint32_t port) {
        for (auto& [base, device] : open_) {
            // Base 0x378 covers 0x378 to 0x37A, so port 0x379 comes back with offset 1. A null
            // device means that no claimed port covers the number.
            if (port >= base && port <= base + kControlOffset) return {&device, port - base};
            if (port == base + kEcrOffset) return {&device, kEcrOffset};
        }
        return {nullptr, 0};
    }

    std::uint32_t baseOf(int n) const {
        std::ifstream in(root_ / "proc/sys/dev/parport" / ("parport" + std::to_string(n - 1)) / "base-addr");
        if (!in) return 0;
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto begin = text.find_first_not_of(" \t\n");
        if (begin == std::string::npos) return 0;
        std::uint64_t base = 0;
        // Parses decimal digits and stops at the first other character. The text "888\t1912" gives
        // 888, which is 0x378, while "888x" is refused because no white space follows the number.
        const auto [end, ec] = std::from_chars(text.data() + begin, text.data() + text.size(), base);
        const bool whole = end == text.data() + text.size() || std::string_view(" \t\n").find(*end) != std::string_view::npos;
        // A base whose registers do not all fit the 16-bit port space is no port.
        if (ec != std::errc() || !whole || base == 0 || base + kEcrOffset > 0xFFFF) return 0;
        return static_cast<std::uint32_t>(base);
    }

    const std::filesystem::path root_;
    std::mutex mutex_;
    std::map<std::uint32_t, Device> open_;
};

}  // namespace

std::unique_ptr<PortIo> makePpdevPortIo(const std::filesystem::path& root) {
    return std::make_unique<PpdevPortIo>(root);
}

}  // namespace orca::keyboard
