// The main window offscreen: its place, tool bar and menus, the commands' state, hiding
// into the tray and back (or minimising without a tray), the function keys, the close
// road, the keyboard tester and the About box.

#include "FrameTestDocument.h"
#include "KeyboardFakes.h"

#include "frame/AboutDialog.h"
#include "frame/OrcaMainFrame.h"
#include "keyboard/KeyboardTesterDialog.h"
#include "settings/ClientSettings.h"

#include "ConsoleTestSupport.h"
#include "IconHandle.h"
#include "NoxMenu.h"
#include "NoxModule.h"

#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace orca::test;
namespace cmd = orca::command;

// A desktop's usable rectangle and the window rectangle expected on it; the name ends the test's
// name.
struct RectCase {
    const char* name;
    QRect desktop;
    QRect expected;
};

class InitialRect : public testing::TestWithParam<RectCase> {};

TEST_P(InitialRect, FollowsTheDesktop) {
    EXPECT_EQ(COrcaMainFrame::InitialRect(GetParam().desktop), GetParam().expected);
}

// A window of 250 by 400 sits 2 pixels from the right edge and 32 from the bottom: for 1024 by
// 768, x is 1024 - 250 - 2 = 772 and y is 768 - 400 - 32 = 336. The desktop's origin is added, so
// the second screen gives 1024 + 1280 - 252 = 2052. At 253 by 417 the size is still kept although
// y becomes -15. At 252 by 416 the window starts at 2, 16 and shrinks to the desktop less 4 and
// 48, here 248 by 368.
INSTANTIATE_TEST_SUITE_P(
    Desktops, InitialRect,
    testing::Values(RectCase{"xga", QRect(0, 0, 1024, 768), QRect(772, 336, 250, 400)},
                    RectCase{"second_screen_origin", QRect(1024, 100, 1280, 1024), QRect(2052, 692, 250, 400)},
                    RectCase{"just_large_enough", QRect(0, 0, 253, 417), QRect(1, -15, 250, 400)},
                    RectCase{"one_pixel_too_small", QRect(0, 0, 252, 416), QRect(2, 16, 248, 368)},
                    RectCase{"small", QRect(0, 0, 200, 300), QRect(2, 16, 196, 252)}),
    [](const auto& info) { return std::string(info.param.name); });

// Frames are locals of the test bodies, so they are gone before the fixture's document and
// settings, to which they are bound. A frame kept in the fixture would have to be declared after
// those two.
class MainFrameTest : public testing::Test {
protected:
    // The UI language belongs to the whole process, not to a frame. It is set to 1033, US English,
    // before and after each test, so that one that switched to 1045, Polish, cannot change the
    // texts another expects.
    void SetUp() override { CNoxModule::SetUiLanguage(1033); }
    void TearDown() override { CNoxModule::SetUiLanguage(1033); }

    // The settings are made on the first call and reused, so a test that makes several frames runs
    // them on the same settings. Failures are reported with EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    std::unique_ptr<COrcaMainFrame> make(bool tray) {
        if (!settings) settings = std::make_unique<CClientSettings>(keyboards.hardware());
        auto frame = std::make_unique<COrcaMainFrame>(document, *settings, COrcaMainFrame::Options{tray});
        EXPECT_TRUE(frame->Create());
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame;
    }
    // Separators appear as 0, so a single comparison covers the order and the grouping of the
    // buttons.
    static QList<int> toolCommands(const COrcaMainFrame& frame) {
        QList<int> ids;
        for (QAction* a : frame.ToolBar()->actions()) ids << (a->isSeparator() ? 0 : CCommandTarget::CommandId(a));
        return ids;
    }
    // Null means that the command has no button, which is normal for some of the list's commands.
    static QAction* tool(const COrcaMainFrame& frame, int id) {
        for (QAction* a : frame.ToolBar()->actions())
            if (!a->isSeparator() && CCommandTarget::CommandId(a) == id) return a;
        return nullptr;
    }
    // The main menu's item of a command, brought up to date as its popup would be.
    static QAction* menuItem(COrcaMainFrame& frame, int id) {
        QAction* item = frame.Menu()->FindAction(id);
        if (item) frame.UpdateCommandItem(*item, id);
        return item;
    }
    // Of the show and hide items only the one that applies is visible, so this list also tells
    // which state the tray menu believes the window is in.
    static QStringList visibleTrayItems(const COrcaMainFrame& frame) {
        QStringList texts;
        for (QAction* a : frame.TrayMenu()->actions())
            if (a->isVisible() && !a->isSeparator()) texts << a->text();
        return texts;
    }

    FakeKeyboards keyboards;
    std::unique_ptr<CClientSettings> settings;
    FrameTestDocument document;
};

