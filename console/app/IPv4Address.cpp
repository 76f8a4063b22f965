/*
 * Converts addresses between dotted text, octets and the network-order in_addr, with one 32-bit
 * host-order number as the common form, and narrows port numbers to 16 bits. Input that does not
 * fit leaves the value 0, which isSet() reports as unset; no error is raised.
 */
#include "IPv4Address.h"

#include <arpa/inet.h>

#include <QStringList>

CIPv4Address::CIPv4Address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
    : value_(static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
             static_cast<std::uint32_t>(c) << 8 | d) {}

CIPv4Address::CIPv4Address(const QString& text) {
    // split() keeps empty parts, so "1..2.3" still counts four and is refused at its empty one.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return;
    }
    // Built up apart from value_, so a text refused at a later part leaves 0, not half an address.
    std::uint32_t value = 0;
    for (const QString& part : parts) {
        // Digits only: no sign, no blank inside, no more than three of them.
        if (part.isEmpty() || part.size() > 3) {
            return;
        }
        int octet = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return;
            }
            octet = octet * 10 + (c.unicode() - '0');
        }
        if (octet > 255) {
            return;
        }
        value = value << 8 | static_cast<std::uint32_t>(octet);
    }
    value_ = value;
}

std::array<std::uint8_t, 4> CIPv4Address::octets() const {
    return {static_cast<std::uint8_t>(value_ >> 24), static_cast<std::uint8_t>(value_ >> 16),
            static_cast<std::uint8_t>(value_ >> 8), static_cast<std::uint8_t>(value_)};
}

QString CIPv4Address::format() const {
    const auto [a, b, c, d] = octets();
    return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

in_addr CIPv4Address::toInAddr() const {
    in_addr address{};
    address.s_addr = htonl(value_);
    return address;
}

CIPv4Address CIPv4Address::fromInAddr(const in_addr& address) {
    CIPv4Address result;
    result.value_ = ntohl(address.s_addr);
    return result;
}

CIPPort::CIPPort(long long number)
    : value_(number >= 0 && number <= 0xFFFF ? static_cast<std::uint16_t>(number) : 0) {}

QString CIPPort::format() const { return QString::number(value_); }
