// The radio panel's polling: keep-alive tests on a quiet link, auto-hide, and where
// the window comes up.

#include "PanelTestSupport.h"

#include "wire/RecordLayouts.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace orca::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono;

/// The times at which keep-alive tests reached the gateway within `span`, looked at
/// every few ms with the UI's events running; `during` runs each round.
std::vector<Clock::time_point> keepAlivesDuring(PanelRig& rig, milliseconds span,
                                                const std::function<void()>& during = {}) {
    std::vector<Clock::time_point> times;
    rig.emulator().clearReceived();
    // Counts the tests already given a time. The received list only grows during the span, so
    // anything beyond this count is new. Tests that arrive within one round get nearly the same
    // time.
    std::size_t seen = 0;
    for (const auto end = Clock::now() + span; Clock::now() < end;) {
        if (during) during();
        const std::size_t now = rig.receivedOf(nox::RecordType::SerialGetParamsReq).size();
        for (; seen < now; ++seen) times.push_back(Clock::now());
        QTest::qWait(5);
    }
    return times;
}

std::vector<milliseconds> gaps(const std::vector<Clock::time_point>& times) {
    std::vector<milliseconds> out;
    // Starting at 1 gives one gap fewer than there are times, and none for an empty list or a
    // single time. Tests at 0, 310 and 630 ms give 310 and 320.
    for (std::size_t i = 1; i < times.size(); ++i) out.push_back(duration_cast<milliseconds>(times[i] - times[i - 1]));
    return out;
}

class RadioPanelKeepAlive : public testing::Test {
protected:
    // Members are built before this body runs, so saved exists before the timings change. Setting
    // them here also puts them in place before a test creates its rig.
    RadioPanelKeepAlive() {
        panel::PanelTimings::keepAliveMs = 300;
        panel::PanelTimings::keepAliveOffMs = 1500;
        panel::PanelTimings::keepAliveStartMs = 200;
    }
    PanelTimingsFor saved;
};

TEST_F(RadioPanelKeepAlive, TestsComeOftenWithTheRadioOnAndRarelyWithItOff) {
    PanelRig rig;
    const auto on = gaps(keepAlivesDuring(rig, 1500ms));
    // Two gaps need three tests. At one every 300 ms about five fit into 1500 ms, which leaves
    // room for a slow machine.
    ASSERT_GE(on.size(), 2u);
    for (const milliseconds gap : on) {
        EXPECT_GE(gap, 250ms);
        EXPECT_LT(gap, 1000ms);
    }

    ASSERT_TRUE(rig.sendRadioAvailable(false));
    // Counting starts only once the panel knows that the radio is off, or tests sent at the faster
    // rate would be counted too.
    ASSERT_TRUE(waitFor([&] { return !rig.panel().Led(panel::PowerLed); }));
    const auto times = keepAlivesDuring(rig, 3500ms);
    const auto off = gaps(times);
    ASSERT_GE(times.size(), 1u);
    // At 1500 ms apart no more than three fit into 3500 ms, for example at 0, 1500 and 3000 ms.
    EXPECT_LE(times.size(), 3u);
    for (const milliseconds gap : off) EXPECT_GE(gap, 1400ms);
}

TEST_F(RadioPanelKeepAlive, DisplayUpdatesPostponeThem) {
    PanelRig rig;
    auto next = Clock::now();
    const auto busy = keepAlivesDuring(rig, 1200ms, [&] {
        // An update every 100 ms comes well inside the 300 ms interval, so the wait for the next
        // test keeps starting again. The first one is sent in the very first round.
        if (Clock::now() >= next) {
            rig.emulator().sendFrontPanel();
            next = Clock::now() + 100ms;
        }
    });
    EXPECT_TRUE(busy.empty()) << busy.size() << " keep-alive tests while the display kept changing";
    const auto quiet = keepAlivesDuring(rig, 1000ms);
    // Shows that the tests were only put off: they return once the updates stop.
    EXPECT_FALSE(quiet.empty());
}

TEST(RadioPanelAutoHide, AnIdlePanelMinimisesAndActivityRestoresIt) {
    PanelTimingsFor saved;
    // Shortens the auto-hide second to 200 ms, so the time of 1 set below runs out quickly. saved
    // is declared before the rig and so outlives it.
    panel::PanelTimings::autoHideSecondMs = 200;
    PanelRig rig;
    rig.settings->setAutoHideTime(1);
    rig.settings->setAutoHide(1);
    ASSERT_TRUE(waitFor([&] { return rig.panel().isMinimized(); }));
    EXPECT_EQ(rig.core().autoHideLeft(), 0);
    // A PTT change by another user counts as activity, though nobody has touched this panel.
    ASSERT_TRUE(rig.emulator().sendNotice(nox::wire::makePacket(
        nox::RecordType::AsyncPttChanged, nox::AsyncPttChanged{1, nox::FixedText<32>::of("other")})));
    ASSERT_TRUE(waitFor([&] { return !rig.panel().isMinimized() && rig.panel().isVisible(); }));
    EXPECT_GT(rig.core().autoHideLeft(), 0);
}

struct PlaceCase {
    const char* name;
    QPoint stored;
    bool onScreen;
};

class RadioPanelPlacement : public testing::TestWithParam<PlaceCase> {};

TEST_P(RadioPanelPlacement, ComesUpWhereStoredWhenThatIsOnAScreen) {
    const PlaceCase& c = GetParam();
    PanelRig rig(PanelRig::Options{.server = [&](CServerSettings& s) {
        s.WindowPosX = c.stored.x();
        s.WindowPosY = c.stored.y();
    }});
    CDefaultRadioPanelDialog& panel = rig.panel();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (c.onScreen) {
        EXPECT_EQ(panel.pos(), c.stored);
    } else {
        // A place that cannot be used is replaced by the middle of the primary screen. Two pixels
        // are allowed for the rounding when sizes are halved.
        EXPECT_LE(std::abs(panel.geometry().center().x() - screen.center().x()), 2);
        EXPECT_LE(std::abs(panel.geometry().center().y() - screen.center().y()), 2);
    }
    EXPECT_TRUE(screen.intersects(panel.frameGeometry()));
    // Moving it stores the new place in the server's settings.
    panel.move(panel.pos() + QPoint(7, 5));
    EXPECT_TRUE(waitFor([&] { return QPoint(rig.connection().getWindowPosX(), rig.connection().getWindowPosY()) ==
                                     panel.pos(); }));
}

// Negative has a usable y, but an x of -1 alone is enough to have the stored place passed over.
INSTANTIATE_TEST_SUITE_P(Screens, RadioPanelPlacement,
                         testing::Values(PlaceCase{"Stored", {40, 30}, true},
                                         PlaceCase{"BeyondEveryScreen", {20000, 15000}, false},
                                         PlaceCase{"Negative", {-1, 30}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RadioPanelPlacement, StaysOnTopWhenTheLocalSettingsSaySo) {
    PanelRig rig;
    EXPECT_FALSE(rig.panel().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    rig.window->KeepLinkOnDestroy();
    rig.destroyPanel();
    // Changed while no panel exists, so the flag checked below must come from opening the new one.
    rig.settings->setAlwaysOnTop(1);
    rig.options.radioOn = false;
    rig.open();
    EXPECT_TRUE(rig.panel().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

}  // namespace
}  // namespace orca::test
