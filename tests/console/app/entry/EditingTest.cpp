// Editing a server: the four pages filled from the connection and its link, the
// broadcasting servers and muted users edited through their dialogs, menus, keys and
// double clicks, and what OK and Cancel leave in the link.
#include "EntryTestSupport.h"

#include "entry/ServerEntryChecks.h"

#include "InfinityText.h"
#include "TextFit.h"
#include "entry/PathEllipsisLabel.h"
#include "entry/ServerSettingsBroadcastServersDialog.h"
#include "entry/ServerSettingsMuteUsersDialog.h"
#include "entry/ServerSettingsUIDialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace orca::test {
namespace {

using Tabs = CServerSettingsTabCtrl;
using namespace orca::entry;
using Broadcast = CServerSettingsBroadcastServersDialog;
using Muted = CServerSettingsMuteUsersDialog;
using Entry = CServerSettingsEditBroadcastServerDialog::Entry;

constexpr int kOk = 1;
constexpr int kCancel = 2;
// An id has a meaning only within its own dialog or page. 1065 is the login edit here, the
// inactivity edit on the broadcast page and the first label edit on the appearance page.
constexpr int kMutedNameEdit = 1065;
constexpr int kInactivityEdit = 1065;
constexpr int kFolderLabel = 1166;
// The three radio ids run in mode order, so an id minus kNormalRadio gives the mode: 1165 - 1163 =
// 2 for recording. ThePageStartsFromTheStoredStartUpMode depends on this.
constexpr int kNormalRadio = 1163;
constexpr int kRelayRadio = 1164;
constexpr int kRecordRadio = 1165;

// Prepares one server with labels, relay mode, a recordings folder, two broadcast servers and two
// muted users. SetUp does not open the dialog: each test does so itself with edit() or open(), and
// may change the settings first.
class EditingTest : public EntryDialogTest {
protected:
    void SetUp() override {
        // The base comes first, as the settings and the connection used below belong to it.
        EntryDialogTest::SetUp();
        settings.Name = QStringLiteral("North");
        settings.PanelButtons = {{"P1", "Channel 1"}, {"P2", "Channel 2"}, {"P3", "Scan"}, {"P4", "Lights"}};
        settings.Retransmit = 1;
        settings.RecordingsFolder = QStringLiteral("/srv/recordings");
        settings.RecordingsInactivityPeriod = 45;
        nox::VoIPManager& manager = connection().getManager();
        // Added in reverse name order, so a sorted list on the page cannot be an accident of
        // insertion.
        manager.addBroadcastServer(broadcastServer("Zielona Góra", "10.0.0.3", 5556, true, "łukasz", "hasło"));
        manager.addBroadcastServer(broadcastServer("Alpha", "10.0.0.2", 5555, false, "op", "secret"));
        // The link holds code page 1250 bytes, so the Polish login is converted. "bob" is plain
        // ASCII and has the same bytes either way.
        manager.addMutedUser(nox::utf8ToCp1250("żaneta"));
        manager.addMutedUser("bob");
    }

    // Unchecked casts: the page index alone decides the type, so these must follow the order of
    // the tabs.
    Broadcast& broadcast() { return static_cast<Broadcast&>(page(Tabs::BroadcastPage)); }
    Muted& muted() { return static_cast<Muted&>(page(Tabs::MutedPage)); }
    QTreeWidget* servers() { return qobject_cast<QTreeWidget*>(broadcast().ListView()); }
    QListWidget* users() { return qobject_cast<QListWidget*>(muted().ListView()); }
    QStringList serverNames() {
        QStringList names;
        for (int i = 0; i < servers()->topLevelItemCount(); ++i) names << servers()->topLevelItem(i)->text(0);
        return names;
    }
    // The visible columns alone. Password and SSL are not among them and are read through EntryAt
    // or the item's data.
    QStringList row(int index) {
        QStringList texts;
        for (int c = 0; c < servers()->columnCount(); ++c) texts << servers()->topLevelItem(index)->text(c);
        return texts;
    }
    void selectServer(int index) { servers()->setCurrentItem(servers()->topLevelItem(index)); }
    bool radioChecked(int id) { return item<QRadioButton>(Tabs::BroadcastPage, id)->isChecked(); }

