// The radio panel's keys, PTT and buttons as an operator uses them, with the mouse
// and the PC keyboard, on a real link to the gateway emulator.

#include "PanelTestSupport.h"

#include "TemplateBuilder.h"
#include "panel/RadioPanelKeys.h"
#include "wire/RecordLayouts.h"

#include <QAbstractSlider>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace orca::test {
namespace {

using nox::FrontEmuPress;
using nox::FrontEmuPressRelease;
using nox::FrontEmuRelease;
using nox::gateway::FrontPanelKey;
using Clock = std::chrono::steady_clock;

// Gives null when the item is not a QToolButton. The callers use the result unchecked, so pass
// only ids of controls that are tool buttons.
QToolButton* toolButton(PanelRig& rig, int id) { return qobject_cast<QToolButton*>(rig.item(id)); }

/// The time at which `condition` first held, looked at every few ms with the UI's
/// events running; nullopt when it never did within the bound.
std::optional<Clock::time_point> whenTrue(const std::function<bool()>& condition,
                                          std::chrono::milliseconds bound = 5s) {
    const auto end = Clock::now() + bound;
    // The condition is looked at before each wait, so one that already holds returns without a
    // delay. The time returned is when it was seen to hold, which may be a few ms after it came
    // true but not before it.
    while (Clock::now() < end) {
        if (condition()) return Clock::now();
        QTest::qWait(2);
    }
    // The bound is checked again after each wait, before the condition. A condition that comes
    // true only during the last wait therefore still ends here.
    return std::nullopt;
}

// Press and release are separate helpers so that a test can let time pass between them, which
// QTest::mouseClick does not allow.
void pressOn(QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center()); }
void releaseOn(QWidget* w) { QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center()); }

TEST(RadioPanelKeys, AKeypadClickIsOnePressAndRelease) {
    PanelRig rig;
    QTest::mouseClick(rig.item(panel::control::kExpand), Qt::LeftButton);
    QWidget* five = rig.item(1022);
    // The keypad key is looked at only after the click on the expand button. The test stops here
    // if the key did not appear, as a click on it would then prove nothing.
    ASSERT_TRUE(five->isVisible());
    QTest::mouseClick(five, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !rig.keysPressed().empty(); }));
    // The whole list is compared, so a press sent on its own in place of the combined event fails,
    // as does a wrong key byte.
    EXPECT_EQ(rig.keysPressed(), (std::vector<FrontPanelKey>{{0x35, FrontEmuPressRelease}}));
    keepGrab(grab(rig.panel()), QStringLiteral("radio-panel-gm380-keypad"));
}

// A function key let go before the hold time sends one click; held past it, its
// press goes out at the hold time and its release when it is let go.
TEST(RadioPanelKeys, AHeldFunctionKeyPressesAfterTheHoldTime) {
    PanelRig rig;
    QWidget* key = rig.item(1047);  // slot 0, radio key byte 0x08

    pressOn(key);
    // 200 ms stays below the hold time. That is why a single combined entry is expected here, with
    // no press sent while the button was down.
    QTest::qWait(200);
    releaseOn(key);
    ASSERT_TRUE(waitFor([&] { return rig.keysPressed().size() == 1; }));
    EXPECT_EQ(rig.keysPressed()[0], (FrontPanelKey{0x08, FrontEmuPressRelease}));

    // The clock is read before the button goes down. The span measured from here can thus only be
    // longer than the real hold, and a slow machine cannot make the 480 ms check fail.
    const auto pressed = Clock::now();
    pressOn(key);
    const auto press = whenTrue([&] { return rig.keysPressed().size() == 2; });
    ASSERT_TRUE(press);
    EXPECT_GE(*press - pressed, 480ms);
    EXPECT_EQ(rig.keysPressed()[1], (FrontPanelKey{0x08, FrontEmuPress}));
    // Waits for what is left of 700 ms since the press. If the press entry was seen at 510 ms,
    // this waits 190 ms more; if 700 ms have already gone by, the max keeps the wait at 0 rather
    // than negative.
    QTest::qWait(static_cast<int>(std::max<std::int64_t>(0, 700 - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                    Clock::now() - pressed).count())));
    EXPECT_EQ(rig.keysPressed().size(), 2u) << "nothing more while the key is held";
    releaseOn(key);
    ASSERT_TRUE(waitFor([&] { return rig.keysPressed().size() == 3; }));
    // The release adds a third entry after the click and the press. A hold therefore makes two
    // entries where a short press makes one.
    EXPECT_EQ(rig.keysPressed()[2], (FrontPanelKey{0x08, FrontEmuRelease}));
}

