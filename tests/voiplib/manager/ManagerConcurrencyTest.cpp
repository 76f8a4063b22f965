// A link manager used from several threads at once: a disconnect that meets a
// login in its broadcast phase, listeners registered and removed while states
// change, and the pass-through sink replaced while notices arrive.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "ManagerTestDoubles.h"
#include "wire/RecordLayouts.h"

namespace nox::test {
namespace {

using namespace std::chrono_literals;

constexpr auto Bound = 5s;

/// Holds a user login in its broadcast phase (connection lock released) until told,
/// or for the test's bound: a test that fails before it releases the login must not
/// leave the login's thread, and the future that waits for it, blocked for ever.
class HeldBroadcastPhase {
public:
    explicit HeldBroadcastPhase(ManagerRig& rig) {
        rig.setUp->broadcastStep = [this] {
            entered_.set_value();
            released_.wait_for(Bound);
        };
    }
    bool entered() { return enteredFuture_.wait_for(Bound) == std::future_status::ready; }
    void release() { release_.set_value(); }

private:
    std::promise<void> entered_;
    std::future<void> enteredFuture_ = entered_.get_future();
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
};

TEST(ManagerConcurrency, DisconnectDuringBroadcastPhaseCancelsTheLoginOnce) {
    ManagerRig rig;
    HeldBroadcastPhase phase(rig);

    auto login = std::async(std::launch::async, [&] { return rig.login(); });
    ASSERT_TRUE(phase.entered());

    // The console's UI thread meanwhile: nothing it reads waits for the login.
    auto ui = std::async(std::launch::async, [&] {
        rig.manager->getLogin();
        rig.manager->getIP();
        rig.manager->getPort();
        rig.manager->isConnected();
        rig.manager->isBusy();
        rig.manager->getStateId();
        return rig.manager->disconnect();
    });
    ASSERT_EQ(ui.wait_for(Bound), std::future_status::ready) << "the UI thread waited for the login";
    EXPECT_EQ(ui.get(), ReturnValue(Failure, NoState));

    phase.release();
    ASSERT_EQ(login.wait_for(Bound), std::future_status::ready);
    EXPECT_EQ(login.get(), ReturnValue(Error, NoState));
    EXPECT_EQ(rig.manager->getStateId(), Disconnected);
    EXPECT_FALSE(rig.core->channel);
    EXPECT_FALSE(rig.manager->isConnectingBroadcast());
    EXPECT_FALSE(rig.core->workerActive());
}

TEST(ManagerConcurrency, DisconnectDuringBroadcastPhaseFreesEverythingOnce) {
    ManagerRig rig;
    HeldBroadcastPhase phase(rig);
    auto login = std::async(std::launch::async, [&] {
        return rig.manager->connect("u", "p", in_addr{}, 1, false, ShowMsgBox::None, AudioRenderer{}, false,
                                    nullptr, nullptr, 0);
    });
    ASSERT_TRUE(phase.entered());
    EXPECT_EQ(rig.manager->disconnect(), ReturnValue(Failure, NoState));
    EXPECT_EQ(rig.manager->disconnect(), ReturnValue(Failure, NoState));
    phase.release();
    ASSERT_EQ(login.wait_for(Bound), std::future_status::ready);
    EXPECT_EQ(login.get(), ReturnValue(Error, NoState));

    const auto log = rig.log.take();
    for (const char* gone : {"session.destroyed", "receiver.destroyed", "sender.destroyed"}) {
        EXPECT_EQ(std::count(log.begin(), log.end(), gone), 1) << gone;
    }
    // A later login starts afresh: the cancel of the old one does not reach it.
    rig.setUp->broadcastStep = nullptr;
    EXPECT_EQ(rig.login(), ReturnValue(Success, Idle));
}

class CountingListener final : public ManagerStateListener {
public:
    void onActivate() override { calls.fetch_add(1); }
    void onDeactivate() override { calls.fetch_add(1); }
    std::atomic<int> calls{0};
};

TEST(ManagerConcurrency, ListenersComeAndGoWhileStatesChange) {
    ManagerRig rig;
    ASSERT_EQ(rig.login(), ReturnValue(Success, Idle));
    std::atomic<bool> stop{false};
    std::thread notifier([&] {
        while (!stop.load()) {
            rig.core->changeState(rig.manager->getReceiving());
            rig.core->changeState(rig.manager->getIdle());
            rig.core->reportError({Error, NoState});
        }
    });
    std::vector<std::thread> registrars;
    for (int t = 0; t < 3; ++t) {
        registrars.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                auto listener = std::make_unique<CountingListener>();
                ManagerState& state = i % 2 == 0 ? rig.manager->getIdle() : rig.manager->getReceiving();
                state.addListener(*listener);
                std::this_thread::yield();
                state.removeListener(*listener);
                // Once removed it is never called again, so it may go at once.
                listener.reset();
            }
        });
    }
    for (auto& r : registrars) {
        r.join();
    }
    stop.store(true);
    notifier.join();
    rig.log.take();
}