    /// Fills the broadcast server dialog and confirms it (or cancels).
    static std::function<void(QWidget*)> answerServer(const Entry& entry, bool ok = true, Entry* shown = nullptr) {
        // Captured by value, because the callable runs after answerServer has returned. The
        // pointer shown is not copied deeply: its target must outlive the dialog.
        return [entry, ok, shown](QWidget* modal) {
            // Read before the fields are overwritten, so the caller gets what the dialog was
            // opened with.
            if (shown) {
                *shown = Entry{control<QLineEdit>(modal, kNameEdit)->text(),
                               control<QLineEdit>(modal, kAddressEdit)->text(),
                               control<QLineEdit>(modal, kPortEdit)->text(),
                               control<QCheckBox>(modal, kSslCheck)->isChecked(),
                               control<QLineEdit>(modal, kLoginEdit)->text(),
                               control<QLineEdit>(modal, kPasswordEdit)->text()};
            }
            control<QLineEdit>(modal, kNameEdit)->setText(entry.name);
            control<QLineEdit>(modal, kAddressEdit)->setText(entry.address);
            control<QLineEdit>(modal, kPortEdit)->setText(entry.port);
            control<QCheckBox>(modal, kSslCheck)->setChecked(entry.ssl);
            control<QLineEdit>(modal, kLoginEdit)->setText(entry.login);
            control<QLineEdit>(modal, kPasswordEdit)->setText(entry.password);
            control<QAbstractButton>(modal, ok ? kOk : kCancel)->click();
        };
    }
    static std::function<void(QWidget*)> answerUser(const QString& login, QString* caption = nullptr) {
        return [login, caption](QWidget* modal) {
            // Taken while the dialog is open. The caption is what tells adding from editing in the
            // muted users test.
            if (caption) *caption = modal->windowTitle();
            control<QLineEdit>(modal, kMutedNameEdit)->setText(login);
            control<QAbstractButton>(modal, kOk)->click();
        };
    }
    /// Picks a command from the list's context menu as the operator does.
    static void pickFromMenu(CServerSettingsListPage& listPage, int command, QStringList* offered = nullptr) {
        bool shown = false;
        // Queued before the menu opens, because ShowContextMenu holds the caller until the popup
        // closes; the timer then fires inside the popup's own event loop. That is also why
        // capturing locals by reference works. The flag shown proves that the callback ran.
        QTimer::singleShot(0, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(popup, nullptr);
            shown = true;
            for (QAction* action : popup->actions()) {
                if (offered) *offered << action->text();
                // Highlighting the action and then pressing Return triggers it through the menu
                // itself, as a user would, instead of calling the command directly.
                if (CCommandTarget::CommandId(action) == command) popup->setActiveAction(action);
            }
            QTest::keyClick(popup, Qt::Key_Return);
        });
        listPage.ShowContextMenu(listPage.ListView()->mapToGlobal(QPoint(5, 5)));
        EXPECT_TRUE(shown);
    }
};

TEST_F(EditingTest, FourTabsFilledFromTheConnectionAndItsLink) {
    edit();
    EXPECT_EQ(holder->TabCtrl()->count(), 4);
    EXPECT_EQ(lineEdit(Tabs::MainPage, kNameEdit)->text(), "North");
    EXPECT_EQ(lineEdit(Tabs::MainPage, kAddressEdit)->text(), "127.0.0.1");
    EXPECT_EQ(lineEdit(Tabs::MainPage, kPortEdit)->text(), QString::number(settings.Port.value()));
    EXPECT_FALSE(item<QCheckBox>(Tabs::MainPage, kSslCheck)->isChecked());
    EXPECT_EQ(lineEdit(Tabs::MainPage, kLoginEdit)->text(), nox::test::UserLogin);
    EXPECT_EQ(lineEdit(Tabs::MainPage, kPasswordEdit)->text(), nox::test::UserPassword);
    EXPECT_TRUE(lineEdit(Tabs::MainPage, kPasswordEdit)->isEnabled());

    // The edits 1065 to 1068 hold the labels of P1 to P4 in order, so i = 2 checks 1067 against
    // "Scan".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lineEdit(Tabs::AppearancePage, 1065 + i)->text(), settings.PanelButtons[size_t(i)].second);

    // Sorted by name; the password in the item, never in a column; the icon by SSL.
    EXPECT_EQ(serverNames(), (QStringList{"Alpha", "Zielona Góra"}));
    EXPECT_EQ(servers()->columnCount(), 4);
    EXPECT_EQ(servers()->headerItem()->text(1), "IP address");
    EXPECT_EQ(row(0), (QStringList{"Alpha", "10.0.0.2", "5555", "op"}));
    EXPECT_EQ(row(1), (QStringList{"Zielona Góra", "10.0.0.3", "5556", "łukasz"}));
    EXPECT_EQ(servers()->topLevelItem(1)->data(0, Broadcast::kPasswordRole).toString(), "hasło");
    EXPECT_EQ(broadcast().EntryAt(1).ssl, true);
    EXPECT_EQ(broadcast().EntryAt(0).ssl, false);
    EXPECT_FALSE(servers()->topLevelItem(0)->icon(0).isNull());
    // Compared as pixels, since QIcon has no equality operator. Row 0 is without SSL and row 1
    // with it, so the pictures must differ.
    EXPECT_NE(servers()->topLevelItem(0)->icon(0).pixmap(16).toImage(),
              servers()->topLevelItem(1)->icon(0).pixmap(16).toImage());

    // Relay is checked because the stored mode is 1 and can stay enabled because the link has
    // broadcast servers.
    EXPECT_TRUE(radioChecked(kRelayRadio));
    EXPECT_TRUE(item<QRadioButton>(Tabs::BroadcastPage, kRelayRadio)->isEnabled());
    auto* folder = qobject_cast<CPathEllipsisLabel*>(broadcast().GetDlgItem(kFolderLabel));
    ASSERT_NE(folder, nullptr);
    // Path() gives the whole folder even when the label shows it shortened.
    EXPECT_EQ(folder->Path(), "/srv/recordings");
    EXPECT_EQ(lineEdit(Tabs::BroadcastPage, kInactivityEdit)->text(), "45");

    // Converted back from the link's bytes to text, and sorted: "żaneta" was added first but comes
    // last.
    EXPECT_EQ(muted().Logins(), (QStringList{"bob", "żaneta"}));
}

