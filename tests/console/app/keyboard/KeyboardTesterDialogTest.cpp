// The keyboard tester, offscreen over fake keyboards: what it shows for each
// state of the two keyboards, its single window and its worker's end.
#include "KeyboardFakes.h"
#include "ConsoleTestSupport.h"
#include "NoxModule.h"
#include "TextFit.h"
#include "keyboard/KeyboardTesterDialog.h"
#include "settings/ClientSettings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <chrono>

namespace {

using namespace orca::test;

// Control ids of the two status labels. open() also uses the USB one as its sign that a first
// reading has arrived.
constexpr int kPortStatus = 1148;
constexpr int kUsbStatus = 1162;

// Shared ground for the tests: fakes first, then settings built over them, then the tester opened
// over those settings.
class TesterTest : public testing::Test {
protected:
    void SetUp() override { CNoxModule::SetUiLanguage(1033); }
    void TearDown() override {
        // The tester works over the members below, so it must go before they are destroyed, which
        // happens after TearDown. Current() is null when the test has already closed it.
        if (CKeyboardTesterDialog* t = CKeyboardTesterDialog::Current()) delete t;
        CNoxModule::SetUiLanguage(1033);
    }

    // Settings are built on the first call, not in SetUp, so a test can first arrange registers
    // and devices for the port and USB search to find. Later calls in the same test reuse them.
    CKeyboardTesterDialog* open() {
        if (!settings) settings = std::make_unique<CClientSettings>(keyboards.hardware());
        CKeyboardTesterDialog* t = CKeyboardTesterDialog::Open(&mainWindow, *settings);
        EXPECT_NE(t, nullptr);
        // An empty status counts as no reading yet. The wait runs the event loop for at most five
        // seconds, so callers can check texts and boxes straight away.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !text(t, kUsbStatus).isEmpty(); }, 5000));
        return t;
    }
    // The id must belong to a QLabel: for another kind of control the cast gives null and the call
    // crashes.
    static QString text(CKeyboardTesterDialog* t, int id) { return qobject_cast<QLabel*>(t->GetDlgItem(id))->text(); }
    static QString string(int id) { return GetNoxModule().LoadLangString(id); }
    // Returns the full check state because a pressed line is shown as PartiallyChecked, not
    // Checked.
    static Qt::CheckState box(CKeyboardTesterDialog* t, int id) {
        return qobject_cast<QCheckBox*>(t->GetDlgItem(id))->checkState();
    }
    // True only if all the listed controls are in the wanted state. Asking for false therefore
    // means the whole group is disabled, which is stricter than negating a call that asks for
    // true.
    template <std::size_t N>
    static bool groupEnabled(CKeyboardTesterDialog* t, const std::array<int, N>& ids, bool enabled) {
        for (int id : ids)
            if (t->GetDlgItem(id)->isEnabled() != enabled) return false;
        return true;
    }
    // Waits until the worker's readings show what the fakes now hold.
    static bool settle(const std::function<bool()>& shown) { return QTest::qWaitFor(shown, 5000); }