TEST(RadioPanelKeys, WithoutTheRightToPressNoKeyIsShown) {
    PanelRig rig(PanelRig::Options{.gateway = [](nox::gateway::GatewayConfig& c) {
        // The right is taken from every user in the gateway's configuration, so the outcome does
        // not depend on which account the rig logs in with.
        for (auto& user : c.users) user.privileges.radioControl = 0;
    }});
    EXPECT_EQ(rig.panel().ShownKeys(), 0);
    for (const int id : panel::kSlotControls) {
        // A control's slot number is its position in kSlotControls. The search cannot miss,
        // because id comes from the same array. Slots from kRadioKeys upwards are skipped, as the
        // test makes no claim about them.
        if (const int slot = static_cast<int>(std::find(panel::kSlotControls.begin(), panel::kSlotControls.end(), id) -
                                              panel::kSlotControls.begin());
            slot < panel::kRadioKeys) {
            EXPECT_FALSE(rig.item(id)->isVisible()) << id;
        }
    }
    EXPECT_FALSE(rig.item(panel::control::kOff)->isVisible());
    EXPECT_FALSE(rig.item(panel::control::kExpand)->isVisible());
    // PTT does not hang on radioControl: its button stays although the keys, the power button and
    // the expand button are gone.
    EXPECT_TRUE(rig.item(panel::control::kPtt)->isVisible());
    QTest::keyClick(&rig.panel(), Qt::Key_5);
    // There is no event to wait for when nothing should happen, so a fixed time is given in which
    // a wrongly sent key could reach the gateway. Hiding the buttons alone would not pass this:
    // the PC keyboard has to be blocked too.
    QTest::qWait(100);
    EXPECT_TRUE(rig.keysPressed().empty());
    keepGrab(grab(rig.panel()), QStringLiteral("radio-panel-no-keys"));
}

TEST(RadioPanelKeys, ThePcKeyboardHoldsClicksAndToggles) {
    PanelRig rig(PanelRig::Options{.server = [](CServerSettings& s) { s.PTTKey = 81; }});  // Q, which holds slot 0
    CDefaultRadioPanelDialog& panel = rig.panel();

    // Q holds slot 0 (and never keys PTT, though it is the PTT key).
    QTest::keyPress(&panel, Qt::Key_Q);
    const auto press = whenTrue([&] { return rig.keysPressed().size() == 1; });
    // The press must have reached the gateway before Q is let go. Let go earlier, the key would
    // count as a click and send one PressRelease instead of the two entries checked below.
    ASSERT_TRUE(press);
    QTest::keyRelease(&panel, Qt::Key_Q);
    ASSERT_TRUE(waitFor([&] { return rig.keysPressed().size() == 2; }));
    EXPECT_EQ(rig.keysPressed()[0], (FrontPanelKey{0x08, FrontEmuPress}));
    EXPECT_EQ(rig.keysPressed()[1], (FrontPanelKey{0x08, FrontEmuRelease}));
    // Read after the release, so it covers both ends of the hold: neither a key request nor an
    // unkey request may have been sent.
    EXPECT_TRUE(rig.pttRequests().empty());

    // Digits on both rows click their keys.
    QTest::keyClick(&panel, Qt::Key_7);
    QTest::keyClick(&panel, Qt::Key_2, Qt::KeypadModifier);
    ASSERT_TRUE(waitFor([&] { return rig.keysPressed().size() == 4; }));
    // The digit keys send their ASCII codes: 7 on the main row gives 0x37 and 2 on the number pad
    // gives 0x32. The pad's digits thus reach the radio as the same bytes as those of the main
    // row.
    EXPECT_EQ(rig.keysPressed()[2], (FrontPanelKey{0x37, FrontEmuPressRelease}));
    EXPECT_EQ(rig.keysPressed()[3], (FrontPanelKey{0x32, FrontEmuPressRelease}));

    // Tab toggles Aux.
    rig.emulator().clearReceived();
    QTest::keyClick(&panel, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([&] { return !rig.receivedOf(nox::RecordType::SetOutputs).empty(); }));
    // Index 0 is the request Tab caused, because the received list was emptied just before.
    // Without that, an earlier record could be decoded in its place.
    EXPECT_EQ(nox::wire::decodeBody<nox::wire::Word>(rig.receivedOf(nox::RecordType::SetOutputs)[0]).value, 0x10u);
    ASSERT_TRUE(waitFor([&] { return panel.Led(panel::AuxLed); }));
    // Read only after the Aux lamp has come on, so that the button is compared with a state the
    // panel has already taken over.
    EXPECT_TRUE(toolButton(rig, panel::control::kAux)->isChecked());

    // F5 goes to the frame's handler.
    QTest::keyClick(&panel, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return !rig.functionKeys.empty(); }));
    // The handler is given the virtual-key code and not Qt's own: F1 is 112, so F5 is 116.
    EXPECT_EQ(rig.functionKeys, std::vector<int>{116});
}