TEST_F(EditingTest, EachPageLooksRightInBothLanguages) {
    for (const auto& [language, suffix] : std::vector<std::pair<int, QString>>{{1033, ""}, {1045, "-pl"}}) {
        // The language is set first and the old holder dropped, because edit() has to build a new
        // dialog for the texts to be in the new language.
        CNoxModule::SetUiLanguage(language);
        holder.reset();
        edit();
        const QStringList names{"main", "appearance", "broadcast", "muted"};
        for (int i = 0; i < Tabs::PageCount; ++i) {
            // Each page is brought to the front before it is grabbed and measured, so its controls
            // are laid out and visible.
            holder->SelectTab(i);
            EXPECT_TRUE(page(i).isVisible());
            keepGrab(grab(*holder), QStringLiteral("entry-%1%2").arg(names[i], suffix));
            const QStringList misfits = textsThatDoNotFit(page(i), 2);
            EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
        }
    }
    QStringList captions;
    // The holder left by the loop is the Polish one, so the captions and headings from here on are
    // Polish.
    for (int i = 0; i < holder->TabCtrl()->count(); ++i) captions << holder->TabCtrl()->tabText(i);
    EXPECT_EQ(captions, (QStringList{"Ustawienia serwera", "Wygląd", "Rozgłaszanie", "Wyciszeni"}));
    // Every tab fits the bar.
    EXPECT_LE(holder->TabCtrl()->tabRect(3).right(), holder->TabCtrl()->width());
    EXPECT_EQ(servers()->headerItem()->text(0), "Nazwa serwera");
    EXPECT_EQ(holder->windowTitle(), "Konfiguracja serwera");
    EXPECT_EQ(item<QComboBox>(Tabs::MainPage, 1124)->itemText(3), "duża");
}

TEST_F(EditingTest, EntryDialogsLookRightInBothLanguages) {
    struct Language {
        int id;
        QString suffix;
        QString serverCaption;
        QString userCaption;
    };
    for (const Language& language :
         {Language{1033, "", "Edit the broadcasting server data", "Add muted user"},
          Language{1045, "-pl", "Edycja danych serwera rozgłoszeniowego", "Dodaj wyciszonego użytkownika"}}) {
        CNoxModule::SetUiLanguage(language.id);
        holder.reset();
        edit();
        // Builds the callback for one dialog: it checks the caption and the fit, keeps a picture
        // and cancels, so neither list changes.
        const auto look = [&](const QString& name, const QString& caption) {
            // Copies name and caption, so the callable does not lean on the parameters of look
            // once look has returned.
            return [=](QWidget* modal) {
                EXPECT_EQ(modal->windowTitle(), caption);
                const QStringList misfits = textsThatDoNotFit(*modal, 2);
                EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
                keepGrab(grab(*modal), QStringLiteral("entry-%1%2").arg(name, language.suffix));
                control<QAbstractButton>(modal, kCancel)->click();
            };
        };
        answerModal(look("broadcast-server", language.serverCaption),
                    [&] { broadcast().RunCommand(CServerSettingsListPage::kAddCommand); });
        answerModal(look("muted-user", language.userCaption),
                    [&] { muted().RunCommand(CServerSettingsListPage::kAddCommand); });
    }
}

