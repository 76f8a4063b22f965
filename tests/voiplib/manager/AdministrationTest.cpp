// An administrator's requests against a scripted gateway: the answer rule of every
// operation as one table, then the checks each operation makes of what it sends and
// of what comes back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <numeric>

#include "ManagerTestDoubles.h"
#include "manager/AdministratingState.h"
#include "wire/RecordLayouts.h"
#include "radios/RadioManagerFactory.h"

namespace nox::test {
namespace {

using Strings = std::vector<std::string>;

// Pairs a code with the state an administration operation leaves behind. Results that carry
// another state, such as {Error, NoState}, are written out in full in the tests.
constexpr ReturnValue A(ReturnCode code) { return {code, Administrating}; }

// The position in this array is the key to the whole table: answerNames and AdminOp::results are
// read with the same index. A new or moved answer has to be entered at the same place in all
// three, or cases run under the wrong name or expectation.
constexpr std::array<Answer, 6> answerKinds = {Answer::Ack,       Answer::Deny,   Answer::DenyOther,
                                               Answer::OtherType, Answer::Silent, Answer::Lost};
const char* const answerNames[] = {"Ack", "DenyReason1", "DenyOther", "OtherType", "Timeout", "LostLink"};

// Holds 1, 2, 3 up to 120, so a lost, repeated or shifted byte shows up in a comparison. Its
// length matches the section sizes {100, 0, 0, 20} used with it; sizes that add up to more than
// 120 would make an upgrade read past its end.
const std::array<std::uint8_t, 120> image = [] {
    std::array<std::uint8_t, 120> bytes{};
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return bytes;
}();

// One row of the answer table. The operation is a plain function pointer, so the lambdas in the
// table can't capture anything and build their arguments themselves.
struct AdminOp {
    const char* name;
    std::string key;  ///< the request the scripted answer is for
    ReturnValue (*op)(VoIPManager&);
    /// The result for each answer, in the order of answerKinds.
    std::array<ReturnCode, 6> results;
};

// Rows with Error in the first column are operations that need a record of their own as the
// answer: a bare Ack carries no configuration, user count or parameter data, so it counts as a
// wrong answer there. ServerParameter also differs in its second column, where a denial gives
// Error and not Refused.
const AdminOp adminOps[] = {
    {"AddUser", "6", [](VoIPManager& m) { return m.addUser("ann", "pw", Privileges{.level = 3}); },
     {Done, Refused, Error, Error, Error, Error}},
    {"DeleteUser", "7", [](VoIPManager& m) { return m.deleteUser("ann"); }, {Done, Refused, Error, Error, Error, Error}},
    {"AlterUser", "8", [](VoIPManager& m) { return m.alterUser("ann", "pw2", Privileges{.level = 4}); },
     {Done, Refused, Error, Error, Error, Error}},
    {"Restart", "15", [](VoIPManager& m) { return m.sendRestart(); }, {Done, Refused, Error, Error, Error, Error}},
    {"SerialMode", "202", [](VoIPManager& m) { return m.changeSerialMode(1, SerialPassThroughOn); },
     {Done, Refused, Error, Error, Error, Error}},
    {"GetMainConfig", "12",
     [](VoIPManager& m) {
         // Only the result matters here; MainConfigRead checks the contents.
         MainConfig config;
         return m.getMainConfig(config);
     },
     {Error, Refused, Error, Error, Error, Error}},
    // A gateway restarts after a save and may not answer: only a refusal or a request
    // that could not be written says that the save failed.
    {"SaveMainConfig", "14", [](VoIPManager& m) { return m.saveMainConfig(MainConfig{}); },
     {Done, Refused, Error, Done, Done, Error}},
    {"UserList", "9",
     [](VoIPManager& m) { return m.iterateServerUsers([](const UserListEntry&, void*) {}, nullptr); },
     {Error, Refused, Error, Error, Error, Error}},
    {"ServerParameter", "18",
     [](VoIPManager& m) {
         ParameterOpData data;
         // A request with both lengths zero is turned down before it is sent, as the Empty case of
         // ParameterLengths shows. With 4 the request goes out, so the Error in this row comes
         // from the scripted answer.
         data.head.length1 = 4;
         return m.accessServerParameter(data);
     },
     {Error, Error, Error, Error, Error, Error}},
    // The head and the image get the same kind of answer.
    {"Upgrade", "20",
     [](VoIPManager& m) { return m.upgradeServer(FlashUpgradeData{{100, 0, 0, 20}, image.data()}); },
     {Done, Refused, Error, Error, Error, Error}},
    {"PassThroughData", "204",
     [](VoIPManager& m) {
         // This operation doesn't wait for an answer, hence Done in every column but the last,
         // where the write itself fails.
         const std::uint8_t bytes[3] = {1, 2, 3};
         return m.sendPassThroughData(0, bytes, 3);
     },
     {Done, Done, Done, Done, Done, Error}},
};

// Points into adminOps, which lives as long as the program, so the cases may be copied freely.
struct AnswerCase {
    const AdminOp* op;
    std::size_t answer;
};

// Crosses each operation with each answer: 11 rows and 6 answers make 66 cases. A new row in
// adminOps is picked up without a change here.
std::vector<AnswerCase> answerCases() {
    std::vector<AnswerCase> cases;
    for (const AdminOp& op : adminOps) {
        for (std::size_t i = 0; i < answerKinds.size(); ++i) {
            cases.push_back({&op, i});
        }
    }
    return cases;
}

class AdministrationAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AdministrationAnswer, GivesTheOperationsResult) {
    const AnswerCase& c = GetParam();
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    const Answer answer = answerKinds[c.answer];
    // Set only after the login, so that the login exchange runs with the script's own answers. The
    // "raw" entry matters to the upgrade, which waits for a second answer after the image bytes.
    rig.script->answers = {{c.op->key, answer}, {"raw", answer}};