TEST_F(MainFrameTest, CarriesTitleToolBarAndMenusOfItsResources) {
    for (const int language : {1033, 1045}) {
        // The language is switched before the frame is made, since the frame takes its texts while
        // it is being created.
        CNoxModule::SetUiLanguage(language);
        auto frame = make(false);
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Nox Orca Link"));
        EXPECT_EQ(toolCommands(*frame), (QList<int>{1203, 1205, 0, 1206, 1207, 0, 190, 0, 1202}));
        for (const int id : {1203, 1205, 1206, 1207, 190, 1202}) {
            QAction* button = tool(*frame, id);
            ASSERT_NE(button, nullptr) << id;
            // Both modes are asked for because a button that turns grey needs a picture as well.
            EXPECT_FALSE(button->icon().pixmap(16, QIcon::Normal).isNull()) << id;
            EXPECT_FALSE(button->icon().pixmap(16, QIcon::Disabled).isNull()) << id;
            EXPECT_FALSE(button->text().isEmpty()) << id;
            EXPECT_EQ(frame->ToolBar()->widgetForAction(button)->size(), QSize(24, 24)) << id;
        }
        const QList<QAction*> bar = frame->menuBar()->actions();
        ASSERT_EQ(bar.size(), 3);
        EXPECT_EQ(bar[0]->text(), language == 1033 ? QStringLiteral("&Server") : QStringLiteral("&Serwer"));
        EXPECT_EQ(tool(*frame, 1203)->text(), language == 1033 ? QStringLiteral("Add server") : QStringLiteral("Dodaj serwer"));
        keepGrab(grab(*frame), QStringLiteral("main-frame-%1").arg(language));
        QMenu* server = bar[0]->menu();
        server->popup(frame->mapToGlobal(QPoint(0, 0)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(server));
        keepGrab(grab(*server), QStringLiteral("main-frame-menu-%1").arg(language));
        // The popup is closed before the loop destroys the frame it belongs to.
        server->hide();
    }
}

// A selection and the list commands it allows. A list command missing from the set must be
// disabled, so each row tests all of them.
struct StateCase {
    const char* name;
    cmd::ListSelection selection;
    std::set<int> enabled;  // of the list's commands
};

class CommandState : public MainFrameTest, public testing::WithParamInterface<StateCase> {};

TEST_P(CommandState, FollowsSelectionAndLink) {
    auto frame = make(false);
    document.selection = GetParam().selection;
    // Asking for the update here spares waiting for the frame to refresh the buttons on its own.
    // Menu items are brought up to date one by one in menuItem().
    frame->UpdateToolBar();
    for (const int id : cmd::kListCommands) {
        const bool expected = GetParam().enabled.count(id) != 0;
        QAction* item = menuItem(*frame, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->isEnabled(), expected) << "menu " << id;
        // Only some of the list's commands are on the tool bar; the others are checked in the menu
        // alone.
        if (QAction* button = tool(*frame, id)) {
            EXPECT_EQ(button->isEnabled(), expected) << "button " << id;
        }
    }
    // The frame's own commands are always there.
    for (const int id : {1202, 1400, 57664}) EXPECT_TRUE(menuItem(*frame, id)->isEnabled()) << id;
}

// Command 1203 needs no selection and is in every row. 1206 needs an item above and 1207 one
// below: of three items the first allows just 1207, the last just 1206, the middle both, and a
// single item neither. A connection replaces 1208 and 1214 with 1209. 1213 appears with one
// broadcast server while offline but not with two while connected, and 1402 comes with the
// recordings folder.
INSTANTIATE_TEST_SUITE_P(
    Selections, CommandState,
    testing::Values(
        StateCase{"nothing_selected", {.selected = -1, .count = 3}, {1203}},
        StateCase{"empty_list", {.selected = -1, .count = 0}, {1203}},
        StateCase{"first_of_three_offline", {.selected = 0, .count = 3}, {1208, 1214, 1203, 1204, 1205, 1207}},
        StateCase{"middle_connected_with_relay_and_folder",
                  {.selected = 1, .count = 3, .connected = true, .broadcastServers = 2, .hasRecordingsFolder = true},
                  {1209, 1203, 1204, 1205, 1206, 1207, 1402}},
        StateCase{"last_offline_with_relay",
                  {.selected = 2, .count = 3, .broadcastServers = 1},
                  {1208, 1214, 1213, 1203, 1204, 1205, 1206}},
        StateCase{"only_item", {.selected = 0, .count = 1}, {1208, 1214, 1203, 1204, 1205}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainFrameTest, ToolBarFollowsTheDocumentWithoutBeingAsked) {
    auto frame = make(false);
    EXPECT_FALSE(tool(*frame, 1205)->isEnabled());
    document.selection = {.selected = 0, .count = 2};
    // The test does not call UpdateToolBar(), so the button can only come alive through the
    // frame's own refresh, which has up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tool(*frame, 1205)->isEnabled(); }, 5000));
    // A disabled action ignores trigger(), so the command reaching the document also proves that
    // the button was really enabled.
    tool(*frame, 1205)->trigger();
    EXPECT_EQ(document.ran, std::vector<int>{1205});
}

TEST_F(MainFrameTest, HidesIntoTheTrayWithThePanelsAndComesBack) {
    auto frame = make(true);
    ASSERT_TRUE(frame->HasTray());
    ASSERT_NE(frame->TrayIcon(), nullptr);
    EXPECT_EQ(frame->TrayIcon()->toolTip(), QStringLiteral("Nox Orca Link"));
    EXPECT_EQ(visibleTrayItems(*frame), (QStringList{"Hide Orca", "Close"}));

    // Double clicks toggle, command 1201 hides, and the posted 1200 shows.
    frame->OnTrayActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(frame->IsHidden());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(visibleTrayItems(*frame), (QStringList{"Show Orca", "Close"}));
    frame->OnTrayActivated(QSystemTrayIcon::Trigger);  // a single click leaves it hidden
    EXPECT_FALSE(frame->isVisible());
    frame->OnTrayActivated(QSystemTrayIcon::DoubleClick);
    // Hiding is checked at once but showing is waited for, because the show command is posted and
    // takes effect only when events are processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isVisible(); }, 5000));
    EXPECT_FALSE(frame->IsHidden());
    frame->RunCommand(cmd::kHide);
    frame->RunCommand(cmd::kHide);  // once hidden, nothing more
    EXPECT_FALSE(frame->isVisible());
    frame->RunCommand(cmd::kShow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isVisible(); }, 5000));
    // The document is told 0 to hide its windows and 9 to restore them, the values of SW_HIDE and
    // SW_RESTORE. Two round trips give two pairs: neither the single click nor the second hide
    // command may add an entry.
    EXPECT_EQ(document.shown, (std::vector<int>{0, 9, 0, 9}));
}

TEST_F(MainFrameTest, MinimisingHidesIntoTheTray) {
    auto frame = make(true);
    frame->showMinimized();
    // The frame learns of being minimised through an event, so the hiding follows a little later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->IsHidden(); }, 5000));
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(document.shown, std::vector<int>{0});
    frame->RunCommand(cmd::kShow);
    // Being visible is not enough here: the window went away minimised, and one brought back still
    // minimised would count as visible too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isVisible() && !frame->isMinimized(); }, 5000));
    EXPECT_EQ(document.shown, (std::vector<int>{0, 9}));
}

TEST_F(MainFrameTest, WithoutATrayHidingMinimisesAndTheTaskBarBringsItBack) {
    auto frame = make(false);
    EXPECT_EQ(frame->TrayIcon(), nullptr);
    // The document hides the window at start by the slot's name.
    ASSERT_TRUE(QMetaObject::invokeMethod(frame.get(), "HideToTray", Qt::QueuedConnection));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->IsHidden(); }, 5000));
    EXPECT_TRUE(frame->isMinimized());
    // Qt counts a minimised window as visible. Without a tray, IsHidden() therefore has to be read
    // from the frame's own state and not from isVisible().
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(document.shown, std::vector<int>{0});
    frame->showNormal();  // as the task bar restores it
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->IsHidden(); }, 5000));
    // Each change of state is told once, whether it comes from the slot, the task bar or the
    // operator; a second report for the same change would show up in this list.
    EXPECT_EQ(document.shown, (std::vector<int>{0, 9}));
    frame->showMinimized();  // the operator minimises it
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->IsHidden(); }, 5000));
    EXPECT_EQ(document.shown, (std::vector<int>{0, 9, 0}));
}

