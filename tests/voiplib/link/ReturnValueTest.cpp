/*
 * Builds a `nox::ReturnValue` from a code and a state and checks that both come back unchanged
 * through the conversions, the getters and assignment.
 */
#include <gtest/gtest.h>

#include "nox/NoxVoIPLib.h"

namespace {

TEST(ReturnValue, ConvertsBackToTheWordsItWasBuiltWith) {
    // Six codes times seven states give 42 pairs, so swapped or overlapping words show up.
    for (auto code : {nox::NotAvailable, nox::Success, nox::Failure, nox::Done, nox::Refused, nox::Error}) {
        for (auto state : {nox::Disconnected, nox::Idle, nox::Receiving, nox::Sending, nox::Administrating,
                           nox::Transmitting, nox::NoState}) {
            const nox::ReturnValue value(code, state);
            EXPECT_EQ(static_cast<nox::ReturnCode>(value), code);
            EXPECT_EQ(static_cast<nox::StateId>(value), state);
            EXPECT_EQ(value.getCode(), code);
            EXPECT_EQ(value.getStateId(), state);
        }
    }
}

TEST(ReturnValue, AssignmentCopiesBothWords) {
    nox::ReturnValue value(nox::Error, nox::NoState);
    // Both words differ from the starting pair, so copying just one would fail.
    value = nox::ReturnValue(nox::Done, nox::Idle);
    EXPECT_EQ(value, nox::ReturnValue(nox::Done, nox::Idle));
}

}  // namespace