/// Runs an action when its state reports an error, under the manager's state lock.
class OnError final : public ManagerStateListener {
public:
    explicit OnError(std::function<void()> action) : action_(std::move(action)) {}
    void onError(ReturnValue) override { action_(); }

private:
    std::function<void()> action_;
};

// A console that disconnects from a state listener holds the state lock while the
// worker is stopped; a notice that waits for that lock must not keep the worker
// (and with it the console) waiting for ever.
TEST(ManagerConcurrency, DisconnectFromStateListenerWhileNoticeWaitsForStateLock) {
    struct Sink final : SerialPassThroughDataSink {
        void onPassThroughData(const std::uint8_t*, int) override { reached.set_value(); }
        void onPassThroughEvent(std::uint32_t) override {}
        std::promise<void> reached;
    } sink;
    auto reached = sink.reached.get_future();

    auto rig = std::make_unique<ManagerRig>();
    ASSERT_EQ(rig->login(), ReturnValue(Success, Idle));
    rig->manager->setSerialPassThroughDataSink(&sink);
    ReturnValue disconnected{NotAvailable, NoState};
    OnError listener([&] {
        rig->core->addPacket(wire::makePacket(RecordType::PassThroughData, SerialData{}));
        rig->core->addPacket(wire::makePacket(RecordType::AsyncSquelchChanged, AsyncSquelchChanged{}));
        // The worker has passed the pass-through data and now needs the state lock.
        reached.wait_for(Bound);
        disconnected = rig->manager->disconnect();
    });
    rig->manager->getIdle().addListener(listener);

    std::promise<void> done;
    auto finished = done.get_future();
    std::thread console([&] {
        rig->core->reportError({Error, NoState});
        done.set_value();
    });
    if (finished.wait_for(Bound) != std::future_status::ready) {
        // Deadlocked: leave the threads and the manager they hold behind.
        console.detach();
        static_cast<void>(rig.release());
        FAIL() << "the disconnect waited for a worker that waited for the state lock";
    }
    console.join();
    rig->manager->getIdle().removeListener(listener);
    EXPECT_EQ(disconnected, ReturnValue(Success, Disconnected));
    EXPECT_EQ(rig->manager->getStateId(), Disconnected);
    EXPECT_FALSE(rig->core->workerActive());
    rig->manager->setSerialPassThroughDataSink(nullptr);
}

TEST(ManagerConcurrency, PassThroughSinkRemovedWhileNoticesArrive) {
    struct Sink final : SerialPassThroughDataSink {
        void onPassThroughData(const std::uint8_t*, int) override {
            if (!attached.load()) {
                lateCalls.fetch_add(1);
            }
            calls.fetch_add(1);
        }
        void onPassThroughEvent(std::uint32_t) override {}
        std::atomic<bool> attached{true};
        std::atomic<int> calls{0};
        std::atomic<int> lateCalls{0};
    } sink;

    ManagerRig rig;
    rig.script->loginPrivileges.level = 0;
    ASSERT_EQ(rig.login(), ReturnValue(Success, Administrating));
    AsyncPacketsSink* notices = rig.script->sink.load();
    ASSERT_NE(notices, nullptr);

    SerialData data;
    data.head.length = 3;
    const Packet packet = wire::makePacket(RecordType::PassThroughData, data);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            notices->onIncommingPacket(packet);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 200; ++i) {
        sink.attached.store(true);
        rig.manager->setSerialPassThroughDataSink(&sink);
        std::this_thread::yield();
        rig.manager->setSerialPassThroughDataSink(nullptr);
        sink.attached.store(false);
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(sink.lateCalls.load(), 0);
    EXPECT_EQ(rig.manager->disconnect(), ReturnValue(Success, Disconnected));
}

// A request to a silent gateway holds the state lock for its whole wait; a console
// that registers or drops its radio-data listener meanwhile must not wait with it.
TEST(ManagerConcurrency, RadioListenersComeAndGoWhileTheStateLockIsHeld) {
    ManagerRig rig;
    ASSERT_EQ(rig.login(), ReturnValue(Success, Idle));
    struct Listener final : PropertyChangeListener {};
    Listener first, second;
    rig.manager->addListener(&first);

    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        ScopedLock hold(rig.core->stateLock);
        held.set_value();
        release.get_future().wait_for(Bound);
    });
    held.get_future().wait();
    auto registrar = std::async(std::launch::async, [&] {
        rig.manager->addListener(&second);
        rig.manager->removeListener(&first);
        return rig.manager->getPropertyChangeListeners();
    });
    const auto status = registrar.wait_for(Bound);
    release.set_value();
    holder.join();
    ASSERT_EQ(status, std::future_status::ready) << "registering waited for the state lock";
    EXPECT_EQ(registrar.get(), std::vector<PropertyChangeListener*>{&second});
    rig.manager->removeListener(&second);
}

}  // namespace
}  // namespace nox::test
