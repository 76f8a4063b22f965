// The gateway's notices as they reach a logged-in manager through its channel: the
// worker handles them in arrival order, turns GPIO and serial notices into radio
// properties through the real adapter, rebuilds the state from PTT and squelch
// notices, shows an upgrade's outcome, and ends on a lost link without a state change.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "ManagerTestDoubles.h"
#include "RecordingMessages.h"
#include "wire/RecordLayouts.h"
#include "radios/RadioManagerFactory.h"

namespace nox::test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Upper limit of one wait for the worker. The waits end as soon as their condition holds, so only
// a failing run spends the whole time.
constexpr auto Bound = 5s;

/// Logs "props" and "ptt(n)" and keeps a copy of each property set it is shown.
class PropertyRecorder final : public PropertyChangeListener {
public:
    explicit PropertyRecorder(CallLog& log) : log_(log) {}
    // The manager hands over its own set by reference and goes on merging into it, so each call
    // must store a copy; with references kept, seen[0] and seen[1] could not be told apart later.
    // The lock ends before the log is written, so mutex_ and the log's own mutex are not held
    // together.
    void onPropertiesChange(RadioProperties& properties) override {
        {
            std::lock_guard hold(mutex_);
            seen_.push_back(properties);
        }
        log_.add("props");
    }
    void onSetPtt(bool on) override { log_.add("ptt(" + std::to_string(on) + ")"); }
    // Returns a copy made under the lock, so the test can go through it while the worker may still
    // be adding to seen_.
    std::vector<RadioProperties> seen() {
        std::lock_guard hold(mutex_);
        return seen_;
    }

private:
    CallLog& log_;
    std::mutex mutex_;
    std::vector<RadioProperties> seen_;
};

/// Logs "pass:n" for pass-through data; counts every call, the empty markers too.
class PassThroughRecorder final : public SerialPassThroughDataSink {
public:
    explicit PassThroughRecorder(CallLog& log) : log_(log) {}
    // The entry is logged before the call is counted, so once waitForCalls returns, the entries of
    // the calls it waited for are already in the log. A length of 0 is counted without an entry,
    // which lets drain use it as an invisible marker.
    void onPassThroughData(const std::uint8_t*, int length) override {
        if (length > 0) {
            log_.add("pass:" + std::to_string(length));
        }
        {
            std::lock_guard hold(mutex_);
            ++calls_;
        }
        changed_.notify_all();
    }
    void onPassThroughEvent(std::uint32_t) override {}
    // The count is the total since construction, not since the last wait. False means that Bound
    // ran out first.
    bool waitForCalls(int count) {
        std::unique_lock hold(mutex_);
        return changed_.wait_for(hold, Bound, [&] { return calls_ >= count; });
    }
    int calls() {
        std::lock_guard hold(mutex_);
        return calls_;
    }

private:
    CallLog& log_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
};

// An empty vector gives a valid notice of length 0, the marker that drain sends. The bytes must
// fit the data array of SerialData, as std::copy does not check its target.
Packet passThrough(std::vector<std::uint8_t> bytes) {
    SerialData data;
    data.head.length = static_cast<std::uint16_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.data.begin());
    return wire::makePacket(RecordType::PassThroughData, data);
}

// Radio data travels in the same SerialData layout as pass-through data, so only the header's type
// is replaced. Because of that type push does not count it, and the pass-through sink is not
// expected to see it.
Packet serialFromRadio(std::vector<std::uint8_t> bytes) {
    Packet packet = passThrough(std::move(bytes));
    packet.header.type = RecordType::SerialSendData;
    return packet;
}

// The mask names the pins that the notice reports on: gpio(0, 0x400) says that pin 0x400 is low,
// while gpio(0x800, 0x800) says that pin 0x800 is high.
Packet gpio(std::uint32_t value, std::uint32_t mask) {
    return wire::makePacket(RecordType::AsyncGpioChanged, AsyncGpioChanged{value, mask});
}

// State 1 is PTT on and 0 is PTT off; the table below also sends 2 as a state that is neither. The
// user decides whether the manager takes the notice as its own PTT or another's.
Packet ptt(std::uint32_t state, const std::string& user) {
    return wire::makePacket(RecordType::AsyncPttChanged, AsyncPttChanged{state, FixedText<32>::of(user)});
}

