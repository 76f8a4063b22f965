#pragma once
// Byte access to I/O ports, as the parallel-port keyboard needs it. The program
// uses the system's parallel-port driver; tests put a fake in its place.

#include <cstdint>
#include <filesystem>
#include <memory>

namespace orca::keyboard {

/// The registers of a parallel port, relative to its base address, and the bits
/// the keyboard needs of them.
namespace lpt {
inline constexpr std::uint16_t kStatusOffset = 1;
inline constexpr std::uint16_t kControlOffset = 2;
inline constexpr std::uint16_t kEcrOffset = 0x402;        ///< extended control register
inline constexpr std::uint8_t kControlDirectionIn = 0x20;  ///< data lines are inputs
inline constexpr std::uint8_t kControlNotInit = 0x04;
inline constexpr std::uint8_t kEcrByteMode = 0x20;         ///< bidirectional byte mode
}  // namespace lpt

class PortIo {
public:
    virtual ~PortIo() = default;

    /// One byte from a port; 0xFF from a port whose range is not enabled.
    virtual std::uint8_t readPort(std::uint16_t port) = 0;
    /// One byte to a port; a port whose range is not enabled is left alone.
    virtual void writePort(std::uint16_t port, std::uint8_t value) = 0;
    /// Access to the ports first to last; false when the range is not a parallel
    /// port's (nothing of it is then read or written).
    virtual bool enablePorts(std::uint16_t first, std::uint16_t last) = 0;
    virtual void disablePorts(std::uint16_t first, std::uint16_t last) = 0;
    /// The base address of parallel port n (from 1); 0 when it does not exist.
    virtual std::uint32_t parallelPortBase(int n) = 0;
};

/// The Linux parallel-port driver (ppdev): port n is `<root>/dev/parport<n-1>`, its
/// base address the first number of
/// `<root>/proc/sys/dev/parport/parport<n-1>/base-addr`.
std::unique_ptr<PortIo> makePpdevPortIo(const std::filesystem::path& root = "/");

}  // namespace orca::keyboard
