// Requests of the logged-in states that the state table does not cover: a manager
// left without a channel, the display answer's checks, and the manager's own
// readers and lists.

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "ManagerTestDoubles.h"

namespace nox::test {
namespace {

// The second field is NoState in the expected results below that name no state, such as R(Done,
// NoState).
constexpr ReturnValue R(ReturnCode code, StateId state) { return {code, state}; }

// A request under a name. The member op is a plain function pointer, so a lambda stored in it may
// capture nothing and has to bring its own arguments.
struct NamedOp {
    const char* name;
    ReturnValue (*op)(VoIPManager&);
};

// One row per request, with small fixed arguments, since without a channel the answer must not
// depend on them. A new row becomes a test case of its own through ValuesIn.
const NamedOp requestOps[] = {
    {"startSending", [](VoIPManager& m) { return m.startSending(); }},
    {"stopSending", [](VoIPManager& m) { return m.stopSending(); }},
    {"getSquelchState", [](VoIPManager& m) { return m.getSquelchState(); }},
    {"getPttState", [](VoIPManager& m) { return m.getPttState(); }},
    {"manageSquelch", [](VoIPManager& m) { return m.manageSquelch(); }},
    {"activateSquelch", [](VoIPManager& m) { return m.activateSquelch(); }},
    {"deactivateSquelch", [](VoIPManager& m) { return m.deactivateSquelch(); }},
    {"activateAux", [](VoIPManager& m) { return m.activateAux(); }},
    {"activateRadio", [](VoIPManager& m) { return m.activateRadio(); }},
    {"setGpioPins", [](VoIPManager& m) { return m.setGpioPins(1, 1); }},
    {"getGpioPins",
     [](VoIPManager& m) {
         // The value read is dropped, because the test looks at the returned code alone.
         std::uint32_t pins = 0;
         return m.getGpioPins(pins);
     }},
    {"sendGpioStateReq", [](VoIPManager& m) { return m.sendGpioStateReq(); }},
    {"testConnection", [](VoIPManager& m) { return m.testConnection(); }},
    {"sendData",
     [](VoIPManager& m) {
         // The buffer has to be as long as the length passed, here one byte.
         const std::uint8_t b[1] = {1};
         return m.sendData(0, b, 1);
     }},
    {"gmFrontEmuAction",
     [](VoIPManager& m) {
         const std::uint8_t b[1] = {1};
         return m.gmFrontEmuAction(b, b, 1, 1, FrontEmuPress);
     }},
    {"gmFrontEmuGetDisplay", [](VoIPManager& m) { return m.gmFrontEmuGetDisplay(nullptr); }},
    {"sendFrameBufferStateReq", [](VoIPManager& m) { return m.sendFrameBufferStateReq(); }},
    {"sendFrameBufferStateReqNoDisplay", [](VoIPManager& m) { return m.sendFrameBufferStateReqNoDisplay(); }},
};

class WithoutChannel : public ::testing::TestWithParam<NamedOp> {};

// After a failed keep-alive the manager stays in its state without a channel.
TEST_P(WithoutChannel, AnswersErrorAndSendsNothing) {
    ManagerRig rig;
    ASSERT_EQ(rig.login(), R(Success, Idle));
    // The key is the text requestKey makes, type and value joined by a colon. Only the request of
    // type 200 with 255 goes unanswered; other requests would still get their default answer.
    rig.script->answers = {{"200:255", Answer::Silent}};
    ASSERT_EQ(rig.manager->testConnection(), R(Error, NoState));
    ASSERT_EQ(rig.manager->getStateId(), Idle);
    EXPECT_EQ(rig.manager->isBroken(), 1);
    // Empties the record of sent requests, so that the check below sees only what the tested
    // request sends. The keep-alive itself has been recorded although it got no answer.
    rig.script->takeSent();

    // testConnection is in the table too, so a second keep-alive must fail the same way without
    // sending.
    EXPECT_EQ(GetParam().op(*rig.manager), R(Error, NoState));
    EXPECT_TRUE(rig.script->takeSent().empty());
    EXPECT_EQ(rig.manager->getStateId(), Idle);
}

// gtest puts the returned name into the test's name, so each name in the table must be unique and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Manager, WithoutChannel, ::testing::ValuesIn(requestOps),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts the calls and copies the display, so that the test can compare it after the request has
// returned.
class DisplayRecorder final : public PropertyChangeListener {
public:
    void onSetDisplay(const SerialGMFrontEmuGetDisplay& display) override {
        ++calls;
        last = display;
    }
    int calls = 0;
    SerialGMFrontEmuGetDisplay last;
};

// The two sizes go into the scripted answer. The member code is the result the manager must give
// for them.
struct DisplayCase {
    const char* name;
    std::uint32_t cells;
    std::uint32_t rowWidth;
    ReturnCode code;
};

class DisplayAnswer : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayAnswer, IsCheckedBeforeAnyListenerSeesIt) {
    const DisplayCase& c = GetParam();
    ManagerRig rig;
    ASSERT_EQ(rig.login(), R(Success, Idle));
    // Declared after the rig and so destroyed before it, which is why the test removes it from the
    // manager at its end.
    DisplayRecorder listener;
    rig.manager->addListener(&listener);
    // The channel shares the script with the rig and reads the display when it answers, so changes
    // made after the login still count.
    rig.script->display.cellCount = c.cells;
    rig.script->display.rowWidth = c.rowWidth;
    rig.script->display.cells[0] = 0x0761;  // 'a' with attribute 7