TEST_F(MainFrameTest, PassesOnlyFunctionKeysToTheDocument) {
    auto frame = make(false);
    // F1 to F12 are the virtual keys 112 to 123. 111 and 124 are the neighbours just outside, 0 is
    // no key, and the order of the others shows that they are passed on as they came.
    for (const int key : {116, 111, 112, 123, 124, 0})
        ASSERT_TRUE(QMetaObject::invokeMethod(frame.get(), "OnFunctionKey", Qt::QueuedConnection, Q_ARG(int, key)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return document.functionKeys.size() >= 3; }, 5000));
    // The wait above can end as soon as 123 has arrived, with 124 and 0 still queued behind it.
    // One more round of events lets them through, so that a key wrongly passed on would be in the
    // list.
    QTest::qWait(0);
    EXPECT_EQ(document.functionKeys, (std::vector<int>{116, 112, 123}));
}

TEST_F(MainFrameTest, CloseAsksTheDocumentOnceAndStaysOpenOnNo) {
    auto frame = make(true);
    QSignalSpy closed(frame.get(), &COrcaMainFrame::Closed);
    document.answerYes = false;
    // close() returns false when the close event was refused, and the tray icon must survive that,
    // or a window hidden later could not be brought back.
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_NE(frame->TrayIcon(), nullptr);
    document.answerYes = true;
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(frame->TrayIcon(), nullptr);
    // Two attempts make two questions: one answered no and one answered yes, with no further
    // question on the way out.
    EXPECT_EQ(document.exitAsks, (std::vector<bool>{true, true}));
}

