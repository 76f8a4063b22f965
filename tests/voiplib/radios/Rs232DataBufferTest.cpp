/*
 * Runs scripted appends and releases against a fixed-capacity ring buffer and compares what it
 * holds, oldest byte first, with the expected bytes. Each table row becomes one parameterised test
 * that checks every step's accept result as well as the final contents. Two plain tests cover what
 * the table cannot express: a write through the index operator and a null source pointer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "BufferContents.h"
#include "radios/Rs232DataBuffer.h"

namespace {

using nox::test::Bytes;
using nox::test::contents;

struct Step {
    enum Kind { Append, Release } kind;
    Bytes bytes;  // what an append offers
    int n;        // the count passed
    bool accepted;
};

Step append(Bytes bytes, bool accepted = true) {
    // Read before the move: the braced list is evaluated left to right, so a size taken after
    // bytes has moved into the step would be 0.
    const int n = static_cast<int>(bytes.size());
    return {Step::Append, std::move(bytes), n, accepted};
}
// Takes the count apart from the bytes, so a row can pass 0 or -1, which append() cannot derive
// from a vector's size.
Step appendCount(Bytes bytes, int n, bool accepted) { return {Step::Append, std::move(bytes), n, accepted}; }
Step release(int n, bool accepted = true) { return {Step::Release, {}, n, accepted}; }

Bytes range(std::uint8_t first, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(first + i));
    }
    return bytes;
}

struct BufferCase {
    const char* name;
    int capacity;
    std::vector<Step> steps;
    Bytes expected;
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class Rs232DataBufferSteps : public testing::TestWithParam<BufferCase> {};

TEST_P(Rs232DataBufferSteps, HoldTheNewestBytesInOrder) {
    nox::Rs232DataBuffer buffer(GetParam().capacity);
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        // The snapshot must precede the call, since a refused step is only correct if the contents
        // stay equal to it.
        const Bytes before = contents(buffer);
        const bool accepted = step.kind == Step::Append ? buffer.appendData(step.bytes.data(), step.n)
                                                        : buffer.releaseData(step.n);
        EXPECT_EQ(accepted, step.accepted) << "step " << i;
        if (!accepted) {
            EXPECT_EQ(contents(buffer), before) << "a refused step changed the buffer, step " << i;
        }
    }
    EXPECT_EQ(contents(buffer), GetParam().expected);
    // Overflow discards old bytes and never grows the buffer, so the capacity is the same after
    // the last step.
    EXPECT_EQ(buffer.getBufferSize(), GetParam().capacity);
}

// OverflowAcrossTheEnd, traced: release(5) leaves 6 and 7, four more bytes make six held, and five
// more would make eleven. The three oldest (6, 7, 20) go, leaving 21 to 23 followed by 40 to 44.
INSTANTIATE_TEST_SUITE_P(
    Buffers, Rs232DataBufferSteps,
    testing::Values(
        BufferCase{"AppendsInOrder", 8, {append({1, 2, 3}), append({4})}, {1, 2, 3, 4}},
        BufferCase{"RefusesMoreThanTheCapacity", 8, {append({1}), append(range(10, 10), false)}, {1}},
        BufferCase{"RefusesZeroAndNegativeCounts", 8,
                   {append({1}), appendCount({}, 0, false), appendCount({2}, -1, false)}, {1}},
        BufferCase{"TakesExactlyTheCapacity", 8, {append(range(1, 8))}, range(1, 8)},
        BufferCase{"FullAppendReplacesEverything", 8, {append(range(1, 5)), append(range(20, 8))}, range(20, 8)},
        BufferCase{"OverflowDropsTheOldest", 8, {append(range(1, 6)), append(range(20, 5))},
                   {4, 5, 6, 20, 21, 22, 23, 24}},
        // Start 6, count 1: the three new bytes land at indices 7, 0 and 1.
        BufferCase{"AppendWrapsAroundTheEnd", 8, {append(range(1, 7)), release(6), append({30, 31, 32})},
                   {7, 30, 31, 32}},
        BufferCase{"OverflowAcrossTheEnd", 8,
                   {append(range(1, 7)), release(5), append(range(20, 4)), append(range(40, 5))},
                   {21, 22, 23, 40, 41, 42, 43, 44}},
        BufferCase{"ReleaseDropsTheOldest", 8, {append(range(1, 5)), release(2)}, {3, 4, 5}},
        BufferCase{"ReleaseOfEverything", 8, {append(range(1, 5)), release(5)}, {}},
        BufferCase{"RefusesReleaseOfZeroOrMoreThanHeld", 8,
                   {append(range(1, 3)), release(0, false), release(4, false), release(-1, false)}, {1, 2, 3}},
        BufferCase{"RefusesReleaseWhenEmpty", 4, {release(1, false)}, {}}),
    [](const testing::TestParamInfo<BufferCase>& info) { return std::string(info.param.name); });

TEST(Rs232DataBuffer, IndexingWritesThroughTheRing) {
    nox::Rs232DataBuffer buffer(4);
    const Bytes bytes = range(1, 3);
    ASSERT_TRUE(buffer.appendData(bytes.data(), 3));
    ASSERT_TRUE(buffer.releaseData(2));
    ASSERT_TRUE(buffer.appendData(bytes.data(), 3));  // now wraps: 3, 1, 2, 3
    // The index counts from the oldest byte held, not from the start of the array, so 3 is the
    // newest of the four bytes.
    buffer[3] = 0xEE;
    EXPECT_EQ(contents(buffer), (Bytes{3, 1, 2, 0xEE}));
}

TEST(Rs232DataBuffer, RefusesANullSource) {
    nox::Rs232DataBuffer buffer(4);
    // A count of 2 fits the capacity of 4, so only the null pointer can cause the refusal.
    EXPECT_FALSE(buffer.appendData(nullptr, 2));
    EXPECT_EQ(buffer.getCount(), 0);
}

}  // namespace