    SerialGMFrontEmuGetDisplay record;
    EXPECT_EQ(rig.manager->gmFrontEmuGetDisplay(&record), R(c.code, NoState));
    // An accepted answer reaches the listener exactly once, a refused one not at all.
    EXPECT_EQ(listener.calls, c.code == Done ? 1 : 0);
    if (c.code == Done) {
        EXPECT_EQ(record.cellCount, c.cells);
        EXPECT_EQ(record.rowWidth, c.rowWidth);
        // 0x0761 becomes 0x0741: the low byte goes from 'a' to 'A' and the high byte 7 stays. The
        // Empty case expects this as well, so the conversion covers the first cell even when
        // cellCount is 0.
        EXPECT_EQ(record.cells[0], 0x0741) << "the character converted, the attribute kept";
        // The listener gets the converted cells, the same as the caller's record.
        EXPECT_EQ(listener.last, record);
    }
    rig.manager->removeListener(&listener);
}

// Accepted are 44 cells in rows of 22 (two rows), 64 in rows of 16 (four rows) and an empty
// display. The 65 cells divide evenly by 5, so only the limit of 64 can refuse them. Width 0 would
// mean a division by zero, and 12 cells in rows of 5 leave 2 over.
INSTANTIATE_TEST_SUITE_P(Manager, DisplayAnswer,
                         ::testing::Values(DisplayCase{"TwoRowsOf22", 44, 22, Done},
                                           DisplayCase{"FullDisplay", 64, 16, Done},
                                           DisplayCase{"Empty", 0, 22, Done},
                                           DisplayCase{"TooManyCells", 65, 5, Error},
                                           DisplayCase{"RowWidthZero", 44, 0, Error},
                                           DisplayCase{"RowWidthNotDividing", 12, 5, Error}),
                         [](const auto& info) { return std::string(info.param.name); });

// A console's listener that throws must not carry its exception out of the library.
TEST(Manager, ListenerThatThrowsEndsTheRequestAsAnError) {
    // Declared before the rig, so it outlives the manager it is registered with.
    struct Thrower final : PropertyChangeListener {
        void onSetDisplay(const SerialGMFrontEmuGetDisplay&) override { throw std::runtime_error("console"); }
    } thrower;
    ManagerRig rig;
    ASSERT_EQ(rig.login(), R(Success, Idle));
    rig.manager->addListener(&thrower);
    // Starts as Done, so that a call which never assigns its result cannot pass the check for
    // Error.
    ReturnValue result(Done, NoState);
    // A null record is accepted; the display then goes to the listeners alone.
    EXPECT_NO_THROW(result = rig.manager->gmFrontEmuGetDisplay(nullptr));
    EXPECT_EQ(result, R(Error, NoState));
    rig.manager->removeListener(&thrower);
    EXPECT_EQ(rig.manager->gmFrontEmuGetDisplay(nullptr), R(Done, NoState)) << "the manager stays usable";
}

// The values before any login. -1 from isAdmin differs from the 0 of a logged-in user, and 999 is
// the level until a login answer brings one.
TEST(Manager, NewManagerIsDisconnectedWithDefaults) {
    ManagerRig rig;
    VoIPManager& m = *rig.manager;
    EXPECT_EQ(m.getStateId(), Disconnected);
    EXPECT_FALSE(m.isConnected());
    EXPECT_EQ(m.isAdmin(), -1);
    EXPECT_EQ(m.getPrivilegesLevel(), 999);
    EXPECT_TRUE(m.isSquelchActivated());
    EXPECT_EQ(m.getModelId(), -1);
    EXPECT_EQ(m.getRadioTypeData(16), 0);
    EXPECT_EQ(m.getIP().s_addr, 0u);
    EXPECT_EQ(m.getPort(), 0);
}

// The busy flag must end connect before a channel sends anything and before the worker starts. The
// address, port and login are arbitrary, since they are not reached.
TEST(Manager, ConnectWhileBusySendsNothing) {
    ManagerRig rig;
    rig.manager->setBusy(true);
    EXPECT_EQ(rig.manager->connect("u", "p", in_addr{}, 1, false, ShowMsgBox::All, AudioRenderer{}, false, nullptr,
                                   nullptr, 0),
              R(Failure, NoState));
    EXPECT_TRUE(rig.script->takeSent().empty());
    EXPECT_FALSE(rig.core->workerActive());
}

TEST(Manager, ConnectWhenLoggedInIsNotOffered) {
    ManagerRig rig;
    ASSERT_EQ(rig.login(), R(Success, Idle));
    // The second login is refused and must leave the first link working, which the running worker
    // shows.
    EXPECT_EQ(rig.login(), R(NotAvailable, NoState));
    EXPECT_TRUE(rig.core->workerActive());
}

// Follows the login data to the readers: name, address and port come from the rig's connect call,
// the level from the scripted login answer and the model name from the fake adapter.
TEST(Manager, LoggedInReadersShowTheLink) {
    ManagerRig rig;
    ASSERT_EQ(rig.login(), R(Success, Idle));
    VoIPManager& m = *rig.manager;
    EXPECT_EQ(m.getLogin(), "dispatcher");
    EXPECT_EQ(m.getIP().s_addr, htonl(0x7F000001));
    EXPECT_EQ(m.getPort(), 5555);
    EXPECT_EQ(m.getModelName(), "Fake");
    EXPECT_EQ(m.isAdmin(), 0);
    EXPECT_EQ(m.getPrivilegesLevel(), 5);
    // Disconnecting empties the readers again and stops the worker.
    ASSERT_EQ(m.disconnect(), R(Success, Disconnected));
    EXPECT_EQ(m.getLogin(), "");
    EXPECT_EQ(m.getPort(), 0);
    EXPECT_FALSE(rig.core->workerActive());
}

TEST(Manager, ConvertsTextWithTheAdapterTable) {
    ManagerRig rig;
    std::string text = "abc";
    // Before the login there is no adapter and so no table to convert with.
    EXPECT_EQ(rig.manager->convertToWindows1250(text), R(NotAvailable, NoState));
    ASSERT_EQ(rig.login(), R(Success, Idle));
    EXPECT_EQ(rig.manager->convertToWindows1250(text), R(Done, NoState));
    // The fake adapter's table changes 'a' to 'A' and leaves 'b' and 'c' alone.
    EXPECT_EQ(text, "Abc");
}

TEST(Manager, PttUserNameKeptWhileReceivingEmptiedInIdle) {
    ManagerRig rig;
    ASSERT_EQ(rig.login(), R(Success, Idle));
    // decodePttUserName takes no argument; it finds the name in this property, which therefore has
    // to be set first.
    rig.core->properties.setValue(RadioProperty::PttUserName, RadioPropertyValue(std::string("other")));
    rig.manager->decodePttUserName();
    EXPECT_EQ(rig.manager->getPttUserName(), "other");
    rig.enter(Receiving);
    EXPECT_EQ(rig.manager->getPttUserName(), "other");
    // Entering Idle is what clears the name; entering Receiving above must leave it.
    rig.enter(Idle);
    EXPECT_EQ(rig.manager->getPttUserName(), "");
}

// Both lists keep duplicates, and one delete removes every equal entry. Adding bob, ann and bob
// counts 3; the first delete of bob takes both, so the second finds none and ann is left.
TEST(Manager, MutedUsersAndBroadcastServers) {
    ManagerRig rig;
    VoIPManager& m = *rig.manager;
    m.addMutedUser("bob");
    m.addMutedUser("ann");
    m.addMutedUser("bob");
    EXPECT_EQ(m.getMutedUsersCount(), 3);
    EXPECT_TRUE(m.deleteMutedUser("bob"));
    EXPECT_FALSE(m.deleteMutedUser("bob"));
    std::vector<std::string> seen;
    // The lambda captures nothing, so the vector travels through the context pointer.
    m.iterateMutedUsers([](const std::string& login, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(login); },
                        &seen);
    EXPECT_EQ(seen, std::vector<std::string>{"ann"});
    // A null callback is accepted even while the list holds an entry.
    m.iterateMutedUsers(nullptr, nullptr);

    BroadcastServerData a;
    a.address.s_addr = htonl(0x0A000001);
    a.port = 5555;
    a.connected = true;
    BroadcastServerData b = a;
    // The address stays the same, so only the port tells the two servers apart.
    b.port = 5556;
    m.addBroadcastServer(a);
    m.addBroadcastServer(b);
    m.addBroadcastServer(a);
    EXPECT_TRUE(m.deleteBroadcastServers(a.address, 5555));
    // Of the three entries both copies of the first server are gone, and the one on port 5556
    // remains.
    EXPECT_EQ(m.getBroadcastServersCount(), 1);
    EXPECT_FALSE(m.deleteBroadcastServers(a.address, 5555));
}

// The keep-alive's teardown forgets which broadcast servers were connected.
TEST(Manager, FailedKeepAliveClearsBroadcastFlags) {
    ManagerRig rig;
    BroadcastServerData server;
    server.connected = true;
    rig.manager->addBroadcastServer(server);
    ASSERT_EQ(rig.login(), R(Success, Idle));
    rig.script->answers = {{"200:255", Answer::Silent}};
    EXPECT_EQ(rig.manager->testConnection(), R(Error, NoState));
    // Starts as true, so the check also fails if the callback is never run.
    bool connected = true;
    rig.manager->iterateBroadcastServers([](BroadcastServerData& s, void* ctx) { *static_cast<bool*>(ctx) = s.connected; },
                                         &connected);
    EXPECT_FALSE(connected);
}

// tryToConnect tests a login on a channel of its own. It reports Done or Error without a change of
// state, and the channel in use goes on answering, as the request after it shows.
TEST(Manager, TryToConnectKeepsTheLiveChannel) {
    ManagerRig rig;
    ASSERT_EQ(rig.login(), R(Success, Idle));
    EXPECT_EQ(rig.manager->tryToConnect("dispatcher", "secret", in_addr{}, 5555, false), R(Done, NoState));
    EXPECT_EQ(rig.manager->sendGpioStateReq(), R(Done, NoState));
    // All channels of the rig share the script, but this flag is looked at only for a login
    // request, so it does not touch requests on the live channel.
    rig.script->denyLogin = true;
    EXPECT_EQ(rig.manager->tryToConnect("dispatcher", "wrong", in_addr{}, 5555, false), R(Error, NoState));
    rig.script->connectable = false;
    EXPECT_EQ(rig.manager->tryToConnect("dispatcher", "secret", in_addr{}, 5555, false), R(Error, NoState));
}

// A pass-through page that removed its sink is not called afterwards.
TEST(Manager, PassThroughSinkRemovedIsNotCalled) {
    // Adds up the bytes it is given, so a delivery after its removal would show as 6 instead of 3.
    struct Sink final : SerialPassThroughDataSink {
        void onPassThroughData(const std::uint8_t*, int count) override { bytes += count; }
        void onPassThroughEvent(std::uint32_t) override {}
        int bytes = 0;
    } sink;
    ManagerRig rig;
    rig.manager->setSerialPassThroughDataSink(&sink);
    const std::uint8_t data[3] = {1, 2, 3};
    rig.core->deliverPassThroughData(data, 3);
    // Passing null is how a sink is removed.
    rig.manager->setSerialPassThroughDataSink(nullptr);
    rig.core->deliverPassThroughData(data, 3);
    EXPECT_EQ(sink.bytes, 3);
}

}  // namespace
}  // namespace nox::test