// The two key fields use different codes. pttKey is the number stored in the server settings, a
// virtual-key code or -1, while pressed is the Qt key that the test sends to the panel.
struct PttKeyCase {
    const char* name;
    int pttKey;
    Qt::Key pressed;
};

class RadioPanelPttKeys : public testing::TestWithParam<PttKeyCase> {};

TEST_P(RadioPanelPttKeys, KeyPttWhileHeld) {
    const PttKeyCase& c = GetParam();
    PanelRig rig(PanelRig::Options{.server = [&](CServerSettings& s) { s.PTTKey = c.pttKey; }});
    QTest::keyPress(&rig.panel(), c.pressed);
    // Equality with the whole list demands exactly one key request. The release is sent only after
    // it has arrived, so the two requests are seen one by one.
    ASSERT_TRUE(waitFor([&] { return rig.pttRequests() == std::vector<int>{1}; })) << testing::PrintToString(rig.pttRequests());
    QTest::keyRelease(&rig.panel(), c.pressed);
    ASSERT_TRUE(waitFor([&] { return rig.pttRequests() == (std::vector<int>{1, 0}); }))
        << testing::PrintToString(rig.pttRequests());
    // F9 is in the cases for this check: a function key chosen as the PTT key must not also reach
    // the frame's handler, as F5 does in the test above.
    EXPECT_TRUE(rig.functionKeys.empty());
}

// Space keys PTT with -1 stored, so it needs no key to be chosen. The other two cases store the
// virtual-key code of the key pressed: 80 for P, and 120 for F9, eight above F1's 112. The lambda
// turns each case's name into the test's name, so names must be unique and use only characters
// allowed in a test name.
INSTANTIATE_TEST_SUITE_P(Keys, RadioPanelPttKeys,
                         testing::Values(PttKeyCase{"Space", -1, Qt::Key_Space},
                                         PttKeyCase{"PttKeyP", 80, Qt::Key_P},
                                         PttKeyCase{"PttKeyF9", 120, Qt::Key_F9}),
                         [](const auto& info) { return std::string(info.param.name); });

// PTT toggles go to the gateway at least the PTT gap apart, and the transmit
// indicator follows the sending state.
TEST(RadioPanelPtt, PressAndReleaseKeyAndUnkeyTheRadioAtLeastTheGapApart) {
    PanelRig rig;
    QWidget* ptt = rig.item(panel::control::kPtt);
    pressOn(ptt);
    ASSERT_TRUE(waitFor([&] { return rig.pttRequests() == std::vector<int>{1}; }));
    // The lamp is waited for apart from the request, because the request reaching the gateway does
    // not yet mean that the panel has heard of the new sending state.
    ASSERT_TRUE(waitFor([&] { return rig.panel().Led(panel::TransmitLed); }));
    EXPECT_TRUE(toolButton(rig, panel::control::kPtt)->isChecked());
    keepGrab(grab(rig.panel()), QStringLiteral("radio-panel-gm380-sending"));
    releaseOn(ptt);
    ASSERT_TRUE(waitFor([&] { return rig.pttRequests() == (std::vector<int>{1, 0}); }));
    const auto times = rig.pttTimes();
    // Stops the test before times is indexed if there are not exactly two requests.
    ASSERT_EQ(times.size(), 2u);
    // The button is let go as soon as the lamp is seen, which may be well inside the gap. The
    // unkey request must then be held back, not dropped, until 500 ms after the key request.
    EXPECT_GE(times[1] - times[0], 500ms);
    ASSERT_TRUE(waitFor([&] { return !rig.panel().Led(panel::TransmitLed); }));
    EXPECT_FALSE(toolButton(rig, panel::control::kPtt)->isChecked());
}