// One list is carried through the whole test, so each step starts from the rows the previous one
// left. The order of the steps matters.
TEST_F(EditingTest, AddEditAndDeleteByMenuKeysAndDoubleClick) {
    edit();
    holder->SelectTab(Tabs::BroadcastPage);

    // With nothing selected the menu offers Add alone.
    servers()->clearSelection();
    EXPECT_EQ(broadcast().ContextMenuId(), CServerSettingsListPage::kEmptyMenu);
    QStringList offered;
    // Two nested waits: the action picks Add from the popup, which opens the dialog that
    // answerServer then fills and confirms. "Beta" lands between the two existing names.
    answerModal(answerServer({"Beta", "10.0.0.4", "5556", true, "b", "pb"}),
                [&] { pickFromMenu(broadcast(), CServerSettingsListPage::kAddCommand, &offered); });
    EXPECT_EQ(offered, (QStringList{"&Add"}));
    EXPECT_EQ(serverNames(), (QStringList{"Alpha", "Beta", "Zielona Góra"}));

    // Insert on the list adds; a dialog cancelled adds nothing.
    answerModal(answerServer({"Gamma", "10.0.0.5", "6000", false, "g", "pg"}),
                [&] { QTest::keyClick(servers(), Qt::Key_Insert); });
    // The fields are filled with valid values before the cancel, so it is the cancel and not a
    // failed check that keeps "Never" out.
    answerModal(answerServer({"Never", "10.0.0.9", "6000", false, "n", "pn"}, false),
                [&] { QTest::keyClick(servers(), Qt::Key_Insert); });
    EXPECT_EQ(serverNames(), (QStringList{"Alpha", "Beta", "Gamma", "Zielona Góra"}));

    // The menu's Edit opens the dialog filled from the item, password included.
    selectServer(0);
    EXPECT_EQ(broadcast().ContextMenuId(), CServerSettingsListPage::kItemMenu);
    Entry shown;
    offered.clear();
    // The callback first saves the old values into shown, then writes new ones. "Alpha 2" still
    // sorts before "Beta", so the edited entry stays in row 0 for the checks that follow.
    answerModal(answerServer({"Alpha 2", "10.0.0.2", "5555", true, "op2", "new"}, true, &shown),
                [&] { pickFromMenu(broadcast(), CServerSettingsListPage::kEditCommand, &offered); });
    EXPECT_EQ(offered, (QStringList{"&Add", "&Edit", "&Delete"}));
    EXPECT_EQ(shown.name, "Alpha");
    EXPECT_EQ(shown.password, "secret");
    EXPECT_FALSE(shown.ssl);
    EXPECT_EQ(row(0), (QStringList{"Alpha 2", "10.0.0.2", "5555", "op2"}));
    // SSL and password have no column, so they are read from the entry.
    EXPECT_TRUE(broadcast().EntryAt(0).ssl);
    EXPECT_EQ(broadcast().EntryAt(0).password, "new");

    // A double click edits the item under the mouse.
    QTreeWidgetItem* gamma = servers()->topLevelItem(2);
    // visualItemRect gives viewport coordinates, which is why the double click goes to the
    // viewport and not to the tree.
    const QRect cell = servers()->visualItemRect(gamma);
    answerModal(answerServer({"Gamma", "10.0.0.5", "6001", false, "g", "pg"}, true, &shown), [&] {
        doubleClick(servers()->viewport(), cell.center());
    });
    EXPECT_EQ(shown.name, "Gamma");
    EXPECT_EQ(row(2), (QStringList{"Gamma", "10.0.0.5", "6001", "g"}));

    // Delete by the key and by the menu; the row after takes the selection.
    selectServer(1);
    QTest::keyClick(servers(), Qt::Key_Delete);
    EXPECT_EQ(serverNames(), (QStringList{"Alpha 2", "Gamma", "Zielona Góra"}));
    EXPECT_EQ(broadcast().SelectedRow(), 1);
    pickFromMenu(broadcast(), CServerSettingsListPage::kDeleteCommand);
    EXPECT_EQ(serverNames(), (QStringList{"Alpha 2", "Zielona Góra"}));
    selectServer(1);
    QTest::keyClick(servers(), Qt::Key_Delete);
    EXPECT_EQ(broadcast().SelectedRow(), 0);  // the last row, as none is left after it
    // No step asked for confirmation or raised a warning, the deletions included.
    EXPECT_TRUE(prompt.boxes.empty());
}

TEST_F(EditingTest, DeleteInTheInactivityEditDeletesNoServer) {
    edit();
    holder->SelectTab(Tabs::BroadcastPage);
    selectServer(0);
    QLineEdit* period = lineEdit(Tabs::BroadcastPage, kInactivityEdit);
    // With the cursor before "45", Delete removes the 4 and leaves "5". The key must stay with the
    // edit, although on the list of the same page it deletes the selected server.
    period->setCursorPosition(0);
    QTest::keyClick(period, Qt::Key_Delete);
    EXPECT_EQ(period->text(), "5");
    EXPECT_EQ(servers()->topLevelItemCount(), 2);
}

