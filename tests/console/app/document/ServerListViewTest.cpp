// The server list view: its items, state images, context menu, activation and keys.
#include "DocumentFixture.h"

#include "HTMLListCtrl.h"
#include "NoxMenu.h"
#include "document/DocumentCommandIds.h"
#include "document/ServerListImages.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::chrono_literals;
using orca::test::DocumentFixture;
using orca::test::waitUntil;

// Maps each command in the first submenu to whether it is enabled. Actions with id 0 are skipped.
// Comparing whole maps also catches a command that was added or lost, not just a wrong state.
// Without a menu the map stays empty, after the failure has been recorded.
std::map<int, bool> itemStates(COrcaParentView& view) {
    std::map<int, bool> states;
    const auto menu = view.BuildContextMenu();
    EXPECT_NE(menu, nullptr);
    if (!menu) return states;
    for (QAction* action : menu->GetSubMenu(0)->GetMenu()->actions()) {
        if (const int id = CNoxMenu::CommandId(action)) states[id] = action->isEnabled();
    }
    return states;
}

TEST(ServerListView, DeletingAnItemLowersTheDataAboveIt) {
    DocumentFixture f;
    f.start();
    // The data equals the insertion order and the text repeats it, so "item 3" can still be
    // recognised after its data has changed.
    for (int data = 0; data < 4; ++data) f.view->InsertServerItem(QStringLiteral("item %1").arg(data), 0, data, false);
    f.view->SetSelectedItem(3);
    f.view->MoveSelectedItemUp();  // items: 0, 1, 3, 2
    f.view->DeleteServerItem(1);   // data 1 goes: 3 -> 2, 2 -> 1
    ASSERT_EQ(f.view->GetItemCount(), 3);
    EXPECT_EQ(f.view->GetItemData(0), 0);
    // After the move the data reads 0, 1, 3, 2. Removing 1 leaves 0, 3, 2, and each value above 1
    // drops by one, giving 0, 2, 1. The text below shows that this is the moved item, renumbered.
    EXPECT_EQ(f.view->GetItemData(1), 2);
    EXPECT_EQ(f.view->GetItemData(2), 1);
    EXPECT_EQ(f.view->GetItemText(1), "item 3");
    f.view->SetItemImage(7, kImageBusy);  // an item that is not there is ignored
    f.view->DeleteServerItem(-1);
    EXPECT_EQ(f.view->GetItemCount(), 3);
}

// Uses two servers, one plain and one with a recordings folder and a broadcast server, and
// compares the full menu for no selection, each server while down, and the plain one while up.
TEST(ServerListView, TheContextMenuFollowsTheSelectionAndTheLink) {
    DocumentFixture f;
    f.start();
    const auto plain = f.addUser("Plain");
    CServerSettings withFolder = f.server("Folder", nox::test::UserLogin, nox::test::UserPassword);
    withFolder.RecordingsFolder = f.homeFolder();
    const auto folder = f.doc->AddServer(withFolder, false);
    nox::BroadcastServerData broadcast;
    broadcast.name = "Harbour";
    broadcast.address = CIPv4Address(127, 0, 0, 1).toInAddr();
    broadcast.port = 1;
    // Added to the link after the server is in the list. This still counts, because itemStates
    // builds a new menu on each call.
    folder->addBroadcastServer(broadcast);

    f.view->SetSelectedItem(-1);
    // The base for the other expectations: without a selection, adding a server is the one command
    // enabled.
    const std::map<int, bool> none{{kCmdConnect, false},      {kCmdRecord, false},   {kCmdRelay, false},
                                   {kCmdDisconnect, false},   {kCmdAddServer, true}, {kCmdEditServer, false},
                                   {kCmdDeleteServer, false}, {kCmdOpenRecordingsFolder, false}};
    EXPECT_EQ(itemStates(*f.view), none);

    f.view->SetSelectedItem(0);
    std::map<int, bool> down = none;
    down[kCmdConnect] = down[kCmdRecord] = down[kCmdDeleteServer] = down[kCmdEditServer] = true;
    EXPECT_EQ(itemStates(*f.view), down);

    f.view->SetSelectedItem(1);
    std::map<int, bool> withBroadcast = down;
    // Relay comes with the broadcast server and the folder command with RecordingsFolder; the
    // first server has neither.
    withBroadcast[kCmdRelay] = withBroadcast[kCmdOpenRecordingsFolder] = true;
    EXPECT_EQ(itemStates(*f.view), withBroadcast);

    f.run(0, kCmdConnect);
    // Connecting finishes later, so the menu is read once the image says the server is up. Item 0
    // is then selected again, since the test left item 1 selected.
    ASSERT_TRUE(f.waitForImage(*plain, kImageConnected));
    f.view->SetSelectedItem(0);
    // Starts from none, not from down, so that connect and record are expected to be disabled
    // again.
    std::map<int, bool> up = none;
    up[kCmdDisconnect] = up[kCmdDeleteServer] = up[kCmdEditServer] = true;
    EXPECT_EQ(itemStates(*f.view), up);

    // As the operator sees it.
    const auto menu = f.view->BuildContextMenu();
    QMenu* popup = menu->GetSubMenu(0)->GetMenu();
    // popup() returns without waiting for a choice, unlike exec(), hence the wait for visibility
    // before the grab.
    popup->popup(QPoint(0, 0));
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }, 3s));
    orca::test::keepGrab(orca::test::grab(*popup), QStringLiteral("server-list-menu"));
    EXPECT_EQ(popup->actions().at(0)->text(), "Connect");
    popup->close();
}

