// Every kind of command, on a user's and an administrator's link, healthy, busy or
// broken: what reaches the gateway, the result, and the state left.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "ConnectionTestSupport.h"
#include "wire/RecordLayouts.h"

namespace nox::test {
namespace {

// What a case varies besides its command: the kind of account logged in, and at most one of the
// two flags set on the link before the command is queued.
enum class Login { User, Admin };
enum class Flags { Neither, Busy, Broken };

/// Queues one command; a command with a result gives it back.
using Queue = std::function<std::shared_ptr<const CServerConnection::FlagResult>(CServerConnection&)>;


/// A result of any kind, as a flag only.
template <class Data>
std::shared_ptr<const CServerConnection::FlagResult> flagOf(std::shared_ptr<const CommandResult<Data>> result) {
    // Waits here, in the caller's thread, for up to 10 s, then copies only the failed flag. If the
    // wait runs out, the flag is returned uncompleted and the zero wait in EveryCommand reports
    // it, so a command that never ends doesn't pass as a failed one.
    auto flag = std::make_shared<CServerConnection::FlagResult>();
    if (result->waitFor(10s)) {
        flag->complete(result->failed());
    }
    return flag;
}

const CServerUser NewUser(QStringLiteral("north"), QStringLiteral("pw"), 30, 1);
// 64 bytes, the same number that upgradeServer is given first in its version argument; change both
// together.
const std::vector<std::uint8_t> Image(64, 0x5A);

// The commands by the name that a CommandCase uses. A command without a result returns null. The
// lookup is at(), so a misspelt name in a case throws instead of adding an empty entry.
const std::map<std::string, Queue>& commands() {
    static const std::map<std::string, Queue> table = {
        {"connect", [](CServerConnection& c) { c.connect(); return nullptr; }},
        {"disconnect", [](CServerConnection& c) { c.disconnect(); return nullptr; }},
        {"startSending", [](CServerConnection& c) { c.startSending(); return nullptr; }},
        {"stopSending", [](CServerConnection& c) { c.stopSending(); return nullptr; }},
        {"startReceiving", [](CServerConnection& c) { c.startReceiving(); return nullptr; }},
        {"stopReceiving", [](CServerConnection& c) { c.stopReceiving(); return nullptr; }},
        {"testConnection", [](CServerConnection& c) { c.testConnection(); return nullptr; }},
        {"deactivateSquelch", [](CServerConnection& c) { c.deactivateSquelch(); return nullptr; }},
        {"activateSquelch", [](CServerConnection& c) { c.activateSquelch(); return nullptr; }},
        {"deactivateAux", [](CServerConnection& c) { c.deactivateAux(); return nullptr; }},
        {"activateAux", [](CServerConnection& c) { c.activateAux(); return nullptr; }},
        {"deactivateRadio", [](CServerConnection& c) { c.deactivateRadio(); return nullptr; }},
        {"activateRadio", [](CServerConnection& c) { c.activateRadio(); return nullptr; }},
        {"requestRadioData", [](CServerConnection& c) { c.requestRadioData(QueryDisplay); return nullptr; }},
        {"upgradeServer", [](CServerConnection& c) { return c.upgradeServer({64, 0, 0, 0}, Image); }},
        {"addUser", [](CServerConnection& c) { return c.addUser(NewUser); }},
        {"alterUser", [](CServerConnection& c) { return c.alterUser(NewUser); }},
        {"deleteUser", [](CServerConnection& c) { return c.deleteUser(NewUser); }},
        {"getUserList", [](CServerConnection& c) { return flagOf(c.getUserList()); }},
        {"sendRestart", [](CServerConnection& c) { c.sendRestart(); return nullptr; }},
        {"changeSerialMode",
         [](CServerConnection& c) { return c.changeSerialMode(0, SerialPassThroughOn); }},
        {"sendPressKey", [](CServerConnection& c) { return c.sendPressKey(32, true, true); }},
        {"accessServerParameter",
         [](CServerConnection& c) { return flagOf(c.accessServerParameter(parameterRequest(gateway::MacParameter))); }},
        {"getMainConfig", [](CServerConnection& c) { return flagOf(c.getMainConfig()); }},
        {"saveMainConfig", [](CServerConnection& c) { return flagOf(c.saveMainConfig(MainConfig{})); }},
    };
    return table;
}

// One row of the table. An empty `failed` means that the result isn't looked at, which is right
// only for commands whose entry returns null; `false` demands a completed success.
struct CommandCase {
    const char* command;
    Login login;
    Flags flags;
    std::vector<std::string> records;  ///< what the gateway got, in order
    std::optional<bool> failed;        ///< the result's flag, for commands with one
    StateId state;                     ///< the link's state afterwards
};

// GoogleTest finds this by argument-dependent lookup and shows a failing case as, for example,
// "connect/user/busy" instead of raw bytes. It must stay in the namespace of CommandCase.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.command << (c.login == Login::User ? "/user" : "/admin")
         << (c.flags == Flags::Busy ? "/busy" : c.flags == Flags::Broken ? "/broken" : "");
}

class EveryCommand : public testing::TestWithParam<CommandCase> {};

// Logs in, sets the flags, queues one command and lets the rig drain before it compares the
// result, the records and the state. The order matters: the flags are set after the login, so they
// bear on the command alone.
TEST_P(EveryCommand, ReachesTheGatewayOnlyWhenItsConditionHolds) {
    const CommandCase& c = GetParam();
    ConnectionRig rig;
    // The emulator's own upgrade notice is switched off, as in the upgrade test at the end, which
    // sends the notice by hand.
    rig.emulator().updateConfig([](gateway::GatewayConfig& config) { config.upgradeNotice = false; });
    c.login == Login::User ? rig.loginUser() : rig.loginAdministrator();
    CServerConnection& connection = rig.connection();
    connection.setBusy(c.flags == Flags::Busy);
    connection.getManager().setBroken(c.flags == Flags::Broken);

    const auto result = commands().at(c.command)(connection);
    rig.drain();
    if (c.failed) {
        ASSERT_NE(result, nullptr);
        // A wait of zero: after the drain the result has to be complete already, so a command that
        // is still pending fails here.
        ASSERT_TRUE(result->waitFor(0ms));
        EXPECT_EQ(result->failed(), *c.failed);
    }
    // The whole list is compared, so an extra record or another order fails too. The login's own
    // records aren't in it: a skipped command expects an empty list.
    EXPECT_EQ(rig.received(), c.records);
    EXPECT_EQ(connection.getManager().getStateId(), c.state);
}

using R = std::vector<std::string>;
// Short forms for the rows below. B is busy and K is broken.
constexpr Login U = Login::User;
constexpr Login A = Login::Admin;
constexpr Flags N = Flags::Neither;
constexpr Flags B = Flags::Busy;
constexpr Flags K = Flags::Broken;

// Each row reads command, login, flags, records, failed, state. The `{}` before the state is an
// empty optional, not false. For example, startSending on an idle user link sends "5:1" and ends
// in Sending; with busy set it sends nothing and stays Idle. A failed result doesn't imply
// silence: alterUser fails although its record "8" went out. The cases are named by position, so a
// row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, EveryCommand,
    testing::Values(
        // 0: a link that is up takes no second login; busy skips it.
        CommandCase{"connect", U, N, R{}, {}, Idle}, CommandCase{"connect", U, B, R{}, {}, Idle},
        // 1 runs always.
        CommandCase{"disconnect", U, B, R{}, {}, Disconnected}, CommandCase{"disconnect", A, K, R{}, {}, Disconnected},
        // 2 to 5: not broken, not busy.
        CommandCase{"startSending", U, N, R{"5:1"}, {}, Sending}, CommandCase{"startSending", U, B, R{}, {}, Idle},
        CommandCase{"startSending", U, K, R{}, {}, Idle}, CommandCase{"stopSending", U, N, R{"5:0", "16:-1", "5:-1"}, {}, Idle},
        CommandCase{"startReceiving", U, N, R{}, {}, Receiving}, CommandCase{"stopReceiving", U, B, R{}, {}, Idle},
        // 6: not busy.
        CommandCase{"testConnection", U, N, R{"200:255", "108"}, {}, Idle},
        CommandCase{"testConnection", A, N, R{"200:255"}, {}, Administrating},
        CommandCase{"testConnection", U, B, R{}, {}, Idle},
        // 7 to 13: not broken, not busy.
        CommandCase{"deactivateSquelch", U, N, R{"16:1"}, {}, Receiving},
        CommandCase{"activateSquelch", U, N, R{"16:0", "5:-1", "16:-1"}, {}, Idle},
        CommandCase{"activateSquelch", U, K, R{}, {}, Idle},
        CommandCase{"deactivateAux", U, N, R{"100:16"}, {}, Idle}, CommandCase{"activateAux", U, B, R{}, {}, Idle},
        CommandCase{"deactivateRadio", U, N, R{"101:8"}, {}, Idle},
        CommandCase{"activateRadio", U, K, R{}, {}, Idle},
        CommandCase{"requestRadioData", U, N, R{"205:0"}, {}, Idle},
        CommandCase{"requestRadioData", U, B, R{}, {}, Idle},
        // 14: not broken (an administrator's upgrade).
        CommandCase{"upgradeServer", A, N, R{"20"}, false, Administrating},
        CommandCase{"upgradeServer", A, K, R{}, true, Administrating},
        // 15 to 19: not broken, not busy.
        CommandCase{"addUser", A, N, R{"6"}, false, Administrating},
        CommandCase{"addUser", A, B, R{}, true, Administrating},
        CommandCase{"alterUser", A, N, R{"8"}, true, Administrating},  // no such account yet
        CommandCase{"deleteUser", A, K, R{}, true, Administrating},
        CommandCase{"getUserList", A, N, R{"9"}, false, Administrating},
        CommandCase{"getUserList", U, N, R{}, true, Idle},  // a user may not
        CommandCase{"sendRestart", A, N, R{"15"}, {}, Administrating},
        CommandCase{"sendRestart", A, B, R{}, {}, Administrating},
        // 20 to 22 run always.
        CommandCase{"changeSerialMode", A, B, R{"202"}, false, Administrating},
        CommandCase{"sendPressKey", U, N, R{"207"}, false, Idle},
        CommandCase{"sendPressKey", U, B, R{"207"}, false, Idle},
        CommandCase{"sendPressKey", U, K, R{"207"}, false, Idle},
        CommandCase{"accessServerParameter", A, B, R{}, true, Administrating},  // the library refuses busy
        CommandCase{"accessServerParameter", A, K, R{"18"}, false, Administrating},
        // 23, 24: not broken, not busy.
        CommandCase{"getMainConfig", A, N, R{"12"}, false, Administrating},
        CommandCase{"getMainConfig", A, K, R{}, true, Administrating},
        CommandCase{"saveMainConfig", A, N, R{"14"}, false, Administrating},
        CommandCase{"saveMainConfig", A, B, R{}, true, Administrating}));