    EXPECT_EQ(c.op->op(*rig.manager), A(c.op->results[c.answer]));
    // Holds for a lost link too: a failed request doesn't move the manager out of its
    // administrating state.
    EXPECT_EQ(rig.manager->getStateId(), Administrating);
    if (c.op->key == "20") {
        // The image follows a head that was acknowledged or answered otherwise, never
        // a refused, unanswered or unwritten one.
        const bool imageSent = answer == Answer::Ack || answer == Answer::OtherType;
        // For OtherType the 120 image bytes do go out, yet the operation ends in Error, because
        // the image then gets the same unexpected answer as the head. For Deny the count stays 0.
        EXPECT_EQ(rig.script->raw.size(), imageSent ? image.size() : 0u);
    }
}

// Gives names such as Upgrade_LostLink. GoogleTest wants them unique and made of letters, digits
// and underscores, which is why the names in both tables have no spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Manager, AdministrationAnswer, ::testing::ValuesIn(answerCases()), [](const auto& info) {
    return std::string(info.param.op->name) + "_" + answerNames[info.param.answer];
});

// Every administration request of a link whose channel is gone.
TEST(Administration, WithoutChannelEveryRequestIsAnError) {
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    // Leaving the connection test unanswered is what takes the channel away; the manager itself
    // stays usable.
    rig.script->answers = {{"200:255", Answer::Silent}};
    ASSERT_EQ(rig.manager->testConnection(), ReturnValue(Error, NoState));
    // Drops the record of the login and the connection test, so that the last check counts only
    // what the loop sends.
    rig.script->takeSent();
    for (const AdminOp& op : adminOps) {
        // The state part is still Administrating although testConnection has just answered
        // NoState: the operations report the state the manager is in, not the condition of the
        // link.
        EXPECT_EQ(op.op(*rig.manager), A(Error)) << op.name;
    }
    EXPECT_TRUE(rig.script->takeSent().empty());
}

// A login without administrator rights ends in Idle, where the restart is rejected with NoState
// and without any traffic.
TEST(Administration, UserStateOffersNoAdministration) {
    ManagerRig rig;
    ASSERT_EQ(rig.login(), ReturnValue(Success, Idle));
    EXPECT_EQ(rig.manager->sendRestart(), ReturnValue(NotAvailable, NoState));
    EXPECT_TRUE(rig.script->takeSent().empty());
}

