/*
 * Checks how RtpVoIPPackage treats its constructor's data, length and sequence number: a real
 * payload is copied, while a missing one leaves the package empty. Also covers the deleter on a
 * null pointer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "nox/RtpVoIPPackage.h"

namespace {

using nox::RtpVoIPPackage;
using nox::VoIPPackagePtr;

TEST(RtpVoIPPackage, KeepsItsOwnCopyOfThePayload) {
    std::vector<std::uint8_t> payload = {1, 2, 3, 4, 5};
    VoIPPackagePtr package(new RtpVoIPPackage(payload.data(), 5, 65535));
    // Overwrites the source after construction; a package that merely kept the pointer would now
    // show zeros.
    payload.assign(5, 0);
    ASSERT_NE(package->getData(), nullptr);
    EXPECT_NE(package->getData(), payload.data());
    EXPECT_EQ(std::vector<std::uint8_t>(package->getData(), package->getData() + package->getDataCount()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    // Sign extension would turn 65535 into -1, the value an empty package reports.
    EXPECT_EQ(package->getSeqNum(), 65535) << "the 16-bit number is widened, not sign-extended";
}

TEST(RtpVoIPPackage, WithoutPayloadItIsEmpty) {
    const std::uint8_t byte = 9;
    struct Case {
        const char* name;
        const std::uint8_t* data;
        unsigned int length;
    };
    // Either a null pointer or a zero length is enough: the number 7 passed in is discarded too.
    for (const Case& c : {Case{"no bytes", nullptr, 4}, Case{"zero length", &byte, 0}}) {
        SCOPED_TRACE(c.name);
        RtpVoIPPackage package(c.data, c.length, 7);
        EXPECT_EQ(package.getData(), nullptr);
        EXPECT_EQ(package.getDataCount(), 0u);
        EXPECT_EQ(package.getSeqNum(), -1);
    }
}

TEST(RtpVoIPPackage, TheDeleterLeavesNullAlone) {
    nox::VoIPPackageDeleter{}(nullptr);  // must not call through the null package
    SUCCEED();
}

}  // namespace