    // Members are destroyed in reverse order, so settings goes before the fakes it was built over.
    QWidget mainWindow;
    FakeKeyboards keyboards;
    std::unique_ptr<CClientSettings> settings;
};

// One state of both keyboards and the ids of the status strings it must give. Strings 220 and 222
// also stand for a working keyboard, from which the test derives whether each group is enabled.
struct StateCase {
    const char* name;
    std::uint8_t portStatus;
    bool usbLoaded;
    std::vector<std::optional<std::string>> devices;
    bool failOpen;
    int portString, usbString;
};
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class TesterState : public TesterTest, public testing::WithParamInterface<StateCase> {};

TEST_P(TesterState, StatusTextsAndGroupsFollowTheKeyboards) {
    const StateCase& c = GetParam();
    // Written directly because no worker is reading yet. Once the window is open, the tests change
    // registers through set().
    keyboards.ports->registers[0x379] = c.portStatus;
    keyboards.usb->loaded = c.usbLoaded;
    keyboards.usb->devices = c.devices;
    keyboards.usb->failOpen = c.failOpen;
    CKeyboardTesterDialog* t = open();
    EXPECT_EQ(text(t, kPortStatus), string(c.portString));
    EXPECT_EQ(text(t, kUsbStatus), string(c.usbString));
    EXPECT_TRUE(groupEnabled(t, CKeyboardTesterDialog::kPortGroup, c.portString == 220));
    EXPECT_TRUE(groupEnabled(t, CKeyboardTesterDialog::kUsbGroup, c.usbString == 222));
    // The status has to stay readable while its group is greyed out, so this label cannot be one
    // of the ids in kPortGroup.
    EXPECT_TRUE(t->GetDlgItem(kPortStatus)->isEnabled());
    EXPECT_EQ(text(t, 1146), QStringLiteral("LPT1"));
    EXPECT_EQ(text(t, 1144), QStringLiteral("378"));
}

// Status bit 0x08 or 0x40 alone is enough to report the port keyboard as missing. NoUsbDriver
// lists a matching device on purpose: the missing driver must win and give 223. One side failing
// leaves the other side's text and group as they were.
INSTANTIATE_TEST_SUITE_P(
    States, TesterState,
    testing::Values(StateCase{"BothWork", 0x00, true, {kKeyboardName}, false, 220, 222},
                    StateCase{"PortStatus08", 0x08, true, {kKeyboardName}, false, 219, 222},
                    StateCase{"PortStatus40", 0x40, true, {kKeyboardName}, false, 219, 222},
                    StateCase{"NoUsbDriver", 0x00, false, {kKeyboardName}, false, 220, 223},
                    StateCase{"NoUsbKeyboard", 0x00, true, {"FT232R USB UART"}, false, 220, 221},
                    StateCase{"UsbOpenFails", 0x00, true, {kKeyboardName}, true, 220, 224}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TesterTest, PressedLinesAndBusyAreFilled) {
    keyboards.ports->registers[0x378] = 0xF5;  // data 1 and 3 pulled low
    keyboards.ports->registers[0x379] = 0x80;  // BUSY
    keyboards.usb->plug({kKeyboardName}, 0xFE);
    CKeyboardTesterDialog* t = open();
    // Boxes 1066 to 1073 are data bits 0 to 7, and a zero bit is a pressed key: 0xF5 is 1111 0101,
    // so bits 1 and 3 fill boxes 1067 and 1069.
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(box(t, 1066 + bit), bit == 1 || bit == 3 ? Qt::PartiallyChecked : Qt::Unchecked) << bit;
    // BUSY works the other way round from the data lines: the set bit 0x80 fills the box.
    EXPECT_EQ(box(t, 1074), Qt::PartiallyChecked);
    // Boxes 1075 to 1082 are USB bits 0 to 7, again pressed at zero: 0xFE clears only bit 0, so
    // only 1075 is filled.
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(box(t, 1075 + bit), bit == 0 ? Qt::PartiallyChecked : Qt::Unchecked) << bit;
    keepGrab(grab(*t), QStringLiteral("keyboard-tester"));

    // Keys change while the window is open.
    keyboards.usb->plug({kKeyboardName}, 0x7F);
    keyboards.ports->set(0x378, 0xFF);
    // The two fakes change one after the other and a reading may fall between them, so the wait
    // needs both results: USB bit 7 pressed (0x7F) and data bit 1 released.
    EXPECT_TRUE(settle([&] { return box(t, 1082) == Qt::PartiallyChecked && box(t, 1067) == Qt::Unchecked; }));
    EXPECT_EQ(box(t, 1075), Qt::Unchecked);
}

TEST_F(TesterTest, KeyboardsGoingAwayShowEveryLineReleased) {
    keyboards.ports->registers[0x378] = 0x00;
    keyboards.usb->plug({kKeyboardName}, 0x00);
    CKeyboardTesterDialog* t = open();
    // Proves that lines are shown as pressed first; otherwise the check for released boxes below
    // could pass without anything having changed.
    ASSERT_EQ(box(t, 1066), Qt::PartiallyChecked);
    // 0x48 sets both absence bits, 0x08 and 0x40. The data register still holds 0x00, all pressed,
    // so the boxes can only clear because the keyboard is judged missing.
    keyboards.ports->set(0x379, 0x48);
    keyboards.usb->plug({}, std::nullopt);
    // Losing a USB keyboard that was in use gives 225, whereas starting with only some other
    // device attached gives 221.
    EXPECT_TRUE(settle([&] { return text(t, kUsbStatus) == string(225) && text(t, kPortStatus) == string(219); }));
    for (int id = 1066; id <= 1082; ++id) EXPECT_EQ(box(t, id), Qt::Unchecked) << id;
    EXPECT_TRUE(groupEnabled(t, CKeyboardTesterDialog::kPortGroup, false));
    EXPECT_TRUE(groupEnabled(t, CKeyboardTesterDialog::kUsbGroup, false));

    // Plugged in again, the tester finds the USB keyboard by itself.
    keyboards.usb->plug({kKeyboardName}, 0xFF);
    EXPECT_TRUE(settle([&] { return text(t, kUsbStatus) == string(222); }));
    EXPECT_TRUE(groupEnabled(t, CKeyboardTesterDialog::kUsbGroup, true));
}

TEST_F(TesterTest, AddressIsShownInUpperCaseHex) {
    // With no port reported the search falls back to LPT3 at 0x3BC, an address with letters in it,
    // which 378 could not test.
    keyboards.ports->reported.clear();
    CKeyboardTesterDialog* t = open();
    EXPECT_EQ(text(t, 1146), QStringLiteral("LPT3"));
    EXPECT_EQ(text(t, 1144), QStringLiteral("3BC"));
}

TEST_F(TesterTest, OneTesterAtATimeTopmostAndCentred) {
    mainWindow.setGeometry(100, 100, 1000, 800);
    CKeyboardTesterDialog* t = open();
    EXPECT_EQ(CKeyboardTesterDialog::Open(&mainWindow, *settings), t);
    EXPECT_EQ(CKeyboardTesterDialog::Current(), t);
    EXPECT_TRUE(t->windowFlags() & Qt::WindowStaysOnTopHint);
    // Allows two pixels across both axes together, since the centre of an odd or even size is
    // rounded to a whole pixel.
    EXPECT_LE((t->geometry().center() - mainWindow.frameGeometry().center()).manhattanLength(), 2);
}

TEST_F(TesterTest, ClosingJoinsTheWorkerWithinItsPeriod) {
    keyboards.usb->plug({kKeyboardName}, 0xFF);
    CKeyboardTesterDialog* t = open();
    // QPointer turns null when the dialog is deleted, so its end can be checked without touching a
    // dangling pointer.
    QPointer<CKeyboardTesterDialog> alive(t);
    const auto began = std::chrono::steady_clock::now();
    qobject_cast<QAbstractButton*>(t->GetDlgItem(1))->click();
    const auto took = std::chrono::steady_clock::now() - began;
    // At worst the worker has just begun a pause or a USB read, so the close may take one read
    // period plus one USB timeout, but no longer.
    EXPECT_LT(took, CKeyboardTesterDialog::kReadPeriod + orca::keyboard::kUsbTimeout);
    // Deferred deletions wait for an event loop and none runs here, so they are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(CKeyboardTesterDialog::Current(), nullptr);
    // Nothing reads the keyboards any more.
    keyboards.usb->takeCalls();
    // The call log was emptied just before, so in three periods a worker still running would leave
    // new calls in it.
    QTest::qWait(3 * CKeyboardTesterDialog::kReadPeriod.count());
    EXPECT_TRUE(keyboards.usb->takeCalls().empty());
}

TEST_F(TesterTest, TheCloseBoxEndsTheTesterAndTheNextOpenIsLive) {
    keyboards.ports->reported.clear();  // LPT3 at 3BC
    CKeyboardTesterDialog* first = open();
    ASSERT_EQ(text(first, 1146), QStringLiteral("LPT3"));
    QPointer<CKeyboardTesterDialog> alive(first);
    // As the window manager closes it: a close event, not a button.
    EXPECT_TRUE(first->close());
    EXPECT_EQ(CKeyboardTesterDialog::Current(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());

    // Name and address both change between the windows, so texts left over from the first tester
    // cannot pass for those of the second.
    settings->getLptPort().setName(QStringLiteral("LPT1"));
    settings->getLptPort().reopen(0x378);
    keyboards.usb->takeCalls();
    // Opened without the helper, whose wait would run the event loop before visibility is checked.
    CKeyboardTesterDialog* second = CKeyboardTesterDialog::Open(&mainWindow, *settings);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(settle([&] { return text(second, 1146) == QStringLiteral("LPT1"); }));
    EXPECT_EQ(text(second, 1144), QStringLiteral("378"));
    // Its worker reads the keyboards.
    EXPECT_TRUE(settle([&] { return !keyboards.usb->takeCalls().empty(); }));
}

TEST_F(TesterTest, TextsFitAndLabelsSitOnTheirRowsInBothLanguages) {
    for (const int language : {1033, 1045}) {
        CNoxModule::SetUiLanguage(language);
        CKeyboardTesterDialog* t = open();
        const QStringList misfits = textsThatDoNotFit(*t, 4);
        EXPECT_TRUE(misfits.isEmpty()) << language << ": " << misfits.join(u'\n').toStdString();
        // Each row's label on the line of the pin and bit numbers beside it.
        EXPECT_EQ(t->GetDlgItem(30004)->y(), t->GetDlgItem(30010)->y()) << language;
        EXPECT_EQ(t->GetDlgItem(30022)->y(), t->GetDlgItem(30030)->y()) << language;
        // Open() hands back a tester that still exists, so without this the second round would
        // check the first language again.
        delete t;
    }
}

TEST_F(TesterTest, PolishTexts) {
    CNoxModule::SetUiLanguage(1045);
    keyboards.usb->loaded = false;
    CKeyboardTesterDialog* t = open();
    EXPECT_EQ(t->windowTitle(), QStringLiteral("Tester klawiatury nadawczej"));
    EXPECT_EQ(text(t, kPortStatus), QStringLiteral("Klawiatura jest podłączona i działa."));
    EXPECT_EQ(text(t, kUsbStatus), string(223));
    // Comparing with string(223) alone would also pass if the Polish table held the wrong text, so
    // its beginning is checked literally.
    EXPECT_TRUE(string(223).startsWith(QStringLiteral("Nie znaleziono sterownika")));
    keepGrab(grab(*t), QStringLiteral("keyboard-tester-pl"));
}

}  // namespace