TEST(RadioPanelPtt, TwoClicksKeyAtOnceAndUnkeyAfterTheGap) {
    PanelRig rig;
    QWidget* ptt = rig.item(panel::control::kPtt);
    // Taken before the first click so that the 450 ms limit below covers the whole way from the
    // mouse to the gateway. The limit is under the 500 ms gap, so a key request that waited for
    // the gap would fail it.
    const auto start = Clock::now();
    QTest::mouseClick(ptt, Qt::LeftButton);
    // The second click lands about 100 ms after the first, while the first click's unkey request
    // is still waiting for the gap. The timer fires from the event loop that the wait below runs,
    // and the button is its context object, so it cannot fire on a deleted widget.
    QTimer::singleShot(100, ptt, [ptt] { QTest::mouseClick(ptt, Qt::LeftButton); });
    ASSERT_TRUE(waitFor([&] { return rig.pttRequests().size() >= 2; }));
    // The wait above also ends with more than two requests. This one outlasts another gap, so a
    // third request caused by the second click would be in the list by the time it is compared.
    QTest::qWait(700);
    EXPECT_EQ(rig.pttRequests(), (std::vector<int>{1, 0})) << "the second click is ignored";
    const auto times = rig.pttTimes();
    ASSERT_EQ(times.size(), 2u);
    EXPECT_LT(times[0] - start, 450ms) << "keyed at once, not after the gap";
    EXPECT_GE(times[1] - times[0], 500ms);
    EXPECT_LT(times[1] - times[0], 1500ms);
}

TEST(RadioPanelPtt, LosingTheFocusReleasesKeyboardPttAndHeldKeys) {
    PanelRig rig;
    QTest::keyPress(&rig.panel(), Qt::Key_Space);
    QTest::keyPress(&rig.panel(), Qt::Key_W);  // holds slot 1
    ASSERT_TRUE(waitFor([&] { return rig.pttRequests() == std::vector<int>{1}; }));
    // The event can live on the stack because sendEvent delivers it before returning and does not
    // take ownership, unlike postEvent.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&rig.panel(), &deactivate);
    ASSERT_TRUE(waitFor([&] { return rig.pttRequests() == (std::vector<int>{1, 0}); }));
    ASSERT_TRUE(waitFor([&] { return !rig.keysPressed().empty(); }));
    // W was let go by the lost focus before its hold time was reached, so it ends as a click. The
    // byte is 0x09 for slot 1, next to slot 0's 0x08.
    EXPECT_EQ(rig.keysPressed().back(), (FrontPanelKey{0x09, FrontEmuPressRelease}));
    // The panel's core must also forget the hold. The key release that would normally end it may
    // go to another window once the focus is lost.
    EXPECT_FALSE(rig.core().keyHeld(1));
}

// The dispatcher keyboard's line keys PTT while it is pressed, and a keyboard that goes
// away lets go of it.
struct KeyboardLineCase {
    // The line is the number stored in LPTBit. The two functions change the fake hardware under an
    // open panel, so the panel has to notice both changes by itself.
    const char* name;
    int line;
    std::function<void(FakeKeyboards&)> press;
    std::function<void(FakeKeyboards&)> unplug;
};

class RadioPanelKeyboardLine : public testing::TestWithParam<KeyboardLineCase> {};