TEST_F(MainFrameTest, ConfirmedCloseDoesNotAsk) {
    // The session's end, and the second pass after the exit road: no question.
    for (const bool hidden : {false, true}) {
        // The document remembers that it is closing, so each pass needs its own. The previous
        // pass's frame is destroyed at the end of the loop body, before the settings it used are
        // replaced below.
        FrameTestDocument fresh;
        auto frame = std::make_unique<COrcaMainFrame>(fresh, *(settings = std::make_unique<CClientSettings>(keyboards.hardware())),
                                                      COrcaMainFrame::Options{true});
        ASSERT_TRUE(frame->Create());
        frame->show();
        if (hidden) frame->HideToTray();
        QSignalSpy closed(frame.get(), &COrcaMainFrame::Closed);
        frame->CloseConfirmed();
        EXPECT_EQ(closed.count(), 1) << hidden;
        // The single false says that the document was told of the exit but not to ask. The hidden
        // pass makes sure that a window in the tray closes and reports it just the same.
        EXPECT_EQ(fresh.exitAsks, std::vector<bool>{false}) << hidden;
    }
}

TEST_F(MainFrameTest, CloseButtonRunsTheDocumentsCloseCommand) {
    auto frame = make(false);
    int closes = 0;
    document.commands.OnCommand(cmd::kCloseConfirmed, [&] { ++closes; });
    tool(*frame, cmd::kCloseConfirmed)->trigger();
    EXPECT_EQ(closes, 1);
    // The button has only run the command. Had the frame also started closing by itself,
    // ExitApplication() would have left an entry here.
    EXPECT_TRUE(document.exitAsks.empty());
}

