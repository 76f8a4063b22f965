// libFuzzer target of the console's address and port values, which the operator types
// and the settings file holds.
//
// Input: byte 0 how the text is read (low two bits: 0 UTF-8 as the settings file
// holds it, 1 Latin-1, 2 UTF-16 little endian as a line edit hands it over), bytes
// 1-8 a port number (little endian, signed), the rest the address text.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "IPv4Address.h"

namespace {

QString textOf(unsigned encoding, const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    switch (encoding) {
        case 1:
            return QString::fromLatin1(bytes, qsizetype(size));
        case 2: {
            QString text(qsizetype(size / 2), Qt::Uninitialized);
            for (std::size_t i = 0; i + 1 < size; i += 2) {
                text[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
            }
            return text;
        }
        default:
            return QString::fromUtf8(bytes, qsizetype(size));
    }
}

/// What the text should give, worked out another way: the blank-trimmed text
/// scanned once, octets of one to three ASCII digits, three dots between them.
std::optional<std::uint32_t> expected(const QString& text) {
    const QString trimmed = text.trimmed();
    std::uint64_t value = 0;
    std::uint64_t octet = 0;
    int digits = 0;
    int dots = 0;
    for (const QChar c : trimmed) {
        if (c == QLatin1Char('.')) {
            if (digits == 0 || ++dots > 3) return std::nullopt;
            value = value << 8 | octet;
            octet = 0;
            digits = 0;
        } else if (c.unicode() >= '0' && c.unicode() <= '9' && ++digits <= 3) {
            octet = octet * 10 + (c.unicode() - '0');
            if (octet > 255) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (dots != 3 || digits == 0) return std::nullopt;
    return static_cast<std::uint32_t>(value << 8 | octet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    std::uint64_t raw = 0;
    for (int i = 0; i < 8; ++i) raw |= std::uint64_t{data[1 + i]} << (8 * i);
    long long number = 0;
    std::memcpy(&number, &raw, sizeof number);

    // A port is the number itself or none at all, never the number cut to 16 bits.
    const CIPPort port(number);
    const bool inField = number >= 0 && number <= 0xFFFF;
    if (port.value() != (inField ? number : 0) || port.isSet() != (inField && number != 0)) std::abort();
    if (port.format() != QString::number(port.value())) std::abort();

    const QString text = textOf(data[0] & 3, data + 9, size - 9);
    const CIPv4Address address(text);
    if (address.value() != expected(text).value_or(0)) std::abort();
    if (address.isSet() != (address.value() != 0)) std::abort();
    // What is shown reads back as the same address, and the link gets the same one.
    if (CIPv4Address(address.format()) != address) std::abort();
    const auto [a, b, c, d] = address.octets();
    if (CIPv4Address(a, b, c, d) != address || ntohl(address.toInAddr().s_addr) != address.value()) std::abort();
    return 0;
}