TEST_P(RadioPanelKeyboardLine, KeysPttWhilePressedAndLetsGoWhenUnplugged) {
    const KeyboardLineCase& c = GetParam();
    PanelRig rig(PanelRig::Options{.server = [&](CServerSettings& s) { s.LPTBit = c.line; }});
    // Gives the panel time to look at the idle line first. A line read the wrong way round would
    // key PTT here, before anything is pressed.
    QTest::qWait(100);
    EXPECT_TRUE(rig.pttRequests().empty());
    c.press(rig.keyboards);
    ASSERT_TRUE(waitFor([&] { return rig.pttRequests() == std::vector<int>{1}; }))
        << testing::PrintToString(rig.pttRequests());
    c.unplug(rig.keyboards);
    ASSERT_TRUE(waitFor([&] { return rig.pttRequests() == (std::vector<int>{1, 0}); }))
        << testing::PrintToString(rig.pttRequests());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RadioPanelKeyboardLine,
    testing::Values(
        KeyboardLineCase{"Busy", 8, [](FakeKeyboards& k) { k.ports->set(0x379, 0x80); },
                         [](FakeKeyboards& k) { k.ports->set(0x379, 0x80 | 0x08); }},
        KeyboardLineCase{"DataLine3", 3, [](FakeKeyboards& k) { k.ports->set(0x378, 0xFF & ~0x08); },
                         [](FakeKeyboards& k) { k.ports->set(0x379, 0x40); }},
        KeyboardLineCase{"UsbBit2", 11,
                         [](FakeKeyboards& k) { k.usb->plug({kKeyboardName}, std::uint8_t(0xFF & ~0x04)); },
                         [](FakeKeyboards& k) { k.usb->plug({}, std::nullopt); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RadioPanelButtons, SquelchAuxAndPowerReachTheGatewayOncePerDoubleClick) {
    PanelRig rig;
    CDefaultRadioPanelDialog& panel = rig.panel();
    // Decodes the received records afresh on each call, so it can be used inside waitFor and again
    // for the failure message.
    const auto unlocks = [&] {
        std::vector<int> states;
        for (const nox::Packet& p : rig.receivedOf(nox::RecordType::UnlockSquelch))
            if (const int state = nox::wire::decodeBody<nox::UnlockSquelch>(p).state; state != -1)
                states.push_back(state);  // -1 only asks
        return states;
    };
    rig.emulator().clearReceived();
    QToolButton* squelch = toolButton(rig, panel::control::kSquelch);
    QTest::mouseClick(squelch, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return unlocks() == std::vector<int>{1}; })) << testing::PrintToString(unlocks());
    EXPECT_TRUE(squelch->isChecked());
    // Lets the guard time pass, so that the next click counts as a new request and not as the
    // second half of a double click.
    QTest::qWait(600);
    QTest::mouseClick(squelch, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return unlocks() == (std::vector<int>{1, 0}); })) << testing::PrintToString(unlocks());
    // Checked and at once unchecked by a second click within the guard: the second
    // click's check is taken back, and nothing more is asked.
    QTest::qWait(600);
    QTest::mouseClick(squelch, Qt::LeftButton);
    QTest::mouseClick(squelch, Qt::LeftButton);
    QTest::mouseClick(squelch, Qt::LeftButton);
    QTest::qWait(300);
    EXPECT_FALSE(squelch->isChecked());

    QToolButton* aux = toolButton(rig, panel::control::kAux);
    QTest::mouseClick(aux, Qt::LeftButton);
    QTest::mouseClick(aux, Qt::LeftButton);  // within the guard, before the aux line reports
    ASSERT_TRUE(waitFor([&] { return panel.Led(panel::AuxLed); }));
    // Counted since the list was emptied at the start of the test, so the one record is the first
    // Aux click's. The second click sent nothing.
    EXPECT_EQ(rig.receivedOf(nox::RecordType::SetOutputs).size(), 1u);

    QToolButton* off = toolButton(rig, panel::control::kOff);
    ASSERT_TRUE(off->isChecked());
    QTest::mouseClick(off, Qt::LeftButton);
    // The Aux request is already in the list, so the power request is searched for by its value,
    // 0x08, rather than by position. The button starts out checked, which is how it shows that the
    // radio is on.
    ASSERT_TRUE(waitFor([&] {
        for (const nox::Packet& p : rig.receivedOf(nox::RecordType::SetOutputs))
            if (nox::wire::decodeBody<nox::wire::Word>(p).value == 0x08) return true;
        return false;
    }));
}

