/*
 * Checks the text form of certificate fingerprints and the store that keeps pins, refused
 * certificates and the CA file. Fingerprints are made by `counting`, so that different seeds give
 * different values and a mix-up shows. The store tests follow one rule from several sides: pins
 * and refusals belong to an address together with a port, and pinning clears the refusal kept
 * there.
 */
#include "nox/TrustStore.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace nox {
namespace {

in_addr addressOf(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address;
}

// The bytes count up from `first` and wrap at 256: from 0xF0 they run to 0xFF and go on with 0x00.
CertificateFingerprint counting(std::uint8_t first) {
    CertificateFingerprint fingerprint{};
    for (std::size_t i = 0; i < fingerprint.size(); ++i) fingerprint[i] = static_cast<std::uint8_t>(first + i);
    return fingerprint;
}

TEST(Fingerprint, FormatsAsColonSeparatedUpperCaseHex) {
    const std::string text = formatFingerprint(counting(0xF0));
    EXPECT_EQ(text.substr(0, 12), "F0:F1:F2:F3:");
    // 32 bytes give 64 digits and 31 colons between them, 95 characters in all.
    EXPECT_EQ(text.size(), 95u);
    EXPECT_EQ(parseFingerprint(text), counting(0xF0));
}

TEST(Fingerprint, ParsesOnlyWellFormedText) {
    const std::string colons = formatFingerprint(counting(0xA0));
    std::string bare;
    for (char c : colons)
        if (c != ':') bare += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string misplaced = colons;
    // Turns "A0:A1" into "A0A:1": the length and the characters stay right and just the position
    // is wrong.
    std::swap(misplaced[2], misplaced[3]);

    // Valid text has either all of its colons or none. The invalid rows each break one thing; "not
    // hex", for example, replaces the first "A" by "G" and keeps the length.
    const struct {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"with colons", colons, true},
        {"bare lower case", bare, true},
        {"empty", "", false},
        {"one pair short", colons.substr(0, colons.size() - 3), false},
        {"trailing colon", colons + ":", false},
        {"not hex", std::string("G").append(colons, 1), false},  // not "G" + ...: a false -Wrestrict of GCC 12
        {"colon out of place", misplaced, false},
        {"some colons only", colons.substr(0, 3) + bare.substr(2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseFingerprint(c.text);
        EXPECT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*parsed, counting(0xA0));
        }
    }
}

TEST(TrustStore, PinsBelongToOneAddressAndPort) {
    TrustStore store;
    const in_addr gateway = addressOf("192.168.1.20");
    EXPECT_TRUE(store.pin(gateway, 5556, counting(1)));
    EXPECT_EQ(store.pinned(gateway, 5556), counting(1));
    // Same address with another port, then same port with another address: neither may find the
    // pin.
    EXPECT_FALSE(store.pinned(gateway, 5555));
    EXPECT_FALSE(store.pinned(addressOf("192.168.1.21"), 5556));

    store.pin(gateway, 5556, counting(2));
    EXPECT_EQ(store.pinned(gateway, 5556), counting(2)) << "a new pin replaces the old one";
}

TEST(TrustStore, KeepsTheLastRefusalUntilTheGatewayIsPinned) {
    TrustStore store;
    const in_addr gateway = addressOf("10.0.0.7");
    store.recordRefusal(gateway, 5556, {CertificateRefusal::Unknown, counting(3)});
    // Differs from the first refusal in reason and fingerprint, so the check below shows that the
    // whole record was replaced.
    store.recordRefusal(gateway, 5556, {CertificateRefusal::Mismatch, counting(4)});
    EXPECT_EQ(store.refusedCertificate(gateway, 5556), (RefusedCertificate{CertificateRefusal::Mismatch, counting(4)}));
    EXPECT_FALSE(store.refusedCertificate(gateway, 6000));

    store.pin(gateway, 5556, counting(4));
    EXPECT_FALSE(store.refusedCertificate(gateway, 5556));
}

TEST(TrustStore, CaFileIsEmptyUntilSet) {
    TrustStore store;
    EXPECT_EQ(store.caFile(), "");
    store.setCaFile("/etc/orca/gateways.pem");
    EXPECT_EQ(store.caFile(), "/etc/orca/gateways.pem");
}

TEST(TrustStore, IsSafeToUseFromSeveralThreads) {
    TrustStore store;
    std::vector<std::jthread> threads;
    // Thread `t` pins ports `t * 1000 + 1` to `t * 1000 + 200`, so no two threads pin the same
    // one. Refusals, look-ups and the CA file do overlap, which makes the threads contend.
    for (std::uint16_t t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            const in_addr gateway = addressOf("127.0.0.1");
            for (std::uint16_t port = 1; port <= 200; ++port) {
                store.pin(gateway, static_cast<std::uint16_t>(port + t * 1000), counting(static_cast<std::uint8_t>(t)));
                store.recordRefusal(gateway, port, {CertificateRefusal::Unknown, counting(0)});
                (void)store.pinned(gateway, port);
                (void)store.refusedCertificate(gateway, port);
                store.setCaFile("ca.pem");
            }
        });
    }
    // Destroying a `std::jthread` joins it, so all writes are done before the check.
    threads.clear();
    // Port 3200 is the last one pinned by thread 3 (200 + 3 * 1000), hence `counting(3)`.
    EXPECT_EQ(store.pinned(addressOf("127.0.0.1"), 3200), counting(3));
}

}  // namespace
}  // namespace nox
