// Address and port values: what texts and numbers give, and what they format back to.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "IPv4Address.h"

namespace {

struct AddressCase {
    const char* text;
    std::uint32_t value;
};

class AddressFromText : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressFromText, ReadsExactlyFourDecimalOctetsElseNone) {
    const CIPv4Address address(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(address.value(), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AddressFromText,
    testing::Values(AddressCase{"192.168.1.20", 0xC0A80114}, AddressCase{"  10.0.0.1 ", 0x0A000001},
                    AddressCase{"255.255.255.255", 0xFFFFFFFF}, AddressCase{"0.0.0.0", 0},
                    AddressCase{"010.001.000.009", 0x0A010009},
                    // a slip must not send the login to another host
                    AddressCase{"300.1.1.1", 0}, AddressCase{"256.0.0.1", 0}, AddressCase{"-1.2.3.4", 0},
                    AddressCase{"+1.2.3.4", 0}, AddressCase{"1.2.3.4x", 0}, AddressCase{"1.2.3.4.5", 0},
                    AddressCase{"1.2.3", 0}, AddressCase{"", 0}, AddressCase{"1..3.4", 0},
                    AddressCase{"1. 2.3.4", 0}, AddressCase{"1.2.3.0004", 0}, AddressCase{"a.b.c.d", 0},
                    AddressCase{"\xd9\xa1.2.3.4", 0}));  // an Arabic-Indic digit is no decimal digit

TEST(AddressValue, KeepsTheFirstOctetMostSignificantAndFormatsBack) {
    const CIPv4Address address(QStringLiteral("192.168.1.20"));
    EXPECT_EQ(address.value() >> 24, 192u);
    EXPECT_EQ(address.value() & 0xFF, 20u);
    EXPECT_EQ(address.format(), QStringLiteral("192.168.1.20"));
    const std::array<std::uint8_t, 4> octets{192, 168, 1, 20};
    EXPECT_EQ(address.octets(), octets);
    EXPECT_EQ(CIPv4Address(192, 168, 1, 20), address);
    EXPECT_NE(CIPv4Address(192, 168, 1, 21), address);
}

TEST(AddressValue, GivesTheLinkItsNetworkOrderAddress) {
    const in_addr link = CIPv4Address(127, 0, 0, 1).toInAddr();
    char text[INET_ADDRSTRLEN] = {};
    ASSERT_NE(::inet_ntop(AF_INET, &link, text, sizeof text), nullptr);
    EXPECT_STREQ(text, "127.0.0.1");
}

TEST(AddressValue, ZeroIsNoAddress) {
    EXPECT_FALSE(CIPv4Address().isSet());
    EXPECT_EQ(CIPv4Address().format(), QStringLiteral("0.0.0.0"));
    // The whole value decides, so an address whose first octet is 0 still counts as set.
    EXPECT_TRUE(CIPv4Address(0, 0, 0, 1).isSet());
}

TEST(PortValue, TakesOnlyNumbersOfItsFieldAndFormatsThem) {
    // Numbers out of range must give 0 and not their low 16 bits: a plain cast would turn 70000
    // into 4464 and -1 into 65535. The LL suffix makes the last shift a 64-bit one.
    const struct {
        long long number;
        std::uint16_t value;
    } cases[] = {{5555, 5555}, {0, 0}, {65535, 65535}, {65536, 0}, {70000, 0}, {-1, 0}, {1LL << 32, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CIPPort(c.number).value(), c.value) << c.number;
    }
    EXPECT_EQ(CIPPort(5555).format(), QStringLiteral("5555"));
    EXPECT_EQ(CIPPort(0).format(), QStringLiteral("0"));
    EXPECT_FALSE(CIPPort().isSet());
    EXPECT_EQ(CIPPort(80), CIPPort(80));
    EXPECT_NE(CIPPort(80), CIPPort(81));
}

}  // namespace
