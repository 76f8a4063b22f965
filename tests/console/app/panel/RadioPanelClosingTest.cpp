// Closing a radio panel: the operator's close and a deletion log the server off once,
// a panel taken down with its link does not, nothing of a gone panel runs or posts
// afterwards, and the UI thread never waits for the link, stalled or flooding.

#include "PanelTestSupport.h"
#include "UiGapBound.h"

#include "panel/DefaultRadioPanelListeners.h"
#include "panel/RadioPanelHub.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace orca::test {
namespace {

using Clock = std::chrono::steady_clock;

/// The longest gap between the ticks of a 20 ms UI timer while it runs.
class UiTimerWatch {
public:
    UiTimerWatch() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    qint64 longestGapMs() const { return std::max(longest_, clock_.elapsed() - last_); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

/// The time a call on the UI thread took.
std::chrono::milliseconds timed(const std::function<void()>& call) {
    const auto start = Clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

/// What building and taking down a panel costs the UI thread on a healthy link, here
/// and now (a sanitizer build takes far longer than a release build): a wait on the
/// link would come on top of it.
std::chrono::milliseconds ownWork(PanelRig& rig) {
    const auto took = timed([&] {
        auto panel = CDefaultRadioPanelDialog::CreatePanel(rig.link.sharedConnection(), *rig.settings, {}, nullptr);
        panel->show();
        panel->KeepLinkOnDestroy();
    });
    EXPECT_TRUE(CDefaultRadioPanelDialog::WaitForClosings(10s));
    return took;
}

TEST(RadioPanelClosing, TheOperatorsCloseLogsOffOnceAndHidesThePanel) {
    PanelRig rig;
    CDefaultRadioPanelDialog& panel = rig.panel();
    panel.close();
    EXPECT_TRUE(panel.IsClosed());
    EXPECT_FALSE(panel.isVisible());
    ASSERT_TRUE(rig.emulator().waitForDisconnect(5s));
    ASSERT_TRUE(waitFor([&] { return rig.connection().getManager().getStateId() == nox::Disconnected; }));
    ASSERT_TRUE(CDefaultRadioPanelDialog::WaitForClosings(10s));

    // The link comes up again; the panel the document now takes down stays quiet.
    rig.link.loginUser();
    ASSERT_EQ(rig.connection().getManager().getStateId(), nox::Idle);
    panel.show();
    EXPECT_FALSE(panel.isVisible()) << "a closed panel stays hidden";
    panel.KeepLinkOnDestroy();
    rig.destroyPanel();
    QTest::qWait(300);
    EXPECT_EQ(rig.connection().getManager().getStateId(), nox::Idle);
    EXPECT_TRUE(rig.link.received().empty()) << testing::PrintToString(rig.link.received());
}

struct DestroyCase {
    const char* name;
    bool keepLink;
};

class RadioPanelDestroyed : public testing::TestWithParam<DestroyCase> {};

TEST_P(RadioPanelDestroyed, LogsOffUnlessItsLinkWentDown) {
    PanelRig rig;
    if (GetParam().keepLink) rig.panel().KeepLinkOnDestroy();
    const auto own = ownWork(rig);
    const auto took = timed([&] { rig.window.reset(); });
    EXPECT_LT(took, 100ms + own);
    ASSERT_TRUE(CDefaultRadioPanelDialog::WaitForClosings(10s));
    if (GetParam().keepLink) {
        QTest::qWait(300);
        EXPECT_EQ(rig.connection().getManager().getStateId(), nox::Idle);
        EXPECT_TRUE(rig.emulator().connected());
    } else {
        EXPECT_TRUE(rig.emulator().waitForDisconnect(5s));
        EXPECT_TRUE(waitFor([&] { return rig.connection().getManager().getStateId() == nox::Disconnected; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, RadioPanelDestroyed,
                         testing::Values(DestroyCase{"Deleted", false}, DestroyCase{"LinkWentDown", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the gateway silent the worker holds the link's state lock for a whole reply
// wait; the panel still goes at once, and its closing work ends once the link lets go.
TEST(RadioPanelClosing, AStalledGatewayNeverHoldsTheWindowUp) {
    PanelRig rig;
    const auto own = ownWork(rig);
    UiTimerWatch watch;
    ASSERT_TRUE(rig.emulator().setStalled(true));
    rig.connection().testConnection();  // the worker now waits for an answer
    QTest::qWait(50);
    EXPECT_LT(timed([&] { rig.window.reset(); }), 100ms + own);
    QTest::qWait(50);
    // A new panel on the stalled link opens at once, and goes at once.
    const auto opened = timed([&] {
        rig.window = CDefaultRadioPanelDialog::CreatePanel(rig.link.sharedConnection(), *rig.settings, {}, nullptr);
        ASSERT_NE(rig.window, nullptr);
        rig.window->show();
    });
    EXPECT_LT(opened, 100ms + own);
    QTest::qWait(100);
    EXPECT_LT(timed([&] { rig.window.reset(); }), 100ms + own);
    QTest::qWait(200);
    EXPECT_LE(watch.longestGapMs(), orca::test::kUiGapBoundMs + own.count());
    ASSERT_TRUE(rig.emulator().setStalled(false));
    EXPECT_TRUE(CDefaultRadioPanelDialog::WaitForClosings(15s));
}

// The gateway floods the link with radio notices while panels open and close: the
// listener of a closing panel is taken off while callbacks are in flight.
TEST(RadioPanelClosing, PanelsComeAndGoWhileTheGatewayFloodsNotices) {
    PanelRig rig;
    const auto own = ownWork(rig);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        while (!stop.load()) {
            rig.emulator().sendFrontPanel();
            std::this_thread::sleep_for(1ms);
        }
    });
    UiTimerWatch watch;
    for (int i = 0; i < 8; ++i) {
        rig.window.reset();
        rig.window = CDefaultRadioPanelDialog::CreatePanel(rig.link.sharedConnection(), *rig.settings, {}, nullptr);
        ASSERT_NE(rig.window, nullptr);
        rig.window->KeepLinkOnDestroy();
        rig.window->show();
        QTest::qWait(30);
    }
    EXPECT_LE(watch.longestGapMs(), orca::test::kUiGapBoundMs + own.count());
    stop.store(true);
    flood.join();
    rig.destroyPanel();
}

// Once its panel has gone, nothing of it posts, and the connection deletes the
// panel's listeners with itself.
TEST(RadioPanelClosing, AGonePanelPostsNothingAndItsListenersGoWithTheConnection) {
    const int before = CDefaultRadioPanelListener::LiveCount();
    {
        PanelRig rig;
        EXPECT_EQ(CDefaultRadioPanelListener::LiveCount(), before + 4);
        rig.window->KeepLinkOnDestroy();
        rig.destroyPanel();
        const std::uint64_t posted = panel::CRadioPanelHub::instance().postCount();
        // State changes and radio notices of the link now reach no panel.
        rig.emulator().sendFrontPanel();
        rig.connection().startSending();
        rig.connection().stopSending();
        rig.link.drain();
        QTest::qWait(200);
        EXPECT_EQ(panel::CRadioPanelHub::instance().postCount(), posted);
        EXPECT_EQ(CDefaultRadioPanelListener::LiveCount(), before + 4);
        rig.link.destroyConnection();
        EXPECT_EQ(CDefaultRadioPanelListener::LiveCount(), before);
    }
}

/// Stands in for the document: takes a panel down when its link goes down, and makes a
/// new one when the link is up again, on the UI thread as the document's listeners post.
class DocumentStandIn {
public:
    explicit DocumentStandIn(PanelRig& rig) : state_(std::make_shared<State>()) {
        state_->rig = &rig;
        rig.connection().addStateListener(nox::Disconnected, std::make_unique<Listener>(state_, false));
        rig.connection().addStateListener(nox::Idle, std::make_unique<Listener>(state_, true));
    }
    ~DocumentStandIn() { state_->rig = nullptr; }
    int panelsMade() const { return state_->made; }
    int panelsTakenDown() const { return state_->takenDown; }

private:
    struct State {
        PanelRig* rig = nullptr;
        int made = 0;
        int takenDown = 0;
    };
    class Listener final : public CConnectionListener {
    public:
        Listener(std::shared_ptr<State> state, bool up) : state_(std::move(state)), up_(up) {}
        void onActivate() override {
            QMetaObject::invokeMethod(
                qApp,
                [state = state_, up = up_] {
                    PanelRig* rig = state->rig;
                    if (rig == nullptr) return;
                    if (!up && rig->window) {
                        rig->window->KeepLinkOnDestroy();
                        rig->window.reset();
                        ++state->takenDown;
                    } else if (up && !rig->window) {
                        rig->window = CDefaultRadioPanelDialog::CreatePanel(rig->link.sharedConnection(),
                                                                            *rig->settings, {}, nullptr);
                        if (rig->window) {
                            rig->window->show();
                            ++state->made;
                        }
                    }
                },
                Qt::QueuedConnection);
        }

    private:
        std::shared_ptr<State> state_;
        bool up_;
    };
    std::shared_ptr<State> state_;
};

TEST(RadioPanelClosing, ALostLinkIsFoundByThePanelAndANewPanelComesUp) {
    const PanelTimingsFor saved;
    panel::PanelTimings::keepAliveMs = 300;
    PanelRig rig;
    DocumentStandIn document(rig);
    rig.emulator().closeSession();
    ASSERT_TRUE(rig.emulator().waitForDisconnect(5s));
    ASSERT_TRUE(waitFor([&] { return document.panelsTakenDown() == 1 && document.panelsMade() == 1; }, 15s))
        << "taken down " << document.panelsTakenDown() << " made " << document.panelsMade();
    ASSERT_NE(rig.window, nullptr);
    ASSERT_TRUE(waitFor([&] { return rig.window->Led(panel::PowerLed); }));
    QTest::qWait(300);
    EXPECT_EQ(rig.connection().getManager().getStateId(), nox::Idle) << "the old panel did not log the link off";
    EXPECT_TRUE(rig.emulator().connected());
}

}  // namespace
}  // namespace orca::test
