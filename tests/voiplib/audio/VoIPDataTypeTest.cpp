/*
 * Checks VoIPDataType as a small value type around the gateway's payload codes. A table feeds
 * codes to one parameterized test that asks for clock rate and packet size, and two plain tests
 * cover copying and the enum's numbers. In the table, -1 alone counts as undefined, while 0, 4 and
 * -2 are defined codes that still answer -1 for both facts.
 */
#include <gtest/gtest.h>

#include "nox/VoIPDataType.h"

namespace {

using nox::VoIPDataType;

struct TypeCase {
    const char* name;
    VoIPDataType type;
    bool defined;
    int clockRate;
    // Bytes in one packet: A-law has one byte per sample, so 160 bytes at 8000 Hz last 20 ms.
    int packetSize;
};

class PayloadCodes : public testing::TestWithParam<TypeCase> {};

TEST_P(PayloadCodes, AnswerAsTheirPayload) {
    const TypeCase& c = GetParam();
    EXPECT_EQ(c.type.isDefined(), c.defined);
    EXPECT_EQ(c.type.getClockRate(), c.clockRate);
    EXPECT_EQ(c.type.getPerPacketAudioSize(), c.packetSize);
}

// The cast lets the tests build codes that the enum does not name, such as 4 or -2.
VoIPDataType code(int value) { return VoIPDataType(static_cast<VoIPDataType::DataType>(value)); }

INSTANTIATE_TEST_SUITE_P(
    KnownAndUnknown, PayloadCodes,
    testing::Values(TypeCase{"defaultConstructed", VoIPDataType(), false, -1, -1},
                    TypeCase{"undefined", code(-1), false, -1, -1},
                    TypeCase{"alaw", code(1), true, 8000, 160}, TypeCase{"gsm", code(2), true, 8000, 33},
                    TypeCase{"speex", code(3), true, 8000, 20},
                    // Codes the gateway may send that nothing can play: kept, but without facts.
                    TypeCase{"zero", code(0), true, -1, -1}, TypeCase{"four", code(4), true, -1, -1},
                    TypeCase{"minus2", code(-2), true, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoIPDataType, StoresTheCodeAsGivenAndCopiesIt) {
    EXPECT_EQ(VoIPDataType().getDataType(), VoIPDataType::Undefined);
    const VoIPDataType unknown = code(4);
    EXPECT_EQ(static_cast<int>(unknown.getDataType()), 4);

    VoIPDataType copy{VoIPDataType(VoIPDataType::Gsm)};
    EXPECT_EQ(copy.getDataType(), VoIPDataType::Gsm);
    copy = unknown;
    EXPECT_EQ(static_cast<int>(copy.getDataType()), 4);
}

TEST(VoIPDataType, CodesHaveTheGatewaysNumbers) {
    static_assert(sizeof(VoIPDataType::DataType) == 4);
    EXPECT_EQ(VoIPDataType::Undefined, -1);
    EXPECT_EQ(VoIPDataType::Alaw, 1);
    EXPECT_EQ(VoIPDataType::Gsm, 2);
    EXPECT_EQ(VoIPDataType::Speex, 3);
}

}  // namespace