TEST_F(EditingTest, DuplicateServersAreFoundByValue) {
    edit();
    struct Case {
        Entry entry;
        bool refused;
    };
    const std::vector<Case> cases{
        {{"Copy", "10.0.0.2", "5555", false, "x", "y"}, true},
        {{"Copy", "10.0.0.3", "05556", true, "x", "y"}, true},
        {{"Other port", "10.0.0.2", "5557", false, "x", "y"}, false},
    };
    for (const Case& c : cases) {
        // Taken anew in each turn, since an accepted case makes the list longer.
        const QStringList before = serverNames();
        prompt.boxes.clear();
        answerModal(answerServer(c.entry), [&] { broadcast().RunCommand(CServerSettingsListPage::kAddCommand); });
        if (c.refused) {
            ASSERT_EQ(prompt.boxes.size(), 1u) << c.entry.port.toStdString();
            EXPECT_EQ(prompt.boxes[0].caption, "Duplicate server detected!");
            EXPECT_EQ(prompt.boxes[0].text, "You cannot add the same broadcast server twice here.");
            EXPECT_EQ(serverNames(), before);
        } else {
            EXPECT_TRUE(prompt.boxes.empty());
            EXPECT_EQ(serverNames().size(), before.size() + 1);
        }
    }
    // Editing an entry onto another's address and port is refused; onto its own is not.
    prompt.boxes.clear();
    // "Other port" was added by the last case but sorts after "Alpha", so row 0 is still the entry
    // meant here.
    selectServer(0);  // Alpha 10.0.0.2:5555
    answerModal(answerServer({"Alpha", "10.0.0.3", "5556", false, "op", "secret"}),
                [&] { broadcast().RunCommand(CServerSettingsListPage::kEditCommand); });
    EXPECT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(row(0)[1], "10.0.0.2");
    prompt.boxes.clear();
    // The entry being edited is left out of the comparison; otherwise changing just its password
    // would be refused as a duplicate of itself.
    answerModal(answerServer({"Alpha", "10.0.0.2", "5555", false, "op", "other"}),
                [&] { broadcast().RunCommand(CServerSettingsListPage::kEditCommand); });
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_EQ(broadcast().EntryAt(0).password, "other");
}

TEST_F(EditingTest, BroadcastServerDialogChecksItsFields) {
    edit();
    // The two numbers are string ids, which texts() turns into the caption and text expected in
    // the box.
    struct Case {
        Entry entry;
        int caption;
        int text;
    };
    const std::vector<Case> cases{
        {{"", "10.0.0.7", "5556", true, "l", "p"}, 129, 130},
        {{"N", "0.0.0.0", "5556", true, "l", "p"}, 131, 132},
        {{"N", "300.1.1.1", "5556", true, "l", "p"}, 131, 132},
        {{"N", "10.0.0.7", "", true, "l", "p"}, 133, 134},
        {{"N", "10.0.0.7", "12abc", true, "l", "p"}, 185, 186},
        {{"N", "10.0.0.7", "70000", true, "l", "p"}, 185, 186},
        {{"N", "10.0.0.7", "5556", true, "", "p"}, 135, 136},
        {{"N", "10.0.0.7", "5556", true, "l", ""}, 137, 140},
    };
    for (const Case& c : cases) {
        prompt.boxes.clear();
        bool stayedOpen = false;
        answerModal(
            [&](QWidget* modal) {
                // The callable is run in place to fill the fields and press OK. The refused dialog
                // stays open, so it must be cancelled here for answerModal to return.
                answerServer(c.entry)(modal);
                stayedOpen = modal->isVisible();
                control<QAbstractButton>(modal, kCancel)->click();
            },
            [&] { broadcast().RunCommand(CServerSettingsListPage::kAddCommand); });
        EXPECT_TRUE(stayedOpen) << c.text;
        ASSERT_EQ(prompt.boxes.size(), 1u) << c.text;
        // Compares caption and text as a pair, so a right text under a wrong caption also fails.
        EXPECT_EQ(std::make_pair(prompt.boxes[0].caption, prompt.boxes[0].text), texts(c.caption, c.text));
        EXPECT_EQ(prompt.boxes[0].icon, QMessageBox::Warning);
    }
    // None of the eight refused entries reached the list.
    EXPECT_EQ(serverNames().size(), 2);
}

TEST_F(EditingTest, BroadcastServerDialogStartsWithSslAndSwitchesThePortAsTheMainPage) {
    edit();
    answerModal(
        [](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle(), "Edit the broadcasting server data");
            EXPECT_EQ(control<QLineEdit>(modal, kPortEdit)->text(), "5556");
            EXPECT_EQ(control<QLineEdit>(modal, kPasswordEdit)->echoMode(), QLineEdit::Password);
            auto* ssl = control<QCheckBox>(modal, kSslCheck);
            EXPECT_TRUE(ssl->isChecked());
            // Switching SSL off turns 5556 into 5555, the port that goes with the other state.
            ssl->click();
            EXPECT_EQ(control<QLineEdit>(modal, kPortEdit)->text(), "5555");
            control<QLineEdit>(modal, kPortEdit)->setText("6000");
            // 6000 is neither of the two standard ports, so the click must leave it alone: a port
            // entered by hand survives the switch.
            ssl->click();
            EXPECT_EQ(control<QLineEdit>(modal, kPortEdit)->text(), "6000");
            control<QAbstractButton>(modal, kCancel)->click();
        },
        [&] { broadcast().RunCommand(CServerSettingsListPage::kAddCommand); });
}

