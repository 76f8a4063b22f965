// The playback arbiter's rules and its worker, on managers logged in to
// gateway emulators with real receiver graphs.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ArbiterRig.h"

namespace nox::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Only the first timing value is shortened, to 10 ms; the second stays the arbiter's own constant,
// so the rules run with an unchanged play allowance.
constexpr ArbiterTiming kQuickPasses{10ms, CArbiter::kPlayAllowance};

// Receivers play on a clock-synchronised fakesink for the whole test binary.
class ArbiterTest : public testing::Test {
protected:
    static void SetUpTestSuite() { useTestSoundDevices(); }
};

// ---- The rules -----------------------------------------------------------------

enum class Receives { No, AtOnce, Later };

// One link of a table row. A lower `level` is the stronger one, as the rows show (3 wins over 5),
// and `squelch` false stands for an open squelch. `muted` is filled in before the link receives,
// so the first decision already sees it.
struct LinkSetting {
    int level;
    Receives receives;
    bool squelch;  // activated
    const char* pttUser;
    std::vector<std::string> muted;
};

struct Ask {
    int link;
    bool start;
    bool force;
};

// `requested` must hold one entry for each link, because the test reads it with the links' index;
// the `link` numbers of the asks index the same list.
struct RuleRow {
    const char* label;
    std::vector<LinkSetting> links;
    std::vector<Ask> before;  // carried out before the links that receive later do
    Ask ask;
    std::vector<bool> requested;  // per link, after the ask
};
// GoogleTest finds this by argument-dependent lookup and prints the label for a failing row in
// place of the bytes of the struct.
void PrintTo(const RuleRow& row, std::ostream* out) { *out << row.label; }

class ArbiterRules : public ArbiterTest, public testing::WithParamInterface<RuleRow> {};

// Builds the links of the row, puts them in the receiving state in two waves around the preparing
// asks, then makes the one ask under test. A link marked Later therefore competes only in that
// last ask, which is how a row gets a link that already plays before its rival appears.
TEST_P(ArbiterRules, DecideWhoPlaysAndTheWorkerStartsAndPausesTheReceivers) {
    const RuleRow& row = GetParam();
    // Declared before the links, so it is destroyed after them: each link holds a reference to
    // this arbiter.
    CArbiter arbiter(kQuickPasses);
    std::vector<std::unique_ptr<ArbiterLink>> links;
    for (const LinkSetting& wanted : row.links) {
        links.push_back(std::make_unique<ArbiterLink>(arbiter, wanted.level));
        ArbiterLink& link = *links.back();
        ASSERT_TRUE(link.loggedIn());
        // Ten packets of 20 ms are 200 ms of silence, queued before anything can ask for playback.
        ASSERT_TRUE(link.queuePackets(10));
        for (const std::string& user : wanted.muted) link.manager().addMutedUser(user);
    }
    auto receiveWhen = [&](Receives when) {
        for (std::size_t i = 0; i < links.size(); ++i) {
            if (row.links[i].receives == when) links[i]->receive(row.links[i].pttUser, row.links[i].squelch);
        }
    };
    auto ask = [&](const Ask& a) {
        // The checks after the last ask read the playing state without polling, so the request has
        // to come back only when the worker has acted on it. The third argument is true for every
        // ask here; only start and force vary by row.
        EXPECT_EQ(arbiter.requestPlayback(links[a.link]->manager(), a.start, true, a.force), ReturnValue(Done, NoState));
    };
    receiveWhen(Receives::AtOnce);
    for (const Ask& a : row.before) ask(a);
    receiveWhen(Receives::Later);
    ask(row.ask);

    for (std::size_t i = 0; i < links.size(); ++i) {
        VoIPManager& m = links[i]->manager();
        // The decision, the manager's playing flag and the state of the receiver graph are
        // compared separately, so a failure shows whether the rule or the carrying out went wrong.
        EXPECT_EQ(m.isPlayingRequested(), row.requested[i]) << "link " << i;
        EXPECT_EQ(m.isPlaying(), row.requested[i]) << "link " << i;
        EXPECT_EQ(links[i]->receiverRuns(), row.requested[i]) << "link " << i;
    }
}

const auto A = Receives::AtOnce;
const auto L = Receives::Later;
const auto N = Receives::No;