TEST(Commands, ARefusedUserRecordIsNeverQueued) {
    ConnectionRig rig;
    rig.loginAdministrator();
    CServerUser noPassword = NewUser;
    noPassword.passwordSet = false;
    CServerUser noLogin = NewUser;
    noLogin.loginSet = false;
    CServerUser noLevel = NewUser;
    noLevel.levelSet = false;
    // Each call gets a record that lacks one field: the password for adding, the level for
    // altering, the login for deleting. All three are queued before the first result is checked.
    for (const auto& result : {rig.connection().addUser(noPassword), rig.connection().alterUser(noLevel),
                               rig.connection().deleteUser(noLogin)}) {
        ASSERT_TRUE(result->waitFor(0ms));  // at once, not after the caller's bound
        EXPECT_TRUE(result->failed());
    }
    // Drained first, so that a record still on its way would show up in the list.
    rig.drain();
    EXPECT_TRUE(rig.received().empty());
}

TEST(Commands, AUserRecordCarriesItsLevelAndPanelRights) {
    ConnectionRig rig;
    rig.loginAdministrator();
    const CServerUser polish(QStringLiteral("Łukasz"), QStringLiteral("hasło"), 42, 1);
    const auto added_ = rig.connection().addUser(polish);
    ASSERT_TRUE(added_->waitFor(5s));
    EXPECT_FALSE(added_->failed()) << testing::PrintToString(rig.received());
    // A copy of the accounts, taken after the result has completed; the iterators below point into
    // it and not into the emulator's configuration.
    const std::vector<gateway::GatewayUser> accounts = rig.emulator().config().users;
    const auto added = std::find_if(accounts.begin(), accounts.end(),
                                    [](const gateway::GatewayUser& u) { return u.login == "\xA3ukasz"; });
    ASSERT_NE(added, accounts.end());
    // The gateway holds one byte per letter: Ł is 0xA3 and ł is 0xB3, as in ISO 8859-2. A hex
    // escape runs on as long as hex digits follow; here "o" ends it, but a letter from a to f
    // would be swallowed.
    EXPECT_EQ(added->password, "has\xB3o");
    // The level comes first and the panel rights last.
    EXPECT_EQ(added->privileges, (Privileges{42, 0, 1}));

    const auto list = rig.connection().getUserList();
    ASSERT_TRUE(list->waitFor(5s));
    ASSERT_FALSE(list->failed());
    const std::vector<CServerUser> users = list->data();
    // Two accounts were there before, so the new one is the third. The assertion also guards the
    // index 2 below.
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[2].login, QStringLiteral("Łukasz"));
    EXPECT_EQ(users[2].level, 42);
    EXPECT_EQ(users[2].panelRights, 1u);
    // The list gives logins and rights but leaves the password empty, although the gateway stored
    // one.
    EXPECT_TRUE(users[2].password.isEmpty());
}