TEST_F(EditingTest, DeletingTheLastServerSelectsNormalAndTheHolderReturnsIt) {
    edit();
    holder->SelectTab(Tabs::BroadcastPage);
    ASSERT_TRUE(radioChecked(kRelayRadio));
    // Starts with two servers. After the first deletion one is left and relay stays available;
    // after the second the list is empty, so relay is disabled and the choice moves to normal.
    selectServer(0);
    broadcast().RunCommand(CServerSettingsListPage::kDeleteCommand);
    EXPECT_TRUE(item<QRadioButton>(Tabs::BroadcastPage, kRelayRadio)->isEnabled());
    selectServer(0);
    broadcast().RunCommand(CServerSettingsListPage::kDeleteCommand);
    EXPECT_FALSE(item<QRadioButton>(Tabs::BroadcastPage, kRelayRadio)->isEnabled());
    EXPECT_TRUE(radioChecked(kNormalRadio));
    EXPECT_EQ(broadcast().WorkingMode(), 0);
    ASSERT_TRUE(confirm());
    // The fallback must also reach the values handed to the caller, not just the radio button.
    EXPECT_EQ(holder->Values().GetConnectMode(), 0);
    // Holds after OK: the deletions stay on the page until then, as the cancel test shows.
    EXPECT_TRUE(broadcastServersOf(connection().getManager()).empty());
}

TEST_F(EditingTest, ThePageStartsFromTheStoredStartUpMode) {
    // Expected radio for a stored mode, a current connect mode, and a link with or without
    // broadcast servers.
    struct Case {
        int retransmit;
        int connectMode;
        bool withServers;
        int checked;
    };
    // The connect mode of the moment (a plain connect sets 0) plays no part.
    for (const Case& c : std::vector<Case>{{2, 0, true, kRecordRadio},
                                           {2, 0, false, kRecordRadio},
                                           {1, 0, true, kRelayRadio},
                                           {1, 2, false, kNormalRadio},
                                           {0, 2, true, kNormalRadio}}) {
        // The old dialog goes before a new connection is made for this case.
        holder.reset();
        settings.Retransmit = c.retransmit;
        settings.ConnectMode = c.connectMode;
        CServerConnection& server = rig.makeConnection(settings);
        // Must come before open(), which fills the page from the link.
        if (c.withServers) server.getManager().addBroadcastServer(broadcastServer("A", "10.0.0.2", 5555, false, "a", "b"));
        open(&server, 4);
        EXPECT_TRUE(radioChecked(c.checked)) << c.retransmit << " " << c.withServers;
        EXPECT_EQ(item<QRadioButton>(Tabs::BroadcastPage, kRelayRadio)->isEnabled(), c.withServers);
        ASSERT_TRUE(confirm());
        // Without a change, OK returns the mode that was shown: kRelayRadio, 1164, gives 1.
        EXPECT_EQ(holder->Values().GetConnectMode(), c.checked - kNormalRadio);
    }
}

TEST_F(EditingTest, OkReplacesTheLinksListsWithThePagesWithoutTheServerItself) {
    edit();
    // The server's own address and port among its broadcast servers goes on OK.
    answerModal(answerServer({"Itself", "127.0.0.1", QString::number(settings.Port.value()), false, "me", "pw"}),
                [&] { broadcast().RunCommand(CServerSettingsListPage::kAddCommand); });
    answerModal(answerServer({"Śląsk", "10.0.0.8", "5560", true, "ćma", "źdźbło"}),
                [&] { broadcast().RunCommand(CServerSettingsListPage::kAddCommand); });
    answerModal(answerUser("ąę"), [&] { muted().RunCommand(CServerSettingsListPage::kAddCommand); });
    item<QRadioButton>(Tabs::BroadcastPage, kRecordRadio)->click();
    ASSERT_TRUE(confirm());

    // "Śląsk" comes after "Zielona Góra" because Ś has a higher code point than Z; the order is
    // not that of the Polish alphabet.
    EXPECT_EQ(broadcastServersOf(connection().getManager()),
              (std::vector<std::string>{"Alpha|10.0.0.2:5555|plain|op|secret",
                                        "Zielona Góra|10.0.0.3:5556|ssl|łukasz|hasło",
                                        "Śląsk|10.0.0.8:5560|ssl|ćma|źdźbło"}));
    // In code page 1250 bytes, as the link keeps its texts.
    EXPECT_EQ(mutedUsersOf(connection().getManager()),
              (std::vector<std::string>{"bob", "\xB9\xEA", nox::utf8ToCp1250("żaneta")}));
    EXPECT_EQ(holder->Values().GetConnectMode(), 2);
    EXPECT_EQ(holder->Values().GetRecordingsFolder(), "/srv/recordings");
    EXPECT_EQ(holder->Values().GetRecordingsInactivityPeriod(), 45);
}