// ---- The upgrade.

struct HeadCase {
    const char* name;
    std::uint16_t major;
    std::uint16_t minor;
    const char* head;
};

// Checks which head record is chosen for a protocol version, and that head and image arrive
// complete and in that order.
class UpgradeHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(UpgradeHead, FollowsTheGatewaysProtocolThenTheWholeImage) {
    const HeadCase& c = GetParam();
    ManagerRig rig;
    // Has to be in place before the login, because the manager learns the gateway's version from
    // the greeting.
    rig.script->greeting = ProtocolInfo{.protocolMinor = c.minor, .protocolMajor = c.major};
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));

    EXPECT_EQ(rig.manager->upgradeServer(FlashUpgradeData{{100, 0, 0, 20}, image.data()}), A(Done));
    EXPECT_EQ(rig.script->takeSent(), (Strings{c.head, "raw:120"}));
    // The image bytes are collected in raw and not in packets, so the last packet is still the
    // head.
    const auto head = wire::decodeBody<FlashUpgrade>(rig.script->packets.back());
    EXPECT_EQ(head.sectionSize, (std::array<std::int32_t, 4>{100, 0, 0, 20}));
    // The form of std::equal with both end iterators also fails on a difference in length, so a
    // cut or an overlong image is noticed.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), rig.script->raw.begin(), rig.script->raw.end()));
}

