// The administration dialog: its pages, the lock while a page works, the function
// keys, the keep-alive and the log-off when it is closed.

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "AdminTestSupport.h"
#include "UiGapBound.h"
#include "admin/MainConfigPropertyPage.h"
#include "admin/ServerUsersPropertyPage.h"

namespace orca::admin::test {
namespace {

// Drives the administration dialog through real widgets while an emulated gateway answers its
// connection. Page work reaches the dialog as messages that lock and unlock its controls, so many
// checks wait for a state instead of reading it at once. Stalling the emulator keeps a command
// under way for as long as a test needs to look at the dialog. Hiding the dialog keeps the link
// and its periodic test alive, while closing or destroying it logs off. The last test compares the
// threads and descriptors of the process before and after a whole session.
constexpr int kConfig = CMainConfigPropertyPage::kTemplateId;
constexpr int kUsers = CServerUsersPropertyPage::kTemplateId;

/// The keys that reach a widget.
class KeyRecorder : public QObject {
public:
    // Returning false lets the event go on to the widget, so the recorder watches without changing
    // what happens. A key the dialog takes before it reaches the watched widget leaves no entry.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
    std::vector<int> keys;
};

using ServerPropertyDialogTest = AdminDialogFixture;

TEST_F(ServerPropertyDialogTest, OpensWithItsPagesInOrderTheFirstShownAndTheProgressHidden) {
    for (const int language : {1033, 1045}) {
        // The language is set before the dialog is built, and the captions below are looked up by
        // string id, so the same checks serve both languages.
        CNoxModule::SetUiLanguage(language);
        CServerPropertyDialog& d = open();
        // (template, caption) in list order.
        const std::pair<int, int> pages[] = {{kConfig, 152}, {kUsers, 144}, {161, 153}, {162, 169}, {163, 170}};
        // Both counts are asserted, not just expected, because the loop below indexes the pages
        // and the list items by the table's positions.
        ASSERT_EQ(d.Pages().size(), std::size(pages));
        ASSERT_EQ(d.PageList()->count(), int(std::size(pages)));
        for (size_t i = 0; i < std::size(pages); ++i) {
            EXPECT_EQ(d.Pages()[i]->PageId(), pages[i].first);
            EXPECT_EQ(d.PageList()->item(int(i))->text(), GetNoxModule().LoadLangString(pages[i].second));
            EXPECT_FALSE(d.PageList()->item(int(i))->icon().isNull());
        }
        EXPECT_EQ(d.CurrentPageId(), kConfig);
        EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.IsModified()) << "opening is no edit";
    EXPECT_FALSE(d.ApplyButton()->isEnabled());
        EXPECT_FALSE(d.ProgressBar()->isVisible());
        EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(d.windowIcon().isNull());
        // Resizable from its first size, and what the modes say follows the edges.
        EXPECT_EQ(d.minimumSize(), d.size());
        // The three rectangles are taken before the resize, as each check below compares the new
        // place with the old one.
        const QRect ok = d.GetDlgItem(CNoxPropertyDialog::kIdOkButton)->geometry();
        const QRect frame = d.PageFrame()->geometry();
        const QRect list = d.PageList()->geometry();
        d.resize(d.width() + 60, d.height() + 40);
        QCoreApplication::processEvents();
        // The button moves with the bottom right corner and keeps its size. The page frame takes
        // up both growths, while the page list grows in height only.
        EXPECT_EQ(d.GetDlgItem(CNoxPropertyDialog::kIdOkButton)->geometry(), ok.translated(60, 40));
        EXPECT_EQ(d.PageFrame()->geometry().size(), frame.size() + QSize(60, 40));
        EXPECT_EQ(d.PageList()->geometry().width(), list.width());
        EXPECT_EQ(d.PageList()->geometry().height(), list.height() + 40);
        d.resize(d.minimumSize());
        grabAs(QStringLiteral("server-dialog-%1").arg(language));
        d.ShowPage(kUsers);
        grabAs(QStringLiteral("server-dialog-users-%1").arg(language));
        // Destroying the dialog here makes the next pass build a new one in the other language.
        // The reference d must not be used after this.
        dialog.reset();
    }
}

TEST_F(ServerPropertyDialogTest, FunctionKeysOneToTwelveGoToTheFrameAndNeverReachThePage) {
    open();
    QWidget* edit = control(kConfig, CMainConfigPropertyPage::kIdDeviceName);
    KeyRecorder recorder;
    // The filter sits on the edit itself, so it sees just the keys that get through to that
    // control.
    edit->installEventFilter(&recorder);
    std::vector<int> expected;
    for (int n = 0; n < 12; ++n) {
        QTest::keyClick(edit, Qt::Key(Qt::Key_F1 + n));
        // The frame is given numbers that start at 112 for F1, not Qt's key codes, so F12 arrives
        // as 123.
        expected.push_back(112 + n);
    }
    // The same must hold when the focus is outside a page: F5 on the page list gives 112 + 4 = 116
    // and makes the thirteenth entry.
    QTest::keyClick(dialog->PageList(), Qt::Key_F5);
    expected.push_back(116);
    // keyClick delivers the key before it returns, so no wait is needed to see that the edit got
    // nothing. The frame's numbers may arrive later and are waited for.
    EXPECT_TRUE(recorder.keys.empty());
    ASSERT_TRUE(waitUntil([&] { return functionKeys.size() == expected.size(); }));
    EXPECT_EQ(functionKeys, expected);

    // F13 lies just past the range the dialog takes. That it and a letter are recorded also proves
    // that the recorder works, without which the empty list above would mean nothing.
    QTest::keyClick(edit, Qt::Key_F13);
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(recorder.keys, (std::vector<int>{Qt::Key_F13, Qt::Key_A}));
    QCoreApplication::processEvents();
    EXPECT_EQ(functionKeys.size(), expected.size());
}

TEST_F(ServerPropertyDialogTest, ALoadLocksOkAndThePageListButNeverCancelOrApply) {
    open();
    // An edit on another page turns Apply on before the load starts. Without it the check that the
    // load leaves Apply enabled could not tell a lock from a button that was off anyway.
    dialog->Page(kUsers)->SetModified(true);
    ASSERT_TRUE(waitUntil([&] { return enabled(CNoxPropertyDialog::kIdApplyButton); }));
    // The gateway is stalled before the click, so the load cannot end while the locked state is
    // being checked.
    rig->emulator().setStalled(true);
    click(kConfig, CMainConfigPropertyPage::kIdDownload);
    ASSERT_TRUE(waitUntil([&] { return !enabled(CNoxPropertyDialog::kIdOkButton); }));
    EXPECT_FALSE(dialog->PageList()->isEnabled());
    EXPECT_TRUE(dialog->ProgressBar()->isVisible());
    EXPECT_TRUE(enabled(CNoxPropertyDialog::kIdCancelButton));
    EXPECT_TRUE(enabled(CNoxPropertyDialog::kIdApplyButton));
    grabAs(QStringLiteral("server-dialog-loading"));
    rig->emulator().setStalled(false);
    ASSERT_TRUE(settled(kConfig));
    // The page settles first and the dialog hears of it by a message afterwards, so OK needs a
    // wait of its own.
    ASSERT_TRUE(waitUntil([&] { return enabled(CNoxPropertyDialog::kIdOkButton); }));
    EXPECT_TRUE(dialog->PageList()->isEnabled());
    EXPECT_FALSE(dialog->ProgressBar()->isVisible());
}

TEST_F(ServerPropertyDialogTest, ALaterMessageOverridesAnEarlierOneWithoutCounting) {
    struct Case {
        const char* name;
        std::vector<int> messages;
        bool locked;
        bool progress;
    };
    // Each message sets the state outright. In "two begins, one end" a counter would go 1, 2, 1
    // and stay locked, whereas here the single end unlocks. The last case shows that lock and bar
    // are separate: the save sets both, and the stopped pass-through clears the lock alone.
    const Case cases[] = {
        {"load", {WM_PAGE_LOAD_BEGIN}, true, true},
        {"load and end", {WM_PAGE_LOAD_BEGIN, WM_PAGE_LOAD_END}, false, false},
        {"two begins, one end", {WM_PAGE_LOAD_BEGIN, WM_PAGE_SAVE_BEGIN, WM_PAGE_LOAD_END}, false, false},
        {"save", {WM_PAGE_SAVE_BEGIN}, true, true},
        {"pass-through started", {WM_PASSTHROUGH_STARTED}, true, false},
        {"pass-through stopped leaves the bar", {WM_PAGE_SAVE_BEGIN, WM_PASSTHROUGH_STOPPED}, false, true},
    };
    open();
    auto* page = qobject_cast<CAdminPropertyPage*>(dialog->Page(kUsers));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A load end clears both lock and bar, so that what one case leaves behind does not reach
        // the next. The case "load", for example, ends locked with the bar shown.
        emit page->dialogMessage(WM_PAGE_LOAD_END, 1);
        // The signals are emitted by hand instead of by real work, which gives orders and pairs
        // that a real load would not produce on demand.
        for (const int message : c.messages) emit page->dialogMessage(message, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(enabled(CNoxPropertyDialog::kIdOkButton), !c.locked);
        EXPECT_EQ(dialog->PageList()->isEnabled(), !c.locked);
        EXPECT_TRUE(enabled(CNoxPropertyDialog::kIdCancelButton));
        EXPECT_EQ(dialog->ProgressBar()->isVisible(), c.progress);
    }
}

TEST_F(ServerPropertyDialogTest, OkHidesAndTheHiddenDialogStillTestsTheLinkEveryPeriod) {
    open();
    QTest::mouseClick(dialog->GetDlgItem(CNoxPropertyDialog::kIdOkButton), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsClosed());
    EXPECT_TRUE(rig->connection().isConnected());
    // Cleared after the dialog is hidden, so that what is counted from here on was received while
    // it was out of sight.
    rig->emulator().clearReceived();
    QElapsedTimer clock;
    clock.start();
    // Each test of an administrator's link asks for the serial settings of the
    // keep-alive port.
    auto tests = [&] {
        const std::vector<nox::Packet> records = rig->emulator().received();
        return std::count_if(records.begin(), records.end(), [](const nox::Packet& p) {
            return p.header.type == nox::RecordType::SerialGetParamsReq;
        });
    };
    // Four tests have three gaps between them, but the time check below asks for just two periods
    // less 30 ms. Having at least four records also keeps the all_of check from passing on an
    // empty list.
    ASSERT_TRUE(waitUntil([&] { return tests() >= 4; })) << testing::PrintToString(rig->received());
    const std::vector<nox::Packet> records = rig->emulator().received();
    EXPECT_TRUE(std::all_of(records.begin(), records.end(), [](const nox::Packet& p) {
        return p.header.type == nox::RecordType::SerialGetParamsReq;
    })) << testing::PrintToString(nox::test::keysOf(records));
    // One period apart: the first may have been under way when the count began.
    EXPECT_GE(clock.elapsed(), 2 * AdminTimings::watchPeriodMs.load() - 30);
    EXPECT_TRUE(rig->connection().isConnected());
}

TEST_F(ServerPropertyDialogTest, ClosingLogsOffAndStoresThisDialogsPosition) {
    // These values differ from where the dialog is moved, so finding the corner stored later
    // proves that closing wrote it.
    rig->connection().setWindowPosX(5);
    rig->connection().setWindowPosY(6);
    open();
    dialog->move(120, 80);
    QCoreApplication::processEvents();
    // The corner is that of the frame, window decoration included, and is read before the close.
    // It is compared instead of 120 and 80 because the window system may place the window
    // elsewhere.
    const QPoint corner = dialog->frameGeometry().topLeft();
    dialog->close();
    EXPECT_TRUE(dialog->IsClosed());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsWatching());
    EXPECT_EQ(rig->connection().getWindowPosX(), corner.x());
    EXPECT_EQ(rig->connection().getWindowPosY(), corner.y());
    EXPECT_TRUE(waitForDisconnect());
}