Packet squelch(std::uint32_t state) {
    return wire::makePacket(RecordType::AsyncSquelchChanged, AsyncSquelchChanged{state});
}

// A result of 0 is expected to be shown as a success, 7 as a failure.
Packet upgradeStatus(std::uint32_t result) {
    return wire::makePacket(RecordType::AsyncUpgradeStatus, AsyncUpgradeStatus{result, {}});
}

Packet ofType(std::int32_t type) { return wire::makePacket(type); }

/// A manager with the real radio adapters, a property listener and a pass-through
/// sink; notices go in through the channel's sink as the reader thread hands them.
struct NoticeRig {
    // The lambda is needed because createRadioManager takes the model first, while the manager's
    // factory passes the link first.
    NoticeRig() : rig([](RadioLink& link, std::uint16_t model) { return createRadioManager(model, link); }) {
        rig.manager->addListener(&properties);
        rig.manager->setSerialPassThroughDataSink(&passThrough);
    }
    // The recorders are declared after rig and so are destroyed before it. They must be detached
    // here, or the manager and its worker would still hold pointers to dead objects.
    ~NoticeRig() {
        rig.manager->setSerialPassThroughDataSink(nullptr);
        rig.manager->removeListener(&properties);
    }

    // Needs a channel that has set its sink, so a login must come first. The failed assertion
    // leaves only this function, not the calling test.
    void push(const Packet& packet) {
        AsyncPacketsSink* sink = rig.script->sink.load();
        ASSERT_NE(sink, nullptr);
        // Counted before the packet is handed over and only here: a packet given straight to
        // core->addPacket is not part of what drain waits for.
        if (packet.header.type == RecordType::PassThroughData) {
            ++passThroughPushed;
        }
        sink->onIncommingPacket(packet);
    }
    /// Waits until the worker has handled everything pushed so far: an empty
    /// pass-through notice last, and the sink called for every one pushed.
    bool drain() {
        // The qualified name is needed because the member passThrough hides the function of that
        // name. The marker works only because the worker handles notices in order: when the sink
        // has seen it, everything before it is done. After two pushed data notices it is the
        // third, so the wait is for three calls.
        push(nox::test::passThrough({}));
        return passThrough.waitForCalls(passThroughPushed);
    }

    // Must stay the first member, since both recorders below take a reference to its log.
    ManagerRig rig;
    PropertyRecorder properties{rig.log};
    PassThroughRecorder passThrough{rig.log};
    RecordingMessages messages;
    int passThroughPushed = 0;
};

// A GM-360 display frame of one row: FF 34 00 07, six characters, a last byte.
const std::vector<std::uint8_t> rowAbcdef{0xFF, 0x34, 0x00, 0x07, 'A', 'B', 'C', 'D', 'E', 'F', 0x00};

// Six notices leave four entries: the GPIO and serial notices give "props", the pass-through ones
// their lengths, and the two without a handler nothing. One log shared by both recorders is what
// makes the order across them visible.
TEST(Notices, AreHandledInArrivalOrder) {
    NoticeRig n;
    ASSERT_EQ(n.rig.login(), ReturnValue(Success, Idle));
    n.push(gpio(0x800, 0x800));
    n.push(passThrough({1, 2, 3}));
    n.push(ofType(RecordType::SerialGetParamsAck));  // no handler: dropped
    n.push(ofType(RecordType::SerialUploadConfig));   // no handler: dropped
    n.push(serialFromRadio(rowAbcdef));
    n.push(passThrough({9}));
    ASSERT_TRUE(n.drain());
    EXPECT_EQ(n.rig.log.take(), (Strings{"props", "pass:3", "props", "pass:1"}));
    // Handling these notices must not make the manager ask the gateway anything.
    EXPECT_TRUE(n.rig.script->takeSent().empty());
}