TEST_F(EditingTest, CancelLeavesListsLabelsAndModesUntouched) {
    edit();
    // Snapshots of the link before any edit. The changes below touch three pages, so a page that
    // wrote to the link too early would show up here.
    const auto serversBefore = broadcastServersOf(connection().getManager());
    const auto usersBefore = mutedUsersOf(connection().getManager());
    selectServer(0);
    broadcast().RunCommand(CServerSettingsListPage::kDeleteCommand);
    answerModal(answerUser("carol"), [&] { muted().RunCommand(CServerSettingsListPage::kAddCommand); });
    item<QRadioButton>(Tabs::BroadcastPage, kRecordRadio)->click();
    lineEdit(Tabs::AppearancePage, 1065)->setText("Changed");
    // Sent as a command to the holder, the same way a cancel button would arrive.
    holder->RunCommand(CNoxModuleDialog::kIdCancel);

    EXPECT_FALSE(holder->isVisible());
    EXPECT_EQ(holder->result(), CNoxModuleDialog::kIdCancel);
    EXPECT_EQ(broadcastServersOf(connection().getManager()), serversBefore);
    EXPECT_EQ(mutedUsersOf(connection().getManager()), usersBefore);
    EXPECT_EQ(connection().getPanelButtons(), settings.PanelButtons);
    // Record was picked on the page, but the stored relay mode is still in place.
    EXPECT_EQ(connection().getRetransmit(), 1);
}

TEST_F(EditingTest, ARefusedPageStopsTheOthersAndLeavesTheLinkAlone) {
    edit();
    const auto serversBefore = broadcastServersOf(connection().getManager());
    selectServer(0);
    broadcast().RunCommand(CServerSettingsListPage::kDeleteCommand);
    // An empty login makes the main page refuse. The edits on the other two pages are valid in
    // themselves, so if they stay unapplied it is because of this refusal.
    lineEdit(Tabs::MainPage, kLoginEdit)->clear();
    lineEdit(Tabs::AppearancePage, 1065)->setText("Changed");
    EXPECT_FALSE(confirm());
    // OK is all or nothing: neither the deleted server nor the changed label has reached the
    // connection.
    EXPECT_EQ(broadcastServersOf(connection().getManager()), serversBefore);
    EXPECT_EQ(connection().getPanelButtons(), settings.PanelButtons);
}

TEST_F(EditingTest, MutedUsersAreTrimmedUniqueAndSorted) {
    edit();
    QString caption;
    // The blanks around the login are cut before it is stored, so "  abc " becomes "abc".
    answerModal(answerUser("  abc ", &caption), [&] { QTest::keyClick(users(), Qt::Key_Insert); });
    EXPECT_EQ(caption, "Add muted user");
    EXPECT_EQ(muted().Logins(), (QStringList{"abc", "bob", "żaneta"}));
    // Trimming comes before the comparison: " abc" is a duplicate of "abc", and "   " counts as
    // empty. All four answers leave the list as it was.
    for (const QString& again : {QString("abc"), QString(" abc"), QString(""), QString("   ")}) {
        answerModal(answerUser(again), [&] { muted().RunCommand(CServerSettingsListPage::kAddCommand); });
        EXPECT_EQ(muted().Logins(), (QStringList{"abc", "bob", "żaneta"})) << again.toStdString();
    }
    // A login differing in case is another user, as the arbiter tells them.
    answerModal(answerUser("Abc"), [&] { muted().RunCommand(CServerSettingsListPage::kAddCommand); });
    // "Abc", "abc", "bob" and "żaneta".
    EXPECT_EQ(muted().Logins().size(), 4);

    // Editing shows the login, replaces it and keeps the list sorted.
    users()->setCurrentRow(muted().Logins().indexOf("bob"));
    answerModal(answerUser(" zed ", &caption), [&] {
        doubleClick(users()->viewport(), users()->visualItemRect(users()->currentItem()).center());
    });
    EXPECT_EQ(caption, "Edit muted user");
    // "zed" takes its place before "żaneta", as ż has a higher code point than z. The renamed
    // entry moves to its sorted place instead of keeping the old row.
    EXPECT_EQ(muted().Logins().last(), "żaneta");
    EXPECT_TRUE(muted().Logins().contains("zed"));
    EXPECT_FALSE(muted().Logins().contains("bob"));

    users()->setCurrentRow(0);
    QTest::keyClick(users(), Qt::Key_Delete);
    // Four logins less one; editing "bob" into "zed" replaced an entry and did not add one.
    EXPECT_EQ(muted().Logins().size(), 3);
    ASSERT_TRUE(confirm());
    EXPECT_EQ(mutedUsersOf(connection().getManager()).size(), 3u);
}

