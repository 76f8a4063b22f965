// The manager's states as one table: from a state, an operation with the gateway's
// answers gives a result, a new state, the records sent and the calls made, in order.

#include <gtest/gtest.h>

#include <array>

#include "ManagerTestDoubles.h"

namespace nox::test {
namespace {

using Strings = std::vector<std::string>;
using Op = ReturnValue (*)(VoIPManager&);

// Rows fill this aggregate by position, so a new field belongs at the end with a default, or every
// row has to change. The two switches at the end may be left out, but a row that needs
// senderStarts false must also spell out squelchActivated, as
// IdleStartSendingWithoutSenderReleasesPtt does with "true, false".
struct StateCase {
    // Becomes the test's name, so it must be unique in the table and hold only letters, digits and
    // underscores, or GoogleTest rejects it.
    const char* name;
    // Disconnected means the rig as built, with no login. For any other state the test logs in
    // first and then enters the state.
    StateId from;
    // A plain function pointer, so the lambdas in the table cannot capture. Arguments and buffers
    // have to live inside the lambda.
    Op op;
    // Keyed by the text a record has in `sent`, such as "5:1". A request without an entry is
    // granted: IdleStartSendingKeysAndSends leaves the map empty and still succeeds.
    std::map<std::string, Answer> answers;
    // Both halves are compared. The state in the result can differ from `after`:
    // SendingStartReceivingPttOffRefused returns Error with NoState although the manager has moved
    // to Receiving.
    ReturnValue result;
    StateId after;
    // The complete list in order. An empty list is a claim too: the operation must not have
    // reached the gateway at all.
    Strings sent;
    // One log shared by the states, sender, receiver, session and sounds, so a row also fixes the
    // order between them, for example that sending.deactivate comes before idle.activate.
    Strings calls;
    // False stands for monitoring. ReceivingStopReceivingWhileMonitoring shows the effect:
    // stopReceiving fails without asking the gateway anything, even though the answers would say
    // quiet.
    bool squelchActivated = true;
    // False makes the sender fail to start. PTT has been keyed by then, so the row expects "5:1"
    // to be followed by "5:0" and the manager to go back from sending to idle.
    bool senderStarts = true;
};

// GoogleTest prints a parameter through this operator. Without it a failing row would be shown as
// raw bytes instead of its name.
std::ostream& operator<<(std::ostream& out, const StateCase& c) { return out << c.name; }

constexpr ReturnValue R(ReturnCode code, StateId state) { return {code, state}; }

// Answers that say the radio receives nothing: squelch closed, no PTT.
const std::map<std::string, Answer> quiet = {{"16:-1", Answer::Deny}, {"5:-1", Answer::Deny}};

// Stopping shows how the answers steer a row. SendingStopSendingToIdle sends "5:0", then asks
// "16:-1" and "5:-1"; both are denied, so the manager goes Idle.
// SendingStopSendingRadioStillReceives has no answers, so "16:-1" is granted, "5:-1" is not asked
// any more, and the manager goes to Receiving. A refused "5:0" does not hold the state:
// SendingStopSendingPttOffRefused still ends in Idle, and reports the refusal through its Error
// result and idle.error(5,6).
const StateCase stateCases[] = {
    // PTT and the audio states.
    {"IdleStartSendingKeysAndSends", Idle, [](VoIPManager& m) { return m.startSending(); }, {},
     R(Success, Sending), Sending, {"5:1"},
     {"idle.deactivate", "sending.first", "sending.activate", "sender.start", "play(0,0,1)"}},
    {"IdleStartSendingRefusedStaysIdle", Idle, [](VoIPManager& m) { return m.startSending(); },
     {{"5:1", Answer::Deny}}, R(Failure, Idle), Idle, {"5:1"}, {"idle.error(2,1)"}},
    {"IdleStartSendingWithoutSenderReleasesPtt", Idle, [](VoIPManager& m) { return m.startSending(); }, {},
     R(Failure, Idle), Idle, {"5:1", "5:0"},
     {"idle.deactivate", "sending.first", "sending.activate", "sender.start", "sending.deactivate",
      "idle.activate", "idle.error(2,1)"},
     true, false},
    {"ReceivingStartSendingRefusedStaysReceiving", Receiving, [](VoIPManager& m) { return m.startSending(); },
     {{"5:1", Answer::Silent}}, R(Failure, Receiving), Receiving, {"5:1"}, {"receiving.error(2,2)"}},
    {"ReceivingStartSendingKeys", Receiving, [](VoIPManager& m) { return m.startSending(); }, {},
     R(Success, Sending), Sending, {"5:1"},
     {"receiving.deactivate", "sending.first", "sending.activate", "sender.start", "play(0,0,1)"}},
    {"SendingStartSendingNotOffered", Sending, [](VoIPManager& m) { return m.startSending(); }, {},
     R(NotAvailable, NoState), Sending, {}, {}},
    {"TransmittingStartSendingNotOffered", Transmitting, [](VoIPManager& m) { return m.startSending(); }, {},
     R(NotAvailable, NoState), Transmitting, {}, {}},
    {"DisconnectedStartSendingNotOffered", Disconnected, [](VoIPManager& m) { return m.startSending(); }, {},
     R(NotAvailable, NoState), Disconnected, {}, {}},
    {"IdleStartReceiving", Idle, [](VoIPManager& m) { return m.startReceiving(); }, {}, R(Success, Receiving),
     Receiving, {}, {"idle.deactivate", "receiving.first", "receiving.activate", "play(1,0,0)"}},
    {"IdleStartTransmitting", Idle, [](VoIPManager& m) { return m.startTransmitting(); }, {},
     R(Success, Transmitting), Transmitting, {},
     {"idle.deactivate", "transmitting.first", "transmitting.activate"}},
    {"ReceivingStartTransmittingNotOffered", Receiving, [](VoIPManager& m) { return m.startTransmitting(); }, {},
     R(NotAvailable, NoState), Receiving, {}, {}},
    {"IdleStopReceivingNotOffered", Idle, [](VoIPManager& m) { return m.stopReceiving(); }, {},
     R(NotAvailable, NoState), Idle, {}, {}},
    {"ReceivingStopReceivingWhenQuiet", Receiving, [](VoIPManager& m) { return m.stopReceiving(); }, quiet,
     R(Success, Idle), Idle, {"16:-1", "5:-1"}, {"receiving.deactivate", "idle.activate", "play(0,0,1)"}},
    {"ReceivingStopReceivingWhileSquelchOpen", Receiving, [](VoIPManager& m) { return m.stopReceiving(); }, {},
     R(Failure, Receiving), Receiving, {"16:-1"}, {}},
    {"ReceivingStopReceivingWhileMonitoring", Receiving, [](VoIPManager& m) { return m.stopReceiving(); }, quiet,
     R(Failure, Receiving), Receiving, {}, {}, false},
    {"ReceivingStartReceivingWhileMonitoringFlushes", Receiving,
     [](VoIPManager& m) { return m.startReceiving(); }, {}, R(Success, Receiving), Receiving, {},
     {"session.flush", "play(1,0,0)"}, false},
    {"SendingStartReceivingReleasesPtt", Sending, [](VoIPManager& m) { return m.startReceiving(); }, {},
     R(Success, Receiving), Receiving, {"5:0"},
     {"sending.deactivate", "receiving.first", "receiving.activate", "play(1,0,0)"}},
    {"SendingStartReceivingPttOffRefused", Sending, [](VoIPManager& m) { return m.startReceiving(); },
     {{"5:0", Answer::Deny}}, R(Error, NoState), Receiving, {"5:0"},
     {"sending.deactivate", "receiving.first", "receiving.activate", "play(1,0,0)", "receiving.error(5,6)"}},
    {"IdleStopSendingWhenQuiet", Idle, [](VoIPManager& m) { return m.stopSending(); }, quiet, R(Failure, Idle),
     Idle, {"5:0", "16:-1", "5:-1"}, {"sender.stop", "play(0,0,1)"}},
    {"SendingStopSendingRadioStillReceives", Sending, [](VoIPManager& m) { return m.stopSending(); }, {},
     R(Success, Receiving), Receiving, {"5:0", "16:-1"},
     {"sender.stop", "sending.deactivate", "receiving.first", "receiving.activate", "play(1,0,0)"}},
    {"SendingStopSendingToIdle", Sending, [](VoIPManager& m) { return m.stopSending(); }, quiet, R(Success, Idle),
     Idle, {"5:0", "16:-1", "5:-1"}, {"sender.stop", "sending.deactivate", "idle.activate", "play(0,0,1)"}},
    {"SendingStopSendingPttOffRefused", Sending, [](VoIPManager& m) { return m.stopSending(); },
     {{"5:0", Answer::Deny}, {"16:-1", Answer::Deny}, {"5:-1", Answer::Deny}}, R(Error, NoState), Idle,
     {"5:0", "16:-1", "5:-1"},
     {"sender.stop", "sending.deactivate", "idle.activate", "play(0,0,1)", "idle.error(5,6)"}},
    {"TransmittingStopTransmittingWhenQuiet", Transmitting, [](VoIPManager& m) { return m.stopTransmitting(); },
     quiet, R(Success, Idle), Idle, {"16:-1", "5:-1"}, {"transmitting.deactivate", "idle.activate"}},
    {"TransmittingStopTransmittingWhileReceiving", Transmitting,
     [](VoIPManager& m) { return m.stopTransmitting(); }, {}, R(Failure, Transmitting), Transmitting, {"16:-1"},
     {}},

    // Squelch.
    {"SquelchQueryOpen", Idle, [](VoIPManager& m) { return m.getSquelchState(); }, {}, R(Success, NoState), Idle,
     {"16:-1"}, {}},
    {"PttQueryOff", Idle, [](VoIPManager& m) { return m.getPttState(); }, {{"5:-1", Answer::Deny}},
     R(Failure, NoState), Idle, {"5:-1"}, {}},
    {"DeactivateSquelchMonitors", Idle, [](VoIPManager& m) { return m.deactivateSquelch(); }, {},
     R(Done, NoState), Receiving, {"16:1"},
     {"idle.deactivate", "receiving.first", "receiving.activate", "play(1,0,0)", "receiver.mute(0)"}},
    {"DeactivateSquelchRefused", Idle, [](VoIPManager& m) { return m.deactivateSquelch(); },
     {{"16:1", Answer::Deny}}, R(Error, NoState), Idle, {"16:1"}, {}},
    {"ActivateSquelchWhenQuietGoesIdle", Receiving, [](VoIPManager& m) { return m.activateSquelch(); }, quiet,
     R(Done, NoState), Idle, {"16:0", "5:-1", "16:-1"},
     {"play(0,0,1)", "receiving.deactivate", "idle.activate", "receiver.mute(0)"}, false},
    {"ActivateSquelchWhileReceiving", Idle, [](VoIPManager& m) { return m.activateSquelch(); },
     {{"5:-1", Answer::Deny}}, R(Done, NoState), Receiving, {"16:0", "5:-1", "16:-1"},
     {"play(1,0,0)", "idle.deactivate", "receiving.first", "receiving.activate", "receiver.mute(0)"}, false},
    {"ManageSquelchWhileMonitoringDeactivates", Idle, [](VoIPManager& m) { return m.manageSquelch(); }, {},
     R(Done, NoState), Receiving, {"16:1"},
     {"idle.deactivate", "receiving.first", "receiving.activate", "play(1,0,0)", "receiver.mute(0)"}, false},

    // Aux, radio power and GPIO.
    {"ActivateAux", Idle, [](VoIPManager& m) { return m.activateAux(); }, {}, R(Done, NoState), Idle, {"101:16"},
     {}},
    {"DeactivateAux", Idle, [](VoIPManager& m) { return m.deactivateAux(); }, {}, R(Done, NoState), Idle,
     {"100:16"}, {}},
    {"ActivateAuxRefused", Idle, [](VoIPManager& m) { return m.activateAux(); }, {{"101:16", Answer::Deny}},
     R(Error, NoState), Idle, {"101:16"}, {"idle.error(5,6)"}},
    {"DeactivateAuxWhenDisconnected", Disconnected, [](VoIPManager& m) { return m.deactivateAux(); }, {},
     R(Error, NoState), Disconnected, {}, {}},
    {"ActivateRadio", Idle, [](VoIPManager& m) { return m.activateRadio(); }, {}, R(Done, NoState), Idle,
     {"100:8"}, {}},
    {"DeactivateRadio", Receiving, [](VoIPManager& m) { return m.deactivateRadio(); }, {}, R(Done, NoState),
     Receiving, {"101:8"}, {}},
    {"GpioValueAndMask", Idle, [](VoIPManager& m) { return m.setGpioPins(1, 3); }, {}, R(Done, NoState), Idle,
     {"101:1", "100:2"}, {}},
    {"GpioFirstRefusedSendsNoSecond", Idle, [](VoIPManager& m) { return m.setGpioPins(1, 3); },
     {{"101:1", Answer::Deny}}, R(Error, NoState), Idle, {"101:1"}, {"idle.error(5,6)"}},
    {"GpioEmptyMaskSendsNothing", Idle, [](VoIPManager& m) { return m.setGpioPins(7, 0); }, {}, R(Done, NoState),
     Idle, {}, {}},
    {"GpioRead", Idle,
     [](VoIPManager& m) {
         // Starts at a value other than the expected 0x810, so a read that leaves it untouched
         // cannot pass.
         std::uint32_t pins = 0;
         const ReturnValue r = m.getGpioPins(pins);
         // An Op returns only a ReturnValue, so the pins are folded into it. A wrong value turns
         // the result into NotAvailable, which differs from the expected Done and fails the row.
         return pins == 0x810 ? r : R(NotAvailable, NoState);
     },
     {}, R(Done, NoState), Idle, {"102"}, {}},
    {"GpioReadUnanswered", Idle,
     [](VoIPManager& m) {
         // Only the result and the error call are judged here; whatever is in pins after an
         // unanswered read is dropped.
         std::uint32_t pins = 0;
         return m.getGpioPins(pins);
     },
     {{"102", Answer::Silent}}, R(Error, NoState), Idle, {"102"}, {"idle.error(5,6)"}},
    {"GpioStateRequest", Idle, [](VoIPManager& m) { return m.sendGpioStateReq(); }, {}, R(Done, NoState), Idle,
     {"108"}, {}},

    // Keep-alive.
    {"KeepAliveAcknowledged", Idle, [](VoIPManager& m) { return m.testConnection(); }, {}, R(Done, NoState), Idle,
     {"200:255", "108"}, {}},
    {"KeepAliveRefusedStillAlive", Receiving, [](VoIPManager& m) { return m.testConnection(); },
     {{"200:255", Answer::Deny}}, R(Done, NoState), Receiving, {"200:255", "108"}, {}},
    {"KeepAliveUnansweredTearsDown", Idle, [](VoIPManager& m) { return m.testConnection(); },
     {{"200:255", Answer::Silent}}, R(Error, NoState), Idle, {"200:255"},
     {"play(0,0,1)", "receiver.mute(1)", "sender.destroyed", "receiver.destroyed", "session.destroyed",
      "idle.error(5,6)"}},

    // Serial data, frame buffer, front panel and display.
    {"SerialDataFullLength", Idle,
     [](VoIPManager& m) {
         // The contents do not matter, since the expected record "203:4096" shows only the length.
         // Static storage keeps the block off the stack.
         static const std::array<std::uint8_t, 4096> bytes{};
         // 4096 is the longest length accepted; the next row goes one byte further and must send
         // nothing.
         return m.sendData(0, bytes.data(), 4096);
     },
     {}, R(Done, NoState), Idle, {"203:4096"}, {}},
    {"SerialDataTooLong", Idle,
     [](VoIPManager& m) {
         // Really 4097 bytes long, so the pointer and length agree and the length alone is the
         // reason for the refusal.
         static const std::array<std::uint8_t, 4097> bytes{};
         return m.sendData(0, bytes.data(), 4097);
     },
     {}, R(Error, NoState), Idle, {}, {}},
    {"FrameBuffer", Idle, [](VoIPManager& m) { return m.sendFrameBufferStateReq(); }, {}, R(Done, NoState), Idle,
     {"205:0"}, {}},
    {"FrameBufferNoDisplayRefused", Idle, [](VoIPManager& m) { return m.sendFrameBufferStateReqNoDisplay(); },
     {{"209:0", Answer::Deny}}, R(Error, NoState), Idle, {"209:0"}, {}},
    {"FrontPanelAction", Idle,
     [](VoIPManager& m) {
         // Serves as both sequences, read with lengths 2 and 1, so two bytes are enough.
         const std::uint8_t a[2] = {1, 2};
         return m.gmFrontEmuAction(a, a, 2, 1, FrontEmuPress);
     },
     {}, R(Done, NoState), Idle, {"207"}, {}},
    {"FrontPanelActionEmpty", Idle,
     [](VoIPManager& m) {
         const std::uint8_t a[1] = {1};
         // Only the first length is zero. The second is valid, which pins the Error on the empty
         // first sequence.
         return m.gmFrontEmuAction(a, a, 0, 1, FrontEmuPress);
     },
     {}, R(Error, NoState), Idle, {}, {}},
    {"FrontPanelActionTooLong", Idle,
     [](VoIPManager& m) {
         static const std::array<std::uint8_t, 65> a{};
         // Here the second length is out of range and the first is fine, so the limit is tested on
         // the other sequence than in the empty case.
         return m.gmFrontEmuAction(a.data(), a.data(), 1, 65, FrontEmuPress);
     },
     {}, R(Error, NoState), Idle, {}, {}},
    {"Display", Receiving, [](VoIPManager& m) { return m.gmFrontEmuGetDisplay(nullptr); }, {}, R(Done, NoState),
     Receiving, {"208"}, {}},

    // Teardown.
    {"DisconnectFromIdle", Idle, [](VoIPManager& m) { return m.disconnect(); }, {}, R(Success, Disconnected),
     Disconnected, {},
     {"sender.destroyed", "receiver.destroyed", "session.destroyed", "idle.deactivate", "disconnected.activate"}},
    {"DisconnectFromSending", Sending, [](VoIPManager& m) { return m.disconnect(); }, {},
     R(Success, Disconnected), Disconnected, {},
     {"sender.destroyed", "receiver.destroyed", "session.destroyed", "sending.deactivate",
      "disconnected.activate"}},
    {"DisconnectWhenDisconnected", Disconnected, [](VoIPManager& m) { return m.disconnect(); }, {},
     R(Failure, NoState), Disconnected, {}, {}},
};

// Carries only the parameter. Each row builds its own ManagerRig in the test body, so no state
// passes from one row to the next.
class StateTable : public ::testing::TestWithParam<StateCase> {};

// The expected lists name only what the operation itself does, so login and enter must leave no
// records or calls behind by the time it runs.
TEST_P(StateTable, GivesResultStateRecordsAndCalls) {
    const StateCase& c = GetParam();
    ManagerRig rig;
    // Set ahead of login, so it holds during login and enter as well. The one row that clears it
    // starts from Idle and meets the failure inside the operation.
    rig.setUp->senderStarts = c.senderStarts;
    if (c.from != Disconnected) {
        // Login has to land in Idle before another state can be entered. The assertion is fatal
        // because the later comparisons mean nothing from a wrong starting state.
        ASSERT_EQ(rig.login(), R(Success, Idle));
        rig.enter(c.from);
    }
    // Written straight into the core after the state is entered, so no squelch record is sent and
    // the row's value stands whatever login and enter left there.
    rig.core->squelchActivated.store(c.squelchActivated);
    // Installed only now, so login and enter run without the row's refusals. A denied "5:0" is
    // meant for the operation alone.
    rig.script->answers = c.answers;

    // None of the four checks is fatal, so one run shows every way in which a row differs.
    EXPECT_EQ(c.op(*rig.manager), c.result);
    EXPECT_EQ(rig.manager->getStateId(), c.after);
    EXPECT_EQ(rig.script->takeSent(), c.sent);
    // Taken while the rig is still alive, so calls made when it is destroyed do not get into the
    // comparison.
    EXPECT_EQ(rig.log.take(), c.calls);
}

// The row's name replaces the index in the test name, so a single row can be picked with a filter
// such as *IdleStartReceiving.
INSTANTIATE_TEST_SUITE_P(Manager, StateTable, ::testing::ValuesIn(stateCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nox::test
