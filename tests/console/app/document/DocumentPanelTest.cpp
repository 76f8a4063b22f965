// The radio panels the document opens for plain links, and what it does with them.
#include "DocumentFixture.h"

#include "document/DocumentCommandIds.h"
#include "document/ServerListImages.h"
#include "panel/DefaultRadioPanelDialog.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using orca::test::DocumentFixture;
using orca::test::runEventsFor;
using orca::test::waitUntil;

// The result of the wait is dropped. After a timeout the second lookup returns null, so each
// caller checks the pointer before it touches the panel.
CDefaultRadioPanelDialog* waitForPanel(DocumentFixture& f, const CServerConnection& connection) {
    waitUntil([&] { return f.doc->RadioPanel(connection) != nullptr; });
    return f.doc->RadioPanel(connection);
}

TEST(DocumentPanel, APlainLinkGetsItsPanelWhichGoesWithTheLink) {
    DocumentFixture f;
    f.start();
    const auto connection = f.connectedUser();
    CDefaultRadioPanelDialog* panel = waitForPanel(f, *connection);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("North gateway: %1").arg(nox::test::UserLogin));
    orca::test::keepGrab(orca::test::grab(*panel), QStringLiteral("document-panel"));

    // From here on the test asks the document for the panel instead of using `panel`, since that
    // pointer may no longer be valid once the link has gone.
    f.run(0, kCmdDisconnect);
    ASSERT_TRUE(f.waitForImage(*connection, kImageDisconnected));
    EXPECT_TRUE(waitUntil([&] { return f.doc->RadioPanel(*connection) == nullptr; }));
}

TEST(DocumentPanel, ARecordLinkHasNoPanel) {
    DocumentFixture f;
    f.start();
    const auto connection = f.addUser();
    // The record command asks for a file, so the answer has to be queued before the command runs.
    // With an empty queue the question counts as cancelled and no link would come up.
    f.prompt.saveFiles.push_back(f.homeFolder() + QStringLiteral("/rec.wav"));
    f.run(0, kCmdRecord);
    ASSERT_TRUE(f.waitForImage(*connection, kImageRecording));
    // An absent panel can't be waited for. The event loop gets 100 ms in which a wrongly opened
    // panel could appear before the lookup has to return null.
    runEventsFor(100ms);
    EXPECT_EQ(f.doc->RadioPanel(*connection), nullptr);
}

TEST(DocumentPanel, DeletingAConnectedServerClosesItsPanelAtOnce) {
    DocumentFixture f;
    f.start();
    const auto kept = f.connectedUser("Kept");
    std::shared_ptr<CServerConnection> deleted = f.connectedUser("Deleted");
    ASSERT_NE(waitForPanel(f, *kept), nullptr);
    ASSERT_NE(waitForPanel(f, *deleted), nullptr);
    // No wait follows the command: the panel must be gone as soon as it returns. `deleted` still
    // holds the connection, so it can be used for the lookup.
    f.run(1, kCmdDeleteServer);
    EXPECT_EQ(f.doc->RadioPanel(*deleted), nullptr);
    EXPECT_NE(f.doc->RadioPanel(*kept), nullptr);
    // Drops the test's own reference, which would otherwise keep the connection alive during the
    // teardown awaited next.
    deleted.reset();
    EXPECT_TRUE(waitUntil([&] { return f.rig.emulator().liveSessions().size() == 1 && f.doc->IsTeardownIdle(); }));
    EXPECT_TRUE(kept->isConnected());
    EXPECT_EQ(f.doc->GetServerAt(0), kept);
}

TEST(DocumentPanel, HidingAndRestoringTakeThePanelsAlong) {
    DocumentFixture f;
    f.start();
    const auto connection = f.connectedUser();
    CDefaultRadioPanelDialog* panel = waitForPanel(f, *connection);
    ASSERT_NE(panel, nullptr);
    // The argument says what to do with the windows: 0 hides the panel and 9 shows it again.
    f.doc->ShowAllWindows(0);
    EXPECT_FALSE(panel->isVisible());
    f.doc->ShowAllWindows(9);
    EXPECT_TRUE(panel->isVisible());
}

TEST(DocumentPanel, AFunctionKeyInAPanelReachesTheDocument) {
    DocumentFixture f;
    f.start();
    const auto connection = f.connectedUser();
    // The empty password makes this server's connect ask for one, and that question is how the
    // test sees that the key has arrived.
    CServerSettings keyed = f.server("Keyed", nox::test::UserLogin, "");
    keyed.PTTKey = kVirtualKeyF1 + 4;  // F5
    f.doc->AddServer(keyed, false);
    CDefaultRadioPanelDialog* panel = waitForPanel(f, *connection);
    ASSERT_NE(panel, nullptr);
    // The key goes to the panel of the first server, while F5 belongs to "Keyed". The panel
    // therefore has to pass it on to the document.
    QTest::keyClick(panel, Qt::Key_F5);
    EXPECT_TRUE(waitUntil([&] { return f.prompt.passwordQuestions == 1; }, 3s));
}

TEST(DocumentPanel, TheKeyOrADoubleClickOfAConnectedServerBringsItsPanelBack) {
    DocumentFixture f;
    f.start();
    CServerSettings keyed = f.server("Keyed", nox::test::UserLogin, nox::test::UserPassword);
    keyed.PTTKey = kVirtualKeyF1 + 5;  // F6
    const auto connection = f.doc->AddServer(keyed, false);
    f.doc->OnFunctionKey(kVirtualKeyF1 + 5);  // down: connects with the stored password
    CDefaultRadioPanelDialog* panel = waitForPanel(f, *connection);
    ASSERT_NE(panel, nullptr);
    panel->hide();
    // The same key on a server that is already connected shows the hidden panel again.
    f.doc->OnFunctionKey(kVirtualKeyF1 + 5);
    EXPECT_TRUE(panel->isVisible());
    panel->hide();
    // ActivateSelected works on the selected item, so the selection has to be made first.
    f.view->SetSelectedItem(0);
    f.view->ActivateSelected();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(f.prompt.passwordQuestions, 0);
}

}  // namespace