TEST(RadioPanelButtons, TheKnobSetsTheVolumeAndItsSetting) {
    PanelRig rig;
    auto* knob = qobject_cast<QAbstractSlider*>(rig.item(panel::control::kKnob));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->value(), 80);
    EXPECT_EQ(rig.connection().getVolume(), 80);
    // The volume must arrive in three places: the knob, the server's setting and the receiver. The
    // receiver's value is a floating-point number, hence the tolerance.
    EXPECT_NEAR(rig.connection().getManager().getReceiverAudioVolume(), 80.0, 1e-3);
    QTest::keyClick(&rig.panel(), Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(&rig.panel(), Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(&rig.panel(), Qt::Key_Minus);
    // Two steps up and one down from 80 give 81. If either plus or the minus were ignored, the
    // result would be 80 or 82. The plus comes from the number pad and the minus from the main
    // row.
    ASSERT_TRUE(waitFor([&] { return rig.connection().getVolume() == 81; }));
    EXPECT_EQ(knob->value(), 81);
    EXPECT_NEAR(rig.connection().getManager().getReceiverAudioVolume(), 81.0, 1e-3);
    knob->setValue(30);
    ASSERT_TRUE(waitFor([&] { return rig.connection().getVolume() == 30; }));
}

// A Motorola's four side keys take the server's button names and grow to fit them;
// what lies right of them moves along.
TEST(RadioPanelLayout, MotorolaSideKeysTakeTheServersButtonNames) {
    // Supplies the measurements to compare with. The rectangles are copied as values, so they stay
    // usable after this panel is destroyed.
    PanelRig plain;
    const QRect plainKey = plain.item(1047)->geometry();
    const QRect plainDisplay = plain.item(panel::control::kDisplay)->geometry();
    plain.destroyPanel();

    PanelRig rig(PanelRig::Options{.server = [](CServerSettings& s) {
        s.PanelButtons = {{"P1", "Channel up"}, {"P2", "Scan"}, {"P3", "Call"}, {"P4", "Emergency"}};
    }});
    const std::pair<int, const char*> captions[] = {{1047, "Channel up"}, {1049, "Scan"}, {1057, "Call"},
                                                    {1060, "Emergency"}};
    for (const auto& [id, caption] : captions) EXPECT_EQ(toolButton(rig, id)->text(), QString::fromLatin1(caption));
    const QRect key = rig.item(1047)->geometry();
    EXPECT_GT(key.width(), plainKey.width());
    EXPECT_EQ(rig.item(1049)->width(), key.width());
    // The display moves by exactly the width one key gained: keys 20 pixels wider put it 20 pixels
    // further right.
    EXPECT_EQ(rig.item(panel::control::kDisplay)->x() - plainDisplay.x(), key.width() - plainKey.width());
    EXPECT_GE(rig.item(1060)->x(), rig.item(panel::control::kDisplay)->geometry().right());
    // The panel has to widen along with the keys, or its rightmost buttons would be cut off.
    EXPECT_LE(rig.item(panel::control::kExpand)->geometry().right(), rig.panel().width());
    keepGrab(grab(rig.panel()), QStringLiteral("radio-panel-gm380-named-keys"));
}

TEST(RadioPanelLayout, AKenwoodShowsAllItsKeysWithTheKeypadLower) {
    PanelRig rig(PanelRig::Options{.model = nox::RadioType::TK7180});
    EXPECT_EQ(rig.panel().ShownKeys(), panel::kRadioKeys);
    // Kept so that collapsing can be checked to give back exactly the starting width, not just a
    // narrower panel.
    const int collapsed = rig.panel().width();
    QTest::mouseClick(rig.item(panel::control::kExpand), Qt::LeftButton);
    EXPECT_GT(rig.panel().width(), collapsed);
    EXPECT_TRUE(rig.item(1044)->isVisible()) << "the D key";
    EXPECT_TRUE(rig.item(1038)->isVisible());
    // Compares the keypad's top with the display's top, so the panel's own margins cancel out. The
    // dialog units 14 and 4 are converted one by one, and the 16 is added in pixels, outside the
    // conversion.
    EXPECT_EQ(rig.item(1013)->y() - rig.item(panel::control::kDisplay)->y(), orca::DluToPixelsY(14) -
                                                                                orca::DluToPixelsY(4) + 16);
    keepGrab(grab(rig.panel()), QStringLiteral("radio-panel-tk7180-keypad"));
    QTest::mouseClick(rig.item(panel::control::kCollapse), Qt::LeftButton);
    EXPECT_EQ(rig.panel().width(), collapsed);
    EXPECT_FALSE(rig.item(1044)->isVisible());
}

}  // namespace
}  // namespace orca::test