TEST(Commands, TheServersMacAddressComesThroughAParameterRequest) {
    ConnectionRig rig;
    rig.loginAdministrator();
    const ParameterOpData request = parameterRequest(gateway::MacParameter);
    const auto answer = rig.connection().accessServerParameter(request);
    ASSERT_TRUE(answer->waitFor(5s));
    ASSERT_FALSE(answer->failed());
    const ParameterOpData data = answer->data();
    const auto mac = rig.emulator().config().mac;
    // The answer's data hold a part of length1 bytes and then one of length2 bytes, so the address
    // starts at offset length1. With a length1 of 4 it would take up bytes 4 to 9.
    const std::size_t at = static_cast<std::size_t>(data.head.length1);
    ASSERT_EQ(data.head.length2, 6);
    EXPECT_TRUE(std::equal(mac.begin(), mac.end(), data.data.begin() + static_cast<std::ptrdiff_t>(at)));

    // From here the gateway stays silent on parameter requests. The wait still returns true within
    // 5 s, because the command ends by itself and completes as failed.
    rig.emulator().setAnswer(RecordType::ParameterOpReq, gateway::Answer::none());
    const auto silent = rig.connection().accessServerParameter(request);
    ASSERT_TRUE(silent->waitFor(5s));
    EXPECT_TRUE(silent->failed());
    EXPECT_EQ(silent->data(), ParameterOpData{});  // zeroed, not the request
}