TEST_F(ServerPropertyDialogTest, ClosingBehindACommandAStalledGatewayHoldsNeitherWaitsNorForgetsTheLogOff) {
    open();
    rig->emulator().setStalled(true);
    click(kConfig, CMainConfigPropertyPage::kIdDownload);
    // The worker must be busy before the close, so that the log-off has to queue behind a command
    // that is not being answered.
    ASSERT_TRUE(waitUntil([&] { return !rig->connection().isWorkerIdle(); }));

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(20);
    // A tick can run only when the event loop does. If close() blocked for 500 ms, the next
    // restart() would return about 500 and longestGap would keep it.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    // The clock starts before the ticker, since restart() needs a timer that is already running.
    sinceTick.start();
    ticker.start();
    dialog->close();
    EXPECT_TRUE(dialog->IsClosed());
    // The gateway stays stalled during these 300 ms while the event loop runs, so a wait begun
    // after close() returned would show up as a gap too.
    QTest::qWait(300);
    rig->emulator().setStalled(false);
    EXPECT_TRUE(waitForDisconnect());
    ticker.stop();
    EXPECT_LT(longestGap, orca::test::kUiGapBoundMs);
    // The page's late result reaches nothing: no message for a closed dialog.
    QTest::qWait(50);
    EXPECT_TRUE(prompt.shown.empty()) << prompt.texts().join(" | ").toStdString();
}

