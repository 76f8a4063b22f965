// The notification rules of a manager state's listeners.

#include <gtest/gtest.h>

#include "ManagerTestDoubles.h"

namespace nox::test {
namespace {

using Strings = std::vector<std::string>;

// A state that is already current and is entered again runs the full round: each listener hears
// the deactivation, then each hears the activation, in the order of registration.
TEST(ManagerStateListeners, FirstActivationThenLaterOnes) {
    ManagerRig rig;
    RecordingStateListener late(rig.log, "late");
    ASSERT_EQ(rig.login(), ReturnValue(Success, Idle));
    rig.manager->getReceiving().addListener(late);
    rig.manager->getReceiving().addListener(late);  // a second registration is ignored

    // This is the first activation, and enter drops its log entries. The change after it goes
    // through the core directly, so its entries stay for the check.
    rig.enter(Receiving);
    rig.core->changeState(rig.manager->getReceiving());
    EXPECT_EQ(rig.log.take(), (Strings{"receiving.deactivate", "late.deactivate", "receiving.activate",
                                       "late.activate"}))
        << "changing to the current state again deactivates and activates it";
    rig.manager->getReceiving().removeListener(late);
    rig.manager->getReceiving().removeListener(late);  // absent: ignored
}

// A listener added before the state's first activation still gets the first-activation call. Each
// listener gets both its calls before the next one's turn.
TEST(ManagerStateListeners, FirstActivationReachesEarlyListenersOnly) {
    ManagerRig rig;
    ASSERT_EQ(rig.login(), ReturnValue(Success, Idle));
    RecordingStateListener late(rig.log, "late");
    rig.manager->getSending().addListener(late);
    rig.core->changeState(rig.manager->getSending());
    EXPECT_EQ(rig.log.take(), (Strings{"idle.deactivate", "sending.first", "sending.activate", "late.first",
                                       "late.activate"}));
    rig.manager->getSending().removeListener(late);
}

TEST(ManagerStateListeners, StateNeverCurrentNotifiesNobody) {
    // The log and the listener stand outside the block, because they must outlive the rig whose
    // destruction is being watched.
    CallLog log;
    RecordingStateListener listener(log, "idle");
    {
        ManagerRig rig;
        rig.manager->getIdle().addListener(listener);
        rig.core->reportError({Error, NoState});  // reaches the current state only
        // The numbers are the values of Error and NoState.
        EXPECT_EQ(rig.log.take(), (Strings{"disconnected.error(5,6)"}));
    }
    EXPECT_TRUE(log.take().empty()) << "no onStateDestroy from a state that was never current";
}

// Disconnected is current from the start, so unlike Idle above it announces its destruction, even
// without a login.
TEST(ManagerStateListeners, DestroyedStatesTellTheirListeners) {
    CallLog log;
    RecordingStateListener listener(log, "disconnected");
    {
        ManagerRig rig;
        rig.manager->getDisconnected().addListener(listener);
    }
    EXPECT_EQ(log.take(), (Strings{"disconnected.destroy"}));
}

TEST(ManagerStateListeners, ListenerThatThrowsEndsOnlyItsWalk) {
    struct Thrower final : ManagerStateListener {
        // Throws an int, which a handler for std::exception alone would let through.
        void onActivate() override { throw 1; }
    } thrower;
    ManagerRig rig;
    ASSERT_EQ(rig.login(), ReturnValue(Success, Idle));
    rig.manager->getReceiving().addListener(thrower);
    // The request succeeds and the state becomes current although a listener failed during the
    // activation.
    EXPECT_EQ(rig.manager->startReceiving(), ReturnValue(Success, Receiving));
    EXPECT_EQ(rig.manager->getStateId(), Receiving);
    rig.manager->getReceiving().removeListener(thrower);
}

}  // namespace
}  // namespace nox::test