TEST(Commands, AfterAnUpgradeBusyHoldsUntilTheGatewaysNotice) {
    ConnectionRig rig;
    // Without this the emulator's own notice could end the busy state before the checks on it.
    rig.emulator().updateConfig([](gateway::GatewayConfig& config) { config.upgradeNotice = false; });
    rig.loginAdministrator();
    CServerConnection& connection = rig.connection();
    const auto upgraded = connection.upgradeServer({64, 0, 0, 0}, Image);
    ASSERT_TRUE(upgraded->waitFor(5s));
    ASSERT_FALSE(upgraded->failed());
    EXPECT_TRUE(connection.isBusy());
    // Drops the records of the upgrade, so that the empty list below speaks only of the three
    // commands that follow.
    rig.emulator().clearReceived();
    connection.startSending();
    connection.deactivateSquelch();
    connection.testConnection();
    rig.drain();
    EXPECT_TRUE(rig.received().empty());

    // The notice that ends busy. It reaches the connection asynchronously, hence the polling for
    // isBusy() before the next command.
    ASSERT_TRUE(rig.emulator().sendNotice(wire::makePacket(RecordType::AsyncUpgradeStatus, AsyncUpgradeStatus{})));
    ASSERT_TRUE(eventually([&] { return !connection.isBusy(); }));
    connection.testConnection();
    rig.drain();
    // The list wasn't cleared again, so this single record also shows that the three commands
    // given while busy were dropped and not held back for later. An administrator's test sends
    // just "200:255"; a user's adds "108", as in the table.
    EXPECT_EQ(rig.received(), std::vector<std::string>{"200:255"});
}

}  // namespace
}  // namespace nox::test