TEST_F(EditingTest, ButtonLabelsAreCutAndStoredLabelsSurvive) {
    // Labels for two of the four buttons, in the order in which they must come back.
    settings.PanelButtons = {{"P2", "Scan"}, {"P4", "Lights"}};
    // The holder is dropped and a new connection made, because the changed labels have to be in
    // the connection before the dialog opens.
    holder.reset();
    CServerConnection& server = rig.makeConnection(settings);
    // Unchanged, the stored labels stay as they are: none added.
    open(&server, 4);
    ASSERT_TRUE(confirm());
    EXPECT_EQ(server.getPanelButtons(), settings.PanelButtons);

    open(&server, 4);
    // A button without a stored label shows its own key, "P1", as the default.
    EXPECT_EQ(lineEdit(Tabs::AppearancePage, 1065)->text(), "P1");
    EXPECT_EQ(lineEdit(Tabs::AppearancePage, 1066)->text(), "Scan");
    EXPECT_EQ(lineEdit(Tabs::AppearancePage, 1068)->text(), "Lights");
    const QString longLabel(50, u'x');
    // 50 characters, more than the limit, set on a button that has no stored label.
    lineEdit(Tabs::AppearancePage, 1067)->setText(longLabel);
    ASSERT_TRUE(confirm());
    // Stored labels keep their places and the buttons that had none are appended. P1 is written
    // with its default text although nobody touched it: once one label has changed, all four are
    // stored. Compare the unchanged OK above, which added nothing.
    const PanelButtonLabels expected{
        {"P2", "Scan"}, {"P4", "Lights"}, {"P1", "P1"}, {"P3", longLabel.left(CServerSettingsUIDialog::kMaxLabelLength)}};
    // Set on the connection at once, and given to the document alike.
    EXPECT_EQ(server.getPanelButtons(), expected);
    EXPECT_EQ(holder->Values().GetButtons(), expected);
    // Pins the limit itself, since the line above takes it from the constant: 50 characters are
    // cut to 39.
    EXPECT_EQ(expected[3].second.size(), 39);
}

TEST_F(EditingTest, FolderButtonAndInactivityPeriod) {
    edit();
    holder->SelectTab(Tabs::BroadcastPage);
    auto* folder = qobject_cast<CPathEllipsisLabel*>(broadcast().GetDlgItem(kFolderLabel));
    auto* browse = folder->findChild<QPushButton*>();
    ASSERT_NE(browse, nullptr);
    // The button sits inside the label but to the right of its contents, so the path is not drawn
    // underneath it.
    EXPECT_GE(browse->geometry().left(), folder->contentsRect().right());

    // A cancelled picker changes nothing; a long folder is kept whole, shown elided.
    browse->click();
    EXPECT_EQ(folder->Path(), "/srv/recordings");
    // 310 characters: 5 in "/srv/", 300 in the middle and 5 in "/last". That is far more than the
    // label can show.
    const QString deep = "/srv/" + QString(300, u'd') + "/last";
    prompt.folder = deep;
    browse->click();
    // Both clicks opened the picker; the first returned no folder, which is how a cancel looks to
    // the page.
    ASSERT_EQ(prompt.folderTitles.size(), 2u);
    EXPECT_EQ(prompt.folderTitles[0], "Enter location of the files ...");
    EXPECT_EQ(folder->Path(), deep);
    // The cut is in the middle: the start and the last folder stay readable while the text gets
    // shorter.
    EXPECT_TRUE(folder->ShownText().startsWith("/srv/"));
    EXPECT_TRUE(folder->ShownText().endsWith("/last"));
    EXPECT_LT(folder->ShownText().size(), deep.size());

    QLineEdit* period = lineEdit(Tabs::BroadcastPage, kInactivityEdit);
    // Zero stands for no limit. The edit swaps it for the infinity sign at once, and the sign is
    // read back as 0 on OK.
    period->setText("0");
    EXPECT_EQ(period->text(), QString(QChar(kInfinitySign)));
    keepGrab(grab(*holder), QStringLiteral("entry-broadcast-filled"));
    ASSERT_TRUE(confirm());
    EXPECT_EQ(holder->Values().GetRecordingsFolder(), deep);
    EXPECT_EQ(holder->Values().GetRecordingsInactivityPeriod(), 0);
}

TEST_F(EditingTest, AStoredZeroPeriodShowsTheInfinitySign) {
    // The same pair of conversions from the other side: a stored 0 is shown as the sign when the
    // dialog opens, and confirming it untouched gives 0 again.
    settings.RecordingsInactivityPeriod = 0;
    holder.reset();
    open(&rig.makeConnection(settings), 4);
    EXPECT_EQ(lineEdit(Tabs::BroadcastPage, kInactivityEdit)->text(), QString(QChar(kInfinitySign)));
    ASSERT_TRUE(confirm());
    EXPECT_EQ(holder->Values().GetRecordingsInactivityPeriod(), 0);
}

TEST_F(EditingTest, ListPagesWithoutAConnectionStayTemplates) {
    // Without a connection there is nothing to fill the lists from.
    open(nullptr, 4);
    EXPECT_EQ(broadcast().RowCount(), 0);
    // Called without answerModal, since no dialog may open here: a modal one would hold the test
    // with nobody to answer it.
    broadcast().RunCommand(CServerSettingsListPage::kAddCommand);  // opens nothing
    // With no link to write to, both pages report success, so they do not block OK.
    EXPECT_EQ(broadcast().ApplySettings(), true);
    EXPECT_EQ(muted().ApplySettings(), true);
}

}  // namespace
}  // namespace orca::test