TEST(ServerListView, ADoubleClickOnAServerThatIsDownConnectsItInItsStoredMode) {
    DocumentFixture f;
    f.start();
    // Relay is stored, but without broadcast servers the server is connected plainly.
    CServerSettings settings = f.server("North", nox::test::UserLogin, nox::test::UserPassword);
    settings.Retransmit = 1;
    const auto connection = f.doc->AddServer(settings, false);
    // Mode 1 falls back to a plain connect as the link has no broadcast servers, while mode 2
    // below needs none and records. Mode 1 is then put back for the activation.
    EXPECT_EQ(COrcaDoc::StartCommandFor(*connection), kCmdConnect);
    connection->setRetransmit(2);
    EXPECT_EQ(COrcaDoc::StartCommandFor(*connection), kCmdRecord);
    connection->setRetransmit(1);
    f.view->SetSelectedItem(0);
    f.view->ActivateSelected();
    // The busy image is expected as soon as ActivateSelected returns, before any waiting; the
    // connected one arrives later.
    EXPECT_EQ(f.imageOf(*connection), kImageBusy);
    ASSERT_TRUE(f.waitForImage(*connection, kImageConnected));
    // The mode in use is 0 although 1 is stored.
    EXPECT_EQ(connection->getConnectMode(), 0);
    // On a server that is up it opens its window: there is none, and nothing else happens.
    f.view->ActivateSelected();
    EXPECT_TRUE(connection->isConnected());
    // Without a selection nothing happens.
    f.view->SetSelectedItem(-1);
    f.view->ActivateSelected();
}

TEST(ServerListView, FunctionKeysInTheListGoToTheDocument) {
    DocumentFixture f;
    f.start();
    // The empty password makes the key's effect countable: starting this server has to ask for
    // one, so no connection is needed.
    CServerSettings settings = f.server("North", nox::test::UserLogin, "");
    // F1 plus 4 is F5, the key pressed below.
    settings.PTTKey = kVirtualKeyF1 + 4;
    f.doc->AddServer(settings, false);
    f.view->List().setFocus();
    QTest::keyClick(&f.view->List(), Qt::Key_F5);
    EXPECT_EQ(f.prompt.passwordQuestions, 1);
    QTest::keyClick(&f.view->List(), Qt::Key_F6);  // no server has it
    EXPECT_EQ(f.prompt.passwordQuestions, 1);
}

TEST(ServerListView, ShowsEachStateImage) {
    DocumentFixture f;
    f.start();
    EXPECT_TRUE(f.view->IsComplete());
    const char* names[] = {"Idle", "Panel", "Relay", "Record and relay", "Record", "Connecting"};
    for (int image = 0; image < 6; ++image) {
        CServerSettings settings = f.server(names[image], "dispatcher", "");
        settings.IP = CIPv4Address(10, 0, 0, static_cast<std::uint8_t>(image + 1));
        settings.PortSslFlag = image == 3;
        f.doc->AddServer(settings, false);
        // The loop index serves as both row and image, which relies on AddServer appending its
        // items in order. Setting the image directly spares the test six real link states.
        f.view->SetItemImage(image, image);
    }
    f.frame.resize(250, 520);
    f.view->resize(250, 520);
    // Lets the new size and layout take effect before the grab, so that the item rectangles match
    // the picture.
    QCoreApplication::processEvents();
    const QImage shot = orca::test::grab(*f.view);
    orca::test::keepGrab(shot, QStringLiteral("server-list"));
    // Each item's image sits at its left edge: no two look alike.
    std::vector<QImage> strips;
    for (int item = 0; item < 6; ++item) {
        const QRect rect = f.view->List().GetItemRect(item);
        ASSERT_FALSE(rect.isEmpty()) << item;
        // Item rectangles are in viewport coordinates but the picture is of the whole view, so the
        // corner is mapped before the strip is cut.
        const QPoint corner = f.view->List().viewport()->mapTo(f.view, rect.topLeft());
        strips.push_back(shot.copy(QRect(corner, QSize(40, rect.height()))));
    }
    // Compares each pair once: 15 comparisons for six strips.
    for (std::size_t a = 0; a < strips.size(); ++a)
        for (std::size_t b = a + 1; b < strips.size(); ++b) EXPECT_NE(strips[a], strips[b]) << a << " " << b;
}

}  // namespace