// In OpenSquelchCountsAThousandWeaker link 0 has level 2 with an open squelch and counts as 2 +
// 1000 = 1002, so 999 wins although link 0 asked. In the two monitoring rows the links count as
// 1002 and 1005: a stop without force leaves link 0 playing, and the same stop with force hands
// over to link 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ArbiterRules,
    testing::Values(
        RuleRow{"StrongerLevelPlays", {{5, A, true, "", {}}, {3, A, true, "", {}}}, {}, {0, true, false}, {false, true}},
        RuleRow{"PlayingStrongerStaysWhenWeakerAsks",
                {{5, A, true, "", {}}, {3, A, true, "", {}}}, {{1, true, false}}, {0, true, false}, {false, true}},
        RuleRow{"EqualLevelsNobodyPlayingAskerWins",
                {{5, A, true, "", {}}, {5, A, true, "", {}}}, {}, {1, true, false}, {false, true}},
        RuleRow{"EqualLevelsAskerNotReceivingEarlierWins",
                {{5, A, true, "", {}}, {5, N, true, "", {}}}, {}, {1, true, false}, {true, false}},
        RuleRow{"EqualLevelsPlayingOneKeepsPlaying",
                {{5, A, true, "", {}}, {5, L, true, "", {}}}, {{0, true, false}}, {1, true, false}, {true, false}},
        RuleRow{"ForceTakesOverFromEqualLevel",
                {{5, A, true, "", {}}, {5, L, true, "", {}}}, {{0, true, false}}, {1, true, true}, {false, true}},
        RuleRow{"OpenSquelchCountsAThousandWeaker",
                {{2, A, false, "", {}}, {999, A, true, "", {}}}, {}, {0, true, false}, {false, true}},
        RuleRow{"MutedPttUserIsNeverChosen",
                {{3, A, true, "eve", {"eve"}}, {5, A, true, "bob", {}}}, {}, {1, true, false}, {false, true}},
        RuleRow{"MutedUserAskingChangesNothing",
                {{3, A, true, "eve", {"eve"}}, {5, A, true, "bob", {}}}, {}, {0, true, false}, {false, false}},
        RuleRow{"OpenSquelchIgnoresTheMutedList",
                {{3, A, false, "eve", {"eve"}}}, {}, {0, true, false}, {true}},
        RuleRow{"StopHandsOverToTheNextCandidate",
                {{3, A, true, "", {}}, {5, L, true, "", {}}}, {{0, true, false}}, {0, false, false}, {false, true}},
        RuleRow{"StopOfTheOnlyOnePausesIt", {{3, A, true, "", {}}}, {{0, true, false}}, {0, false, false}, {false}},
        RuleRow{"StopWithoutForceKeepsAMonitoringLink",
                {{2, A, false, "", {}}, {5, L, false, "", {}}}, {{0, true, false}}, {0, false, false}, {true, false}},
        RuleRow{"StopWithForceHandsAMonitoringLinkOver",
                {{2, A, false, "", {}}, {5, L, false, "", {}}}, {{0, true, false}}, {0, false, true}, {false, true}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Refusals and the idle worker ----------------------------------------------

TEST_F(ArbiterTest, AdministratorsAndUnconnectedManagersAreRefusedAndNothingChanges) {
    // The user link receives throughout and could be chosen, so its untouched request flag at the
    // end shows that a refused ask does not set off a decision for the other links either.
    CArbiter arbiter(kQuickPasses);
    ArbiterLink user(arbiter, 5);
    ASSERT_TRUE(user.loggedIn());
    user.receive("", true);

    VoIPManager unconnected;
    arbiter.addManager(&unconnected);
    EXPECT_EQ(arbiter.requestPlayback(unconnected, true, true, true), ReturnValue(Refused, NoState));

    VoIPManager administrator;
    gateway::GatewayConfig config;
    // With these privileges the login ends in Administrating, not Idle, which is the state this
    // refusal needs.
    config.users = {{"admin", "secret", {0, 0, 1}}};
    gateway::GatewayEmulator emulator(config);
    ASSERT_EQ(administrator.connect("admin", "secret", emulator.address(), emulator.port(), false, ShowMsgBox::None,
                                    AudioRenderer::System, false, nullptr, nullptr, 0),
              ReturnValue(Success, Administrating));
    arbiter.addManager(&administrator);
    EXPECT_EQ(arbiter.requestPlayback(administrator, true, true, true), ReturnValue(Refused, NoState));
    EXPECT_EQ(arbiter.checkBannedList(administrator), ReturnValue(Refused, NoState));

    EXPECT_FALSE(user.manager().isPlayingRequested());
    EXPECT_FALSE(administrator.isPlayingRequested());
    EXPECT_FALSE(unconnected.isPlayingRequested());
    // Both managers are destroyed before the arbiter, which was given their addresses, so they are
    // taken out of it first.
    arbiter.deleteManager(&administrator);
    arbiter.deleteManager(&unconnected);
    administrator.disconnect();
}

TEST_F(ArbiterTest, WithNobodyAllowedTheWorkerIdlesAfterOnePassAndReleasesTheWaiter) {
    // The first timing value is 50 ms here, and the 1 s bound below is twenty times that: enough
    // for a slow machine, yet it fails if the caller is left waiting for a link that cannot play.
    CArbiter arbiter({50ms, CArbiter::kPlayAllowance});
    ArbiterLink link(arbiter, 5);
    ASSERT_TRUE(link.loggedIn());
    link.receive("", true);
    link.manager().setBusy(true);  // not allowed
    const auto began = Clock::now();
    EXPECT_EQ(arbiter.requestPlayback(link.manager(), true, true, false), ReturnValue(Done, NoState));
    EXPECT_LT(Clock::now() - began, 1s);
    EXPECT_FALSE(link.manager().isPlaying());
    EXPECT_FALSE(link.receiverRuns());
    link.manager().setBusy(false);
}

TEST_F(ArbiterTest, BannedListFollowsThePttUser) {
    CArbiter arbiter(kQuickPasses);
    ArbiterLink link(arbiter, 5);
    ASSERT_TRUE(link.loggedIn());
    ASSERT_TRUE(link.queuePackets(10));
    link.manager().addMutedUser("eve");
    link.receive("bob", true);
    // This call has no wait argument, unlike a playback request, so the graph's state is polled
    // after it. The request flag in the next step is read at once, because the decision is made
    // within the call.
    EXPECT_EQ(arbiter.checkBannedList(link.manager()), ReturnValue(Done, NoState));  // bob may be heard
    ASSERT_TRUE(waitFor([&] { return link.receiverRuns(); }));

    link.receive("eve", true);
    EXPECT_EQ(arbiter.checkBannedList(link.manager()), ReturnValue(Done, NoState));  // eve may not
    EXPECT_FALSE(link.manager().isPlayingRequested());
    ASSERT_TRUE(waitFor([&] { return !link.receiverRuns(); }));
    // The same muted user with playback already off gives Refused instead of Done: the answer
    // tells whether the call changed something.
    EXPECT_EQ(arbiter.checkBannedList(link.manager()), ReturnValue(Refused, NoState));  // nothing to do
}

}  // namespace
}  // namespace nox::test
