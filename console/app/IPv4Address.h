#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>

#include <QString>

/// An IPv4 address as the console keeps it: host byte order, the first octet of the
/// dotted form in the most significant byte; 0 means no address.
class CIPv4Address {
public:
    CIPv4Address() = default;
    CIPv4Address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    /// Exactly four decimal octets from 0 to 255 separated by dots, with blanks allowed
    /// around the whole text; anything else ("300.1.1.1", "1.2.3", "1.2.3.4x") gives 0.
    explicit CIPv4Address(const QString& text);

    std::uint32_t value() const { return value_; }
    /// a, b, c, d of a.b.c.d.
    std::array<std::uint8_t, 4> octets() const;
    /// The dotted text "a.b.c.d".
    QString format() const;
    /// The address in network byte order, as the link takes it.
    in_addr toInAddr() const;
    /// The address the link gives, in network byte order.
    static CIPv4Address fromInAddr(const in_addr& address);
    /// Whether there is an address; 0.0.0.0 is none (on Linux it would reach this host).
    bool isSet() const { return value_ != 0; }

    friend bool operator==(const CIPv4Address&, const CIPv4Address&) = default;

private:
    std::uint32_t value_ = 0;
};

/// A TCP or UDP port in host byte order; 0 means no port.
class CIPPort {
public:
    CIPPort() = default;
    /// A number outside 0 to 65535 is no port (0), never cut to 16 bits.
    explicit CIPPort(long long number);

    std::uint16_t value() const { return value_; }
    QString format() const;
    bool isSet() const { return value_ != 0; }

    friend bool operator==(const CIPPort&, const CIPPort&) = default;

private:
    std::uint16_t value_ = 0;
};