TEST(Notices, GpioAndSerialNoticesBecomeRadioPropertiesThroughTheAdapter) {
    NoticeRig n;
    ASSERT_EQ(n.rig.login(), ReturnValue(Success, Idle));
    // The serial frame below is in this model's format, so the test depends on the login having
    // chosen this adapter.
    ASSERT_EQ(n.rig.manager->getModelName(), "Motorola GM-360");
    n.push(gpio(0x800, 0x800));                 // radio present
    n.push(gpio(0, 0x400));                     // squelch line low: activated
    n.push(serialFromRadio(rowAbcdef));
    ASSERT_TRUE(n.drain());

    const std::vector<RadioProperties> seen = n.properties.seen();
    ASSERT_EQ(seen.size(), 3u);
    // One expected set is built up step by step, as the manager's is: each notice adds its values
    // and must keep those of the notices before it.
    RadioProperties expected;
    expected.setValue(RadioProperty::RadioAvailable, true);
    EXPECT_EQ(seen[0], expected);
    expected.setValue(RadioProperty::SquelchActivated, true);
    EXPECT_EQ(seen[1], expected);
    expected.setValue(RadioProperty::DisplayRow1, "ABCDEF");
    expected.setValue(RadioProperty::DisplayUpdated, true);
    EXPECT_EQ(seen[2], expected) << "the decoded values are merged into the manager's set";
}

TEST(Notices, LostConnectionEndsTheWorkerWithoutStateChange) {
    NoticeRig n;
    ASSERT_EQ(n.rig.login(), ReturnValue(Success, Idle));
    // A state other than idle is entered so that a fall back to idle or a disconnect would show in
    // the state checked below.
    n.rig.enter(Receiving);
    n.push(ofType(RecordType::ConnectionLost));
    // Comes behind the loss, so a worker that went on would log "props" for it.
    n.push(gpio(0x800, 0x800));
    const auto deadline = std::chrono::steady_clock::now() + Bound;
    // drain cannot be used here, because a worker that has ended would never hand its marker to
    // the sink.
    while (n.rig.core->workerActive() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(n.rig.core->workerActive());
    // Goes to the core directly and so is not counted; otherwise the drain after the second login
    // would wait for a call that nobody makes.
    n.rig.core->addPacket(passThrough({1}));  // nobody takes it any more
    EXPECT_EQ(n.rig.manager->getStateId(), Receiving);
    EXPECT_TRUE(n.rig.manager->isConnected());
    EXPECT_TRUE(n.rig.log.take().empty()) << "no state listener, property listener or sink was called";

    // The console's disconnect after its failed keep-alive, and a new login with a
    // new worker.
    EXPECT_EQ(n.rig.manager->disconnect(), ReturnValue(Success, Disconnected));
    // login clears the log, so whatever the disconnect wrote to it does not count in the last
    // comparison.
    ASSERT_EQ(n.rig.login(), ReturnValue(Success, Idle));
    EXPECT_TRUE(n.rig.core->workerActive());
    n.push(passThrough({5, 6}));
    ASSERT_TRUE(n.drain());
    EXPECT_EQ(n.rig.log.take(), Strings{"pass:2"});
}

TEST(Notices, LostConnectionQueuedBeforeTheLoginIsDiscarded) {
    NoticeRig n;
    // Put into the core's queue directly, as push needs the sink that a channel sets. If the login
    // kept this packet, the new worker would end on it and the drain below would run out of time.
    n.rig.core->addPacket(ofType(RecordType::ConnectionLost));
    ASSERT_EQ(n.rig.login(), ReturnValue(Success, Idle));
    n.push(passThrough({7}));
    ASSERT_TRUE(n.drain());
    EXPECT_TRUE(n.rig.core->workerActive());
    EXPECT_EQ(n.rig.log.take(), Strings{"pass:1"});
}

struct UpgradeNoticeCase {
    const char* name;
    std::uint32_t result;
    MessageId text;
};

// Carries only the parameter; each test builds its own NoticeRig.
class UpgradeNotice : public ::testing::TestWithParam<UpgradeNoticeCase> {};

TEST_P(UpgradeNotice, OnAnAdministratorWithoutAdapterLoadsTheFirstModelAndShowsTheOutcome) {
    const UpgradeNoticeCase& c = GetParam();
    NoticeRig n;
    ASSERT_EQ(n.rig.loginAdministrator(), ReturnValue(Success, Administrating));
    // Model 9 has no adapter, and the failed load leaves the manager with none, which getModelId
    // reports as -1. The notice then has to load model 0 itself.
    ASSERT_EQ(n.rig.manager->loadRadioManager(9), ReturnValue(Error, NoState));
    ASSERT_EQ(n.rig.manager->getModelId(), -1);
    // Set by hand so that the test can see the notice clear it.
    n.rig.manager->setBusy(true);  // as the upgrade page leaves it

    n.push(upgradeStatus(c.result));
    ASSERT_TRUE(n.drain());
    EXPECT_EQ(n.rig.manager->getModelId(), 0);
    EXPECT_FALSE(n.rig.manager->isBusy());
    const std::vector<LibraryMessage> shown = n.messages.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].captionId, MessageId::UpgradeFinished);
    EXPECT_EQ(shown[0].textId, c.text);
    EXPECT_EQ(n.rig.manager->getStateId(), Administrating);
}