TEST_F(MainFrameTest, KeyboardTesterOpensOnceAndGoesWithTheFrame) {
    auto frame = make(false);
    frame->RunCommand(cmd::kKeyboardTester);
    CKeyboardTesterDialog* tester = CKeyboardTesterDialog::Current();
    ASSERT_NE(tester, nullptr);
    frame->RunCommand(cmd::kKeyboardTester);
    // The same pointer means that the second command reused the open tester instead of making
    // another.
    EXPECT_EQ(CKeyboardTesterDialog::Current(), tester);
    EXPECT_TRUE(frame->close());
    // The tester has to clear the current pointer as it goes, or the next frame would be given a
    // dialog that no longer exists.
    EXPECT_EQ(CKeyboardTesterDialog::Current(), nullptr);
}

TEST_F(MainFrameTest, LanguageItemsCarryTheCurrentAndTheOtherMark) {
    CIconHandle current, other;
    ASSERT_TRUE(current.Load(16, 16, COrcaMainFrame::kCurrentLanguageMark));
    ASSERT_TRUE(other.Load(16, 16, COrcaMainFrame::kOtherLanguageMark));
    // Images of different formats do not compare equal even when they look the same, so both sides
    // are converted to one format first.
    const auto image = [](const QIcon& icon) { return icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32); };
    for (const int language : {1033, 1045}) {
        CNoxModule::SetUiLanguage(language);
        auto frame = make(false);
        QMenu* options = frame->menuBar()->actions()[1]->menu();
        options->popup(QPoint(0, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
        QAction* english = frame->Menu()->FindAction(cmd::kEnglish);
        QAction* polish = frame->Menu()->FindAction(cmd::kPolish);
        EXPECT_EQ(english->text(), QStringLiteral("English (US)"));
        EXPECT_EQ(polish->text(), QStringLiteral("Polski"));
        frame->UpdateCommandItem(*english, cmd::kEnglish);
        frame->UpdateCommandItem(*polish, cmd::kPolish);
        // Each item carries one of two marks, chosen by comparing its language with the current
        // one: under 1033 English has the current mark and Polish the other, under 1045 the
        // reverse.
        EXPECT_EQ(image(english->icon()), image((language == 1033 ? current : other).GetHandle())) << language;
        EXPECT_EQ(image(polish->icon()), image((language == 1045 ? current : other).GetHandle())) << language;
        options->hide();
    }
}

TEST_F(MainFrameTest, AboutBoxShowsTheVersionOnTop) {
    auto frame = make(false);
    bool seen = false;
    // The callback is set up before the command, because the box is modal and the command does not
    // return until the callback has ended it.
    whenModal([&](QWidget* modal) {
        auto* about = qobject_cast<CAboutDialog*>(modal);
        ASSERT_NE(about, nullptr);
        seen = true;
        EXPECT_EQ(about->windowTitle(), QStringLiteral("About Nox Orca Link"));
        // The expected text is built from the module's own version, so a new version needs no
        // change here.
        EXPECT_EQ(qobject_cast<QLabel*>(about->GetDlgItem(CAboutDialog::kVersionText))->text(),
                  QStringLiteral("Version ") + CNoxModule::GetVersionString());
        EXPECT_TRUE(about->windowFlags() & Qt::WindowStaysOnTopHint);
        // Without a parent nothing else keeps the box above the frame, which is why the topmost
        // flag matters.
        EXPECT_EQ(about->parentWidget(), nullptr);
        keepGrab(grab(*about), QStringLiteral("about-1033"));
        about->EndDialog(CNoxModuleDialog::kIdOk);
    });
    frame->RunCommand(cmd::kAbout);
    // The checks above run only if a modal box appears; without this line the test would pass when
    // none did.
    EXPECT_TRUE(seen);
}

}  // namespace