// Qt's global thread pool starts and keeps threads of its own (each with an eventfd)
// whenever it likes: those are not the console's.
constexpr const char* kQtPoolThread = "Thread (pooled)";

// Linux lists one directory per thread and cuts names to 15 characters, which the pool thread's
// name just fits. Equal names stay in the list, because the caller compares counts.
std::vector<std::string> ownThreads() {
    std::vector<std::string> names;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        // A thread may end between the listing and this open, and is then skipped.
        if (!comm.open(QIODevice::ReadOnly)) continue;
        const std::string name = comm.readAll().trimmed().toStdString();
        if (name != kQtPoolThread) names.push_back(name);
    }
    return names;
}

std::vector<std::string> ownDescriptors() {
    std::vector<std::string> targets;
    QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const std::string target = QFile::symLinkTarget(fds.filePath(fd)).toStdString();
        // symLinkTarget returns an absolute path, with the directory put before a relative target,
        // so the text is searched for instead of compared whole.
        if (target.find("anon_inode:[eventfd]") == std::string::npos) targets.push_back(target);
    }
    return targets;
}

TEST_F(ServerPropertyDialogTest, DestroyingTheDialogLogsOffAndLeavesNoThreadOrDescriptor) {
    // The first window of the process starts what Qt keeps for all of them.
    open();
    dialog.reset();
    ASSERT_TRUE(waitForDisconnect());
    rig->destroyConnection();
    // The emulator's side of the first session ends on its own poll.
    ASSERT_TRUE(waitUntil([&] { return rig->emulator().liveSessions().empty(); }));
    QTest::qWait(100);
    // The baseline is taken after one complete round of open, log-off and teardown, so whatever
    // the process sets up once and keeps is already in it.
    const std::vector<std::string> threads = ownThreads();
    const std::vector<std::string> descriptors = ownDescriptors();
    rig->makeConnection(nox::test::AdminLogin, nox::test::AdminPassword);
    rig->login(nox::test::AdminLogin, nox::test::AdminPassword);
    open();
    // The second round also runs a load, so the resources a command uses are part of what has to
    // be given back.
    click(kConfig, CMainConfigPropertyPage::kIdDownload);
    ASSERT_TRUE(settled(kConfig));
    dialog.reset();
    EXPECT_TRUE(waitForDisconnect());
    rig->destroyConnection();
    ASSERT_TRUE(waitUntil([&] { return rig->emulator().liveSessions().empty(); }));
    // Threads may take a moment to end, hence the wait. Fewer than before is accepted, as
    // something in the baseline may have gone since.
    EXPECT_TRUE(waitUntil([&] { return ownThreads().size() <= threads.size(); }))
        << testing::PrintToString(ownThreads()) << " before: " << testing::PrintToString(threads);
    EXPECT_TRUE(waitUntil([&] { return ownDescriptors().size() <= descriptors.size(); }))
        << testing::PrintToString(ownDescriptors()) << " before: " << testing::PrintToString(descriptors);
}

}  // namespace
}  // namespace orca::admin::test