INSTANTIATE_TEST_SUITE_P(Manager, UpgradeHead,
                         ::testing::Values(HeadCase{"Protocol0_9", 0, 9, "17"}, HeadCase{"Protocol1_1", 1, 1, "17"},
                                           HeadCase{"Protocol1_2", 1, 2, "20"}, HeadCase{"Protocol1_3", 1, 3, "20"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UpgradeInputCase {
    const char* name;
    std::array<std::int32_t, 4> sizes;
    bool withImage;
};

// Bad sizes and a missing image are caught before the head goes out, so the gateway never starts
// on an upgrade that can't be completed.
class UpgradeInput : public ::testing::TestWithParam<UpgradeInputCase> {};

TEST_P(UpgradeInput, IsRefusedBeforeAnythingIsSent) {
    const UpgradeInputCase& c = GetParam();
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    EXPECT_EQ(rig.manager->upgradeServer(FlashUpgradeData{c.sizes, c.withImage ? image.data() : nullptr}),
              A(Error));
    EXPECT_TRUE(rig.script->takeSent().empty());
}

// Each size is checked for itself and not just the total: 100 + 0 - 5 + 20 gives 115, which would
// pass as a sum. A null image is an error as soon as a single byte is declared.
INSTANTIATE_TEST_SUITE_P(Manager, UpgradeInput,
                         ::testing::Values(UpgradeInputCase{"NegativeSize", {100, 0, -5, 20}, true},
                                           UpgradeInputCase{"MostNegativeSize", {INT32_MIN, 0, 0, 0}, true},
                                           UpgradeInputCase{"SizesWithoutImage", {1, 0, 0, 0}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Four times INT32_MAX is 8589934588, which needs more than 32 bits; an unsigned 32-bit sum would
// come out as 4294967292. As static assertions, these checks fail at compile time.
TEST(Administration, UpgradeSizesAddUpWithoutWrapping) {
    constexpr FlashUpgradeData largest{{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, nullptr};
    static_assert(imageSize(largest) == 4ull * INT32_MAX);
    constexpr FlashUpgradeData empty{{0, 0, 0, 0}, nullptr};
    static_assert(imageSize(empty) == 0);
}

// A null image is allowed when all sizes are zero. The empty image still counts as a step of its
// own: "raw:0" is recorded after the head, and its answer is awaited like that of a full image.
TEST(Administration, UpgradeWithoutImageBytesSendsTheHeadAndWaitsForBothAnswers) {
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    EXPECT_EQ(rig.manager->upgradeServer(FlashUpgradeData{{0, 0, 0, 0}, nullptr}), A(Done));
    EXPECT_EQ(rig.script->takeSent(), (Strings{"20", "raw:0"}));
}

// ---- Named parameters.

ParameterOpData parameterRequest(std::int32_t first, std::int32_t second) {
    ParameterOpData data;
    data.head = ParameterOp{0, first, second};
    // Fills the whole data block whatever the lengths say, so that bytes sent from beyond the
    // declared length can be recognised by their value.
    data.data.fill(0xEE);
    return data;
}

// Both lengths as the caller gives them; sent tells whether the request may leave at all.
struct LengthCase {
    const char* name;
    std::int32_t first;
    std::int32_t second;
    bool sent;
};

class ParameterLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ParameterLengths, AreCheckedBeforeTheRequest) {
    const LengthCase& c = GetParam();
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    // A valid answer of 13 + 6 bytes, so a case that is sent can't fail because of its reply.
    const ParameterOpData answer = parameterRequest(13, 6);
    rig.script->replies = {{"18", {wire::makePacket(RecordType::ParameterOpAck, answer)}}};

    ParameterOpData data = parameterRequest(c.first, c.second);
    EXPECT_EQ(rig.manager->accessServerParameter(data), A(c.sent ? Done : Error));
    // A rejected request must leave no trace on the wire, so the error can't have come from the
    // gateway.
    EXPECT_EQ(rig.script->takeSent(), c.sent ? Strings{"18"} : Strings{});
    if (c.sent) {
        // The request holds the caller's first length of data and nothing more.
        const auto request = wire::decodeBody<ParameterOpData>(rig.script->packets.back());
        // The second length counts toward the limit but brings no bytes along. In ValueOnly (0 and
        // 4096) nothing is carried, and the whole decoded block must read zero.
        const auto carried = static_cast<std::size_t>(c.first);
        EXPECT_TRUE(std::all_of(request.data.begin(), request.data.begin() + carried, [](auto b) { return b == 0xEE; }));
        EXPECT_TRUE(std::all_of(request.data.begin() + carried, request.data.end(), [](auto b) { return b == 0; }));
    } else {
        EXPECT_EQ(data, parameterRequest(c.first, c.second)) << "the caller's record is left alone";
    }
}

// The sum has to lie between 1 and 4096, and neither length may be negative: -1 + 2 and 4096 -
// 4095 both give 1, yet are refused. The last two cases need a sum wider than 32 bits, since
// INT32_MAX + 2 would wrap to a negative number and INT32_MAX twice to -2.
INSTANTIATE_TEST_SUITE_P(
    Manager, ParameterLengths,
    ::testing::Values(LengthCase{"NameOnly", 13, 0, true}, LengthCase{"FullData", 4096, 0, true},
                      LengthCase{"ValueOnly", 0, 4096, true}, LengthCase{"Empty", 0, 0, false},
                      LengthCase{"SumTooLong", 4000, 200, false}, LengthCase{"SumOneOver", 4096, 1, false},
                      LengthCase{"NegativeFirst", -1, 2, false}, LengthCase{"NegativeSecond", 4096, -4095, false},
                      LengthCase{"SumWrapsIn32Bits", INT32_MAX, 2, false},
                      LengthCase{"BothLargest", INT32_MAX, INT32_MAX, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ParameterAnswerCase {
    const char* name;
    std::int32_t first;
    std::int32_t second;
    bool taken;
};

// The same bounds applied to the gateway's answer, whose lengths decide how much reaches the
// caller's record.
class ParameterAnswer : public ::testing::TestWithParam<ParameterAnswerCase> {};

TEST_P(ParameterAnswer, ReachesTheCallerOnlyWithinItsLengths) {
    const ParameterAnswerCase& c = GetParam();
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    // An answer whose packet holds bytes beyond what its head declares.
    ParameterOpData answer;
    // The 7 differs from the 0 in the request's head, so the later comparison of heads proves that
    // the answer's head was taken over.
    answer.head = ParameterOp{7, c.first, c.second};
    answer.data.fill(0x5A);
    rig.script->replies = {{"18", {wire::makePacket(RecordType::ParameterOpAck, answer)}}};

    // A request that is valid in itself, so that a refusal can only come from the answer.
    ParameterOpData data = parameterRequest(13, 0);
    const ParameterOpData before = data;
    EXPECT_EQ(rig.manager->accessServerParameter(data), A(c.taken ? Done : Error));
    if (!c.taken) {
        // An answer with bad lengths must not be copied in part: head and data both stay as the
        // caller filled them.
        EXPECT_EQ(data, before);
        return;
    }
    EXPECT_EQ(data.head, answer.head);
    const auto declared = static_cast<std::size_t>(c.first) + static_cast<std::size_t>(c.second);
    EXPECT_TRUE(std::all_of(data.data.begin(), data.data.begin() + declared, [](auto b) { return b == 0x5A; }));
    // The rest is cleared, showing neither the 0x5A of the packet nor the caller's old 0xEE. For
    // NameAndMac, bytes 0 to 18 come from the answer and everything from byte 19 on is zero.
    EXPECT_TRUE(std::all_of(data.data.begin() + declared, data.data.end(), [](auto b) { return b == 0; }));
}

// 4000 + 96 just reaches the limit of 4096 and 4000 + 97 goes one over. The pair 20 and -7 adds up
// to a harmless 13, so it is refused for its sign alone.
INSTANTIATE_TEST_SUITE_P(Manager, ParameterAnswer,
                         ::testing::Values(ParameterAnswerCase{"NameAndMac", 13, 6, true},
                                           ParameterAnswerCase{"Largest", 4000, 96, true},
                                           ParameterAnswerCase{"OneTooMany", 4000, 97, false},
                                           ParameterAnswerCase{"Empty", 0, 0, false},
                                           ParameterAnswerCase{"Negative", 20, -7, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Administration, ServerParameterRefusedWhileBusy) {
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    // The request below is otherwise valid; the busy flag alone turns it down, with Failure and
    // NoState instead of the usual state.
    rig.manager->setBusy(true);
    ParameterOpData data = parameterRequest(13, 0);
    EXPECT_EQ(rig.manager->accessServerParameter(data), ReturnValue(Failure, NoState));
    EXPECT_TRUE(rig.script->takeSent().empty());
}

// ---- The user list.

Packet userEntry(const std::string& login, std::uint32_t level) {
    UserListEntry entry;
    entry.login.assign(login);
    entry.privileges.level = level;
    return wire::makePacket(RecordType::UserListEntry, entry);
}

// The announced count and the entries really sent are set apart, so a case can promise more than
// it delivers.
struct UserListCase {
    const char* name;
    std::int32_t count;
    int entries;           ///< user entries the gateway sends after the count
    bool strayAfter;       ///< then a record of another type
    ReturnCode result;
    std::size_t callbacks;
};

class UserList : public ::testing::TestWithParam<UserListCase> {};

TEST_P(UserList, IsWalkedWithinItsBounds) {
    const UserListCase& c = GetParam();
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    // The count and all entries are queued as replies to the single request "9"; the manager asks
    // once and then just reads on.
    std::vector<Packet> replies{wire::makePacket(RecordType::UserListAck, UserListAck{c.count})};
    for (int i = 0; i < c.entries; ++i) {
        replies.push_back(userEntry("user" + std::to_string(i), static_cast<std::uint32_t>(i)));
    }
    if (c.strayAfter) {
        replies.push_back(wire::makePacket(RecordType::Ack));
        // A valid entry behind the stray record. Were the walk to skip the stray and go on, the
        // callback would run once more and the count of callbacks would be wrong.
        replies.push_back(userEntry("late", 1));
    }
    rig.script->replies = {{"9", replies}};

    std::vector<UserListEntry> seen;
    // The vector travels through the untyped context pointer; each entry is copied because the
    // test looks at it after the walk is over.
    const auto collect = [](const UserListEntry& entry, void* context) {
        static_cast<std::vector<UserListEntry>*>(context)->push_back(entry);
    };
    EXPECT_EQ(rig.manager->iterateServerUsers(collect, &seen), A(c.result));
    ASSERT_EQ(seen.size(), c.callbacks);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].login.str(), "user" + std::to_string(i)) << "in the order received";
        EXPECT_EQ(seen[i].privileges.level, i);
    }
}

constexpr int Max = AdministratingState::MaxListedUsers;

// Entries read before a failure have already been handed to the callback, so Error may come with a
// partial list: 2 of 3, or Max of Max + 1. A count of INT32_MAX ends at the first entry that
// doesn't come, and a negative count is taken as an empty list with Done.
INSTANTIATE_TEST_SUITE_P(
    Manager, UserList,
    ::testing::Values(UserListCase{"Complete", 3, 3, false, Done, 3},
                      UserListCase{"SecondIsNotAnEntry", 3, 1, true, Error, 1},
                      UserListCase{"StopsAtTheFirstMissingEntry", 3, 2, false, Error, 2},
                      UserListCase{"HugeCountStopsAtTheFirstMissingEntry", INT32_MAX, 2, false, Error, 2},
                      UserListCase{"Empty", 0, 0, false, Done, 0}, UserListCase{"NegativeCount", -5, 0, false, Done, 0},
                      UserListCase{"AtTheLimit", Max, Max, false, Done, Max},
                      UserListCase{"BeyondTheLimit", Max + 1, Max + 1, false, Error, Max}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Administration, UserListNamesEndInsideTheirField) {
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    UserListEntry full;
    // The field is 32 bytes long. The callback must find a terminator in its last byte, which
    // leaves 31 characters to read; without it the C-style read below would run on into the fields
    // behind.
    full.login.bytes.fill('x');  // no terminator at all
    rig.script->replies = {{"9",
                            {wire::makePacket(RecordType::UserListAck, UserListAck{1}),
                             wire::makePacket(RecordType::UserListEntry, full)}}};
    std::string seen;
    const auto collect = [](const UserListEntry& entry, void* context) {
        *static_cast<std::string*>(context) = entry.login.bytes.data();  // as a C reader would
    };
    EXPECT_EQ(rig.manager->iterateServerUsers(collect, &seen), A(Done));
    EXPECT_EQ(seen, std::string(31, 'x'));
}

// A missing callback is noticed before the request goes out, so no replies are left unread on the
// link.
TEST(Administration, UserListWithoutCallbackSendsNothing) {
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    EXPECT_EQ(rig.manager->iterateServerUsers(nullptr, nullptr), A(Error));
    EXPECT_TRUE(rig.script->takeSent().empty());
}

// ---- User records, serial mode and pass-through data as sent.

TEST(Administration, UserRecordsCarryTextsCutToTheirFieldAndNoReservedWord) {
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    // 40 characters are more than the field can hold: 31 remain and the 32nd byte is the
    // terminator.
    const std::string longName(40, 'n');
    // The reserved word is given a value on purpose: it must be sent as 0 while the fields around
    // it keep theirs.
    const Privileges given{.level = 7, .reserved = 99, .radioControl = 1};
    ASSERT_EQ(rig.manager->addUser(longName, "pw", given), A(Done));
    ASSERT_EQ(rig.manager->alterUser("bob", "pw2", given), A(Done));
    ASSERT_EQ(rig.manager->deleteUser("bob"), A(Done));
    EXPECT_EQ(rig.script->takeSent(), (Strings{"6", "8", "7"}));

    // The packets are counted from the end, so those recorded earlier don't matter: third from
    // last is the add, then the alter, then the delete.
    const auto added = wire::decodeBody<UserAdd>(rig.script->packets[rig.script->packets.size() - 3]);
    EXPECT_EQ(added.login.str(), std::string(31, 'n'));
    EXPECT_EQ(added.login.bytes.back(), '\0');
    EXPECT_EQ(added.password.str(), "pw");
    EXPECT_EQ(added.privileges, (Privileges{.level = 7, .reserved = 0, .radioControl = 1}));
    const auto altered = wire::decodeBody<UserAlter>(rig.script->packets[rig.script->packets.size() - 2]);
    EXPECT_EQ(altered.login.str(), "bob");
    EXPECT_EQ(altered.password.str(), "pw2");
    EXPECT_EQ(wire::decodeBody<UserDelete>(rig.script->packets.back()).login.str(), "bob");
}

TEST(Administration, SerialModeSendsPortAndModeBytes) {
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    ASSERT_EQ(rig.manager->changeSerialMode(1, SerialPassThroughOn), A(Done));
    ASSERT_EQ(rig.manager->changeSerialMode(0, SerialPassThroughOff), A(Done));
    const auto& sent = rig.script->packets;
    // Port first, then mode, then zeros. Port 1 switched on gives 1, 1; port 0 switched off gives
    // nothing but zeros.
    const std::array<std::uint8_t, 8> on{1, 1, 0, 0, 0, 0, 0, 0};
    const std::array<std::uint8_t, 8> off{};
    EXPECT_TRUE(std::equal(on.begin(), on.end(), sent[sent.size() - 2].body.begin()));
    EXPECT_TRUE(std::equal(off.begin(), off.end(), sent.back().body.begin()));
}

struct PassThroughCase {
    const char* name;
    int length;
    bool withData;
    bool sent;
};

class PassThroughLength : public ::testing::TestWithParam<PassThroughCase> {};

TEST_P(PassThroughLength, IsCheckedAndSentWithoutAnswer) {
    const PassThroughCase& c = GetParam();
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    // Really holds 5000 bytes, so the TooLong case stays within valid memory even if the length
    // were not checked.
    static const std::array<std::uint8_t, 5000> bytes = [] {
        std::array<std::uint8_t, 5000> b{};
        std::iota(b.begin(), b.end(), std::uint8_t{0});
        return b;
    }();
    EXPECT_EQ(rig.manager->sendPassThroughData(1, c.withData ? bytes.data() : nullptr, c.length),
              A(c.sent ? Done : Error));
    EXPECT_EQ(rig.script->takeSent(), c.sent ? Strings{"204"} : Strings{});
    if (c.sent) {
        const auto record = wire::decodeBody<SerialData>(rig.script->packets.back());
        EXPECT_EQ(record.head.port, 1);
        EXPECT_EQ(record.head.length, c.length);
        EXPECT_TRUE(std::equal(record.data.begin(), record.data.begin() + c.length, bytes.begin()));
    }
}

// A null pointer is fine with length 0 but not with length 3. The longest record carries 4096
// bytes; longer data is refused as a whole, not cut.
INSTANTIATE_TEST_SUITE_P(Manager, PassThroughLength,
                         ::testing::Values(PassThroughCase{"Empty", 0, false, true},
                                           PassThroughCase{"Some", 5, true, true},
                                           PassThroughCase{"Largest", 4096, true, true},
                                           PassThroughCase{"TooLong", 5000, true, false},
                                           PassThroughCase{"Negative", -1, true, false},
                                           PassThroughCase{"MissingBytes", 3, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The main configuration.

MainConfig patternedConfig() {
    MainConfig config;
    for (std::size_t i = 0; i < config.bytes.size(); ++i) {
        // Byte 0 is 3, byte 1 is 10, and byte 37 is 262 reduced to 6. The values repeat only after
        // 256 bytes, so neighbouring fields that trade places are noticed.
        config.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return config;
}

// Writes four bytes, lowest first, over the pattern; 250 becomes FA 00 00 00. The offset must
// leave room for all four.
void putWord(MainConfig& config, std::size_t offset, std::int32_t value) {
    wire::LeWriter(std::span(config.bytes).subspan(offset, 4)).i32(value);
}

struct ConfigFieldCase {
    const char* name;
    std::int32_t given;
    std::int32_t read;
};

// Reading puts a negative value of one signed field to 0 and hands on all other bytes as the
// gateway sent them.
class MainConfigRead : public ::testing::TestWithParam<ConfigFieldCase> {};

TEST_P(MainConfigRead, KeepsEveryByteButANegativeSignedField) {
    const ConfigFieldCase& c = GetParam();
    ManagerRig rig;
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    MainConfig fromGateway = patternedConfig();
    putWord(fromGateway, AdministratingState::ConfigSignedFieldOffset, c.given);
    rig.script->replies = {{"12", {wire::makePacket(RecordType::MainConfigGetAck, MainConfigGetAck{fromGateway})}}};

    MainConfig config;
    EXPECT_EQ(rig.manager->getMainConfig(config), A(Done));
    MainConfig expected = fromGateway;
    putWord(expected, AdministratingState::ConfigSignedFieldOffset, c.read);
    EXPECT_EQ(config, expected);
}

// Negative values become 0 and not their absolute value: -3 is read as 0, and INT32_MIN, which has
// no positive counterpart in 32 bits, as 0 too.
INSTANTIATE_TEST_SUITE_P(Manager, MainConfigRead,
                         ::testing::Values(ConfigFieldCase{"Negative", -3, 0}, ConfigFieldCase{"Zero", 0, 0},
                                           ConfigFieldCase{"Positive", 250, 250},
                                           ConfigFieldCase{"Lowest", INT32_MIN, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A model number and whether the factory has an adapter for it; without one the block is not used.
struct SaveCase {
    const char* name;
    std::uint16_t model;
    bool adapter;
    std::array<std::uint8_t, 24> block;  ///< bytes 126 to 149 as sent, when an adapter results
};

// The radio blocks of a GM-360 and of a TK-7180 (two stop bits on its serial line).
constexpr std::array<std::uint8_t, 24> gm360Block{0xFE, 0x41, 0, 0, 0x67, 0xFF, 0xFF, 0xFF, 1, 0, 10, 0,
                                                  0x80, 0x25, 0, 0, 'n',  1,    0xFF, 0xFF, 0xFF, 0xFF, 'n', 1};
// Differs from gm360Block in one place, index 17, which is byte 126 + 17 = 143 of the
// configuration.
constexpr std::array<std::uint8_t, 24> tk7180Block{0xFE, 0x41, 0, 0, 0x67, 0xFF, 0xFF, 0xFF, 1, 0, 10, 0,
                                                   0x80, 0x25, 0, 0, 'n',  2,    0xFF, 0xFF, 0xFF, 0xFF, 'n', 1};

class MainConfigStore : public ::testing::TestWithParam<SaveCase> {};

TEST_P(MainConfigStore, CarriesTheAdaptersRadioBlockAndEverythingElseUnchanged) {
    const SaveCase& c = GetParam();
    // Uses the real adapter factory, since the radio block under test is written by the adapter it
    // creates.
    ManagerRig rig([](RadioLink& link, std::uint16_t model) { return createRadioManager(model, link); });
    ASSERT_EQ(rig.loginAdministrator(), ReturnValue(Success, Administrating));
    MainConfig config = patternedConfig();
    wire::LeWriter(std::span(config.bytes).subspan(AdministratingState::ConfigModelIdOffset, 2)).u16(c.model);

    EXPECT_EQ(rig.manager->saveMainConfig(config), A(Done));
    EXPECT_EQ(rig.script->takeSent(), Strings{"14"});
    const MainConfig sent = wire::decodeBody<MainConfigSave>(rig.script->packets.back()).config;
    MainConfig expected = config;
    if (c.adapter) {
        // Replaces 24 bytes, 126 to 149. For an unknown model this is skipped, so the pattern has
        // to come through there unchanged as well.
        std::copy(c.block.begin(), c.block.end(), expected.bytes.begin() + 126);
    }
    EXPECT_EQ(sent, expected);
    // An unknown model doesn't make the save fail; it only leaves the manager without an adapter,
    // which shows as -1.
    EXPECT_EQ(rig.manager->getModelId(), c.adapter ? c.model : -1);
}

INSTANTIATE_TEST_SUITE_P(Manager, MainConfigStore,
                         ::testing::Values(SaveCase{"Gm360", 0, true, gm360Block},
                                           SaveCase{"Tk7180", 1, true, tk7180Block},
                                           SaveCase{"UnknownModelLeavesNoAdapter", 9, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nox::test