// Both cases share the caption and differ only in the text. The case name becomes part of the test
// name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Manager, UpgradeNotice,
                         ::testing::Values(UpgradeNoticeCase{"Succeeded", 0, MessageId::UpgradeSucceeded},
                                           UpgradeNoticeCase{"Failed", 7, MessageId::UpgradeFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- PTT and squelch notices and the state they rebuild.

const std::map<std::string, Answer> quiet = {{"16:-1", Answer::Deny}, {"5:-1", Answer::Deny}};

// One notice and all that may follow from it. The calls are compared in order and in full, so an
// extra or missing listener call fails the case; an empty sent list means that the manager must
// decide without asking the gateway.
struct StateNoticeCase {
    const char* name;
    StateId from;
    Packet notice;
    std::map<std::string, Answer> answers;
    StateId after;
    Strings calls;
    Strings sent;
    std::string pttUser;  ///< the manager's PTT user name afterwards
    // Runs last before the notice, for conditions that the starting state and the answers cannot
    // express.
    std::function<void(ManagerRig&)> prepare = {};
};

// Writes into the core's set directly, without a notice, so the cases using it expect no "props"
// entry.
void radioGone(ManagerRig& rig) {
    rig.core->properties.setValue(RadioProperty::RadioAvailable, false);
}

// The login counts as "dispatcher", so "bob" is someone else. With quiet both "16:-1" and "5:-1"
// are refused and the manager goes idle; with no answers listed "16:-1" is acknowledged, which is
// enough to receive, and "5:-1" is not asked. A ".first" entry is expected only for a state not
// yet entered by the set-up: idle was entered at login and so shows just "idle.activate".
const StateNoticeCase stateNoticeCases[] = {
    {"OwnPttOnFromIdleSends", Idle, ptt(1, "dispatcher"), {}, Sending,
     {"idle.deactivate", "sending.first", "sending.activate", "ptt(1)"}, {}, ""},
    {"OwnPttOnWhileSendingOnlyTells", Sending, ptt(1, "dispatcher"), {}, Sending, {"ptt(1)"}, {}, ""},
    {"OwnNameFillingTheFieldIsTheLoginAsSent", Idle,
     [] {
         // The login set for this case has 40 characters, but the field holds 32. Comparing the
         // full login would take the notice for another user's and start receiving instead of
         // sending.
         AsyncPttChanged notice{1, {}};
         notice.user.bytes.fill('d');  // 32 bytes, no terminator
         return wire::makePacket(RecordType::AsyncPttChanged, notice);
     }(),
     {}, Sending, {"idle.deactivate", "sending.first", "sending.activate", "ptt(1)"}, {}, "",
     [](ManagerRig& rig) { rig.core->setLogin(std::string(40, 'd')); }},
    {"OtherPttOnFromIdleReceives", Idle, ptt(1, "bob"), {}, Receiving,
     {"ptt(0)", "idle.deactivate", "receiving.first", "receiving.activate", "play(1,0,0)", "props"}, {}, "bob"},
    {"OtherPttOffWhenQuietGoesIdle", Receiving, ptt(0, "bob"), quiet, Idle,
     {"ptt(0)", "receiving.deactivate", "receiving.activate", "receiving.deactivate", "idle.activate",
      "play(0,0,1)", "props"},
     {"16:-1", "5:-1"}, ""},
    {"OwnPttOffWhenQuietGoesIdle", Sending, ptt(0, "dispatcher"), quiet, Idle,
     {"ptt(0)", "sending.deactivate", "idle.activate", "play(0,0,1)", "props"}, {"16:-1", "5:-1"}, ""},
    {"OwnPttOffWhileSquelchOpenReceives", Sending, ptt(0, "dispatcher"), {}, Receiving,
     {"ptt(0)", "sending.deactivate", "receiving.first", "receiving.activate", "play(1,0,0)", "props"}, {"16:-1"},
     ""},
    {"OtherPttStateRemovesTheHolder", Receiving, ptt(2, "bob"), {}, Receiving, {"props"}, {}, "",
     [](ManagerRig& rig) { rig.core->properties.setValue(RadioProperty::PttUserName, std::string("bob")); }},
    {"PttWhileBusyChangesNothing", Idle, ptt(1, "bob"), {}, Idle, {}, {}, "",
     [](ManagerRig& rig) { rig.manager->setBusy(true); }},
    {"PttWhileBrokenChangesNothing", Idle, ptt(1, "bob"), {}, Idle, {}, {}, "",
     [](ManagerRig& rig) { rig.manager->setBroken(true); }},
    {"PttWithoutRadioStopsReceiving", Receiving, ptt(1, "bob"), quiet, Idle,
     {"receiving.deactivate", "idle.activate", "play(0,0,1)"}, {"16:-1", "5:-1"}, "", radioGone},
    {"SquelchOpenFromIdleReceives", Idle, squelch(1), {}, Receiving,
     {"idle.deactivate", "receiving.first", "receiving.activate", "play(1,0,0)"}, {}, ""},
    {"SquelchOpenWhileSendingChangesNothing", Sending, squelch(1), {}, Sending, {}, {}, ""},
    {"SquelchClosedWhenQuietGoesIdle", Receiving, squelch(0), quiet, Idle,
     {"receiving.deactivate", "idle.activate", "play(0,0,1)"}, {"16:-1", "5:-1"}, ""},
    {"SquelchOpenWithoutRadioStopsReceiving", Receiving, squelch(1), quiet, Idle,
     {"receiving.deactivate", "idle.activate", "play(0,0,1)"}, {"16:-1", "5:-1"}, "", radioGone},
    {"SquelchOpenInTransmitterModeTransmits", Idle, squelch(1), {}, Transmitting,
     {"idle.deactivate", "transmitting.first", "transmitting.activate"}, {}, "",
     [](ManagerRig& rig) { rig.manager->setTransmitterMode(true); }},
};

class StateNotice : public ::testing::TestWithParam<StateNoticeCase> {};

TEST_P(StateNotice, RebuildsTheState) {
    const StateNoticeCase& c = GetParam();
    NoticeRig n;
    ASSERT_EQ(n.rig.login(), ReturnValue(Success, Idle));
    n.rig.enter(c.from);
    // Set after the login, so that the login itself runs against a gateway that acknowledges
    // requests. The worker has no notice to handle yet, so the script is not read meanwhile.
    n.rig.script->answers = c.answers;
    if (c.prepare) {
        c.prepare(n.rig);
    }
    n.push(c.notice);
    ASSERT_TRUE(n.drain());
    EXPECT_EQ(n.rig.manager->getStateId(), c.after);
    EXPECT_EQ(n.rig.log.take(), c.calls);
    EXPECT_EQ(n.rig.script->takeSent(), c.sent);
    EXPECT_EQ(n.rig.manager->getPttUserName(), c.pttUser);
}

INSTANTIATE_TEST_SUITE_P(Manager, StateNotice, ::testing::ValuesIn(stateNoticeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An administrator's link has no talk state to rebuild: the same notice that makes an idle user
// receive must not even produce "ptt(0)" here.
TEST(Notices, PttIsIgnoredOnAnAdministratorsLink) {
    NoticeRig n;
    ASSERT_EQ(n.rig.loginAdministrator(), ReturnValue(Success, Administrating));
    n.push(ptt(1, "bob"));
    ASSERT_TRUE(n.drain());
    EXPECT_EQ(n.rig.manager->getStateId(), Administrating);
    EXPECT_TRUE(n.rig.log.take().empty());
}

}  // namespace
}  // namespace nox::test
