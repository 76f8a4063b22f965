// The administration dialog as the document opens and closes it: an administrator's
// login opens it over the main frame, its function keys reach the document, and closing
// it logs the administrator off without stopping the UI thread.
#include "document/DocumentFixture.h"
#include "UiGapBound.h"

#include "admin/ServerPropertyDialog.h"
#include "document/DocumentCommandIds.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using orca::test::DocumentFixture;
using orca::test::waitUntil;
using orca::admin::CServerPropertyDialog;

constexpr int kVirtualKeyF2 = 113;

CServerPropertyDialog* dialogOf(DocumentFixture& f, const CServerConnection& connection) {
    return qobject_cast<CServerPropertyDialog*>(f.doc->ServerPropertyDialog(connection));
}

TEST(AdminDocument, AnAdministratorsLoginOpensTheDialogWhoseFunctionKeysReachTheDocument) {
    DocumentFixture f(DocumentFixture::Options{.librarySetUp = false});
    f.start();
    const auto first = f.doc->AddServer(f.server("North", nox::test::AdminLogin, nox::test::AdminPassword), false);
    CServerSettings second = f.server("South", nox::test::AdminLogin, nox::test::AdminPassword);
    second.PTTKey = kVirtualKeyF2;
    const auto other = f.doc->AddServer(second, false);
    f.run(f.doc->FindServerItem(*first), kCmdConnect);
    ASSERT_TRUE(f.waitConnected(*first));
    ASSERT_TRUE(waitUntil([&] { return dialogOf(f, *first) != nullptr; }));
    CServerPropertyDialog& dialog = *dialogOf(f, *first);
    EXPECT_EQ(dialog.TemplateId(), CServerPropertyDialog::kTemplateId);
    EXPECT_EQ(dialog.parentWidget(), &f.frame);
    EXPECT_TRUE(waitUntil([&] { return dialog.isVisible(); }));
    EXPECT_TRUE(dialog.IsWatching());

    // F2 in the dialog connects the server whose key it is, as it would from the frame.
    QTest::keyClick(dialog.PageList(), Qt::Key_F2);
    EXPECT_TRUE(f.waitConnected(*other));
    EXPECT_TRUE(waitUntil([&] { return dialogOf(f, *other) != nullptr; }));
}

TEST(AdminDocument, ClosingTheDialogLogsOffOnTheTeardownThreadAndTheDocumentLetsItGo) {
    DocumentFixture f(DocumentFixture::Options{.librarySetUp = false});
    f.start();
    const auto admin = f.doc->AddServer(f.server("North", nox::test::AdminLogin, nox::test::AdminPassword), false);
    f.run(f.doc->FindServerItem(*admin), kCmdConnect);
    ASSERT_TRUE(f.waitConnected(*admin));
    ASSERT_TRUE(waitUntil([&] { return dialogOf(f, *admin) != nullptr; }));
    CServerPropertyDialog* dialog = dialogOf(f, *admin);
    dialog->move(300, 200);
    QCoreApplication::processEvents();
    const QPoint corner = dialog->frameGeometry().topLeft();

    // A request the silent gateway holds keeps the link's state lock while closing runs.
    f.rig.emulator().setStalled(true);
    admin->getMainConfig();
    ASSERT_TRUE(waitUntil([&] { return admin->isBusy() || !admin->isWorkerIdle(); }));
    orca::test::UiGapMeter gaps;
    dialog->close();
    EXPECT_TRUE(dialog->IsClosed());
    QTest::qWait(300);
    EXPECT_LT(gaps.maxGapMs(), orca::test::kUiGapBoundMs);
    f.rig.emulator().setStalled(false);
    EXPECT_TRUE(waitUntil([&] { return !admin->isConnected(); }));
    EXPECT_TRUE(waitUntil([&] { return f.doc->ServerPropertyDialog(*admin) == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return f.rig.emulator().liveSessions().empty(); }));
    EXPECT_LT(gaps.maxGapMs(), orca::test::kUiGapBoundMs);
    EXPECT_EQ(admin->getWindowPosX(), corner.x());
    EXPECT_EQ(admin->getWindowPosY(), corner.y());
}

}  // namespace
