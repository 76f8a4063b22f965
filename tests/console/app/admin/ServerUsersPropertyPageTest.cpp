// The users page against the emulator's accounts: the list Download shows, the common
// values of a selection, and what Apply sends for each account.

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>
#include <mutex>

#include "AdminTestSupport.h"
#include "NoxEdit.h"
#include "UpDownControl.h"
#include "admin/ServerUsersPropertyPage.h"
#include "wire/RecordLayouts.h"

namespace orca::admin::test {
namespace {

using Page = CServerUsersPropertyPage;
// Works the users page through its controls and compares three views of the accounts: the rows in
// the list, the page's own records and the emulated gateway's configuration. Download fills the
// list, edits change the selected accounts locally, and Apply sends what changed. Each account
// remembers whether it is new or changed, and that decides what the next Apply sends. The records
// the emulator received are cleared before a step whose traffic is checked, so what is seen
// belongs to that step.
constexpr int kUsers = Page::kTemplateId;
using nox::gateway::GatewayUser;

class UsersPageTest : public AdminDialogFixture {
protected:
    // Adds extraUsers behind the accounts the emulator already has. The list is read when this
    // runs, so a derived fixture has to fill it earlier, as CommonValuesTest does in its
    // constructor.
    void configureGateway(nox::gateway::GatewayEmulator& emulator) override {
        emulator.updateConfig([this](nox::gateway::GatewayConfig& c) {
            for (const GatewayUser& user : extraUsers) c.users.push_back(user);
        });
    }
    Page& page() { return *static_cast<Page*>(dialog->Page(kUsers)); }
    QTreeWidget& list() { return *control<QTreeWidget>(kUsers, Page::kIdList); }
    // An ASSERT in a helper like this one ends the helper alone. The test goes on after it, with
    // the failure recorded.
    void openAndDownload() {
        open();
        dialog->ShowPage(kUsers);
        click(kUsers, Page::kIdDownload);
        ASSERT_TRUE(settled(kUsers));
    }
    // Gives the first row with the login, or -1 when none has it. Where two accounts share a
    // login, the second has to be reached by its index.
    int row(const QString& login) {
        for (int i = 0; i < list().topLevelItemCount(); ++i)
            if (list().topLevelItem(i)->text(0) == login) return i;
        return -1;
    }
    void select(std::initializer_list<int> rows) {
        // Clearing first makes the selection exactly the given rows. These must exist, because
        // topLevelItem returns null for an index out of range.
        list().clearSelection();
        for (const int r : rows) list().topLevelItem(r)->setSelected(true);
    }
    void selectLogin(const QString& login) {
        const int r = row(login);
        ASSERT_GE(r, 0) << login.toStdString();
        select({r});
    }
    /// Types into one of the page's commit edits and presses Enter.
    void commit(int id, const QString& text) {
        auto* edit = control<CNoxEdit>(kUsers, id);
        edit->setFocus();
        // Selecting everything makes the typed text replace the old value instead of being added
        // to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void apply() {
        QTest::mouseClick(dialog->GetDlgItem(CNoxPropertyDialog::kIdApplyButton), Qt::LeftButton);
        // Gives the page up to two seconds to begin, so that settled() does not look before the
        // work has started. An Apply that is never seen working, for instance because it has
        // nothing to send, passes too, after the full wait.
        ASSERT_TRUE(waitUntil([&] { return page().IsWorking(); }, 2s) || !page().IsWorking());
        ASSERT_TRUE(settled(kUsers));
    }
    // Reads the emulator's configuration, that is, what really took effect there and not what the
    // page believes. An absent login gives an empty optional, which equals no account in a
    // comparison.
    std::optional<GatewayUser> onGateway(const std::string& login) {
        for (const GatewayUser& user : rig->emulator().config().users)
            if (user.login == login) return user;
        return std::nullopt;
    }
    // Lists the logins in the order the records arrived. A delete has its own layout, and every
    // other type is read as a UserAdd, so this may be called just for add, alter and delete
    // records.
    std::vector<std::string> sent(std::int32_t type) {
        std::vector<std::string> logins;
        for (const nox::Packet& p : rig->emulator().received()) {
            if (p.header.type != type) continue;
            logins.push_back(type == nox::RecordType::UserDelete
                                 ? nox::wire::decodeBody<nox::UserDelete>(p).login.str()
                                 : nox::wire::decodeBody<nox::UserAdd>(p).login.str());
        }
        return logins;
    }

    // The first of the three numbers is the level, and bit 0 of the third is the mark shown in the
    // list's last column.
    std::vector<GatewayUser> extraUsers{{"north", "n-pw", {5, 0, 0}}};
};

TEST_F(UsersPageTest, DownloadListsTheGatewaysAccountsWithLevelAndMark) {
    open();
    dialog->ShowPage(kUsers);
    // Until a download has run there is nothing to edit, so the list and Add are off and Download
    // is the way in.
    EXPECT_FALSE(list().isEnabled());
    EXPECT_FALSE(control(kUsers, Page::kIdAdd)->isEnabled());
    EXPECT_TRUE(control(kUsers, Page::kIdDownload)->isEnabled());
    click(kUsers, Page::kIdDownload);
    ASSERT_TRUE(settled(kUsers));
    // The gateway's own two accounts and the one from extraUsers.
    ASSERT_EQ(list().topLevelItemCount(), 3);
    struct Row {
        QString login;
        QString level;
        bool mark;
    };
    const Row rows[] = {{"admin", "0", true}, {"dispatcher", "20", true}, {"north", "5", false}};
    for (const Row& r : rows) {
        // Rows are found by login, so this test does not fix the order in which the accounts are
        // listed.
        const int i = row(r.login);
        ASSERT_GE(i, 0) << r.login.toStdString();
        EXPECT_EQ(list().topLevelItem(i)->text(1), r.level);
        EXPECT_EQ(!list().topLevelItem(i)->icon(2).isNull(), r.mark) << r.login.toStdString();
    }
    const QStringList headers{list().headerItem()->text(0), list().headerItem()->text(1), list().headerItem()->text(2)};
    EXPECT_EQ(headers, (QStringList{"Login", "Level", "Buttons on"}));
    EXPECT_TRUE(list().isEnabled());
    EXPECT_FALSE(control(kUsers, Page::kIdDelete)->isEnabled()) << "nothing selected";
    selectLogin("north");
    EXPECT_TRUE(control(kUsers, Page::kIdDelete)->isEnabled());
    EXPECT_EQ(control<QLineEdit>(kUsers, Page::kIdLogin)->text(), "north");
    EXPECT_EQ(control<QLineEdit>(kUsers, Page::kIdPassword)->echoMode(), QLineEdit::Password);
    grabAs(QStringLiteral("server-users-1033"));
    CNoxModule::SetUiLanguage(1045);
    // The new language is checked on a rebuilt dialog, whose page has to download the accounts
    // again.
    reopen();
    dialog->ShowPage(kUsers);
    click(kUsers, Page::kIdDownload);
    ASSERT_TRUE(settled(kUsers));
    EXPECT_EQ(list().topLevelItemCount(), 3);
    EXPECT_EQ(list().headerItem()->text(1), "Poziom");
    grabAs(QStringLiteral("server-users-1045"));
}

TEST_F(UsersPageTest, AddAlterRenameAndDeleteReachTheGateway) {
    std::vector<QString> logged;
    // Qt takes the message handler as a plain function pointer, so the lambda cannot capture
    // anything and reaches the list through statics. The lock is there because Qt calls the
    // handler on whichever thread logs.
    static std::mutex logMutex;
    static std::vector<QString>* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        std::lock_guard hold(logMutex);
        sink->push_back(m);
    });
    openAndDownload();
    // A new account.
    click(kUsers, Page::kIdAdd);
    EXPECT_EQ(list().topLevelItem(list().topLevelItemCount() - 1)->text(0), "New user");
    // Three accounts were downloaded, so the new one has index 3. It is selected at once, and the
    // commits below go to it without a further selection.
    EXPECT_EQ(page().Selection(), (std::vector<int>{3}));
    commit(Page::kIdLogin, "east");
    commit(Page::kIdPassword, "east-Secret-1");
    commit(Page::kIdLevel, "30");
    control<QCheckBox>(kUsers, Page::kIdPanelRights)->click();
    // An altered one: password, level and mark.
    selectLogin("dispatcher");
    commit(Page::kIdPassword, "disp-Secret-2");
    commit(Page::kIdLevel, "25");
    // The click toggles. The dispatcher came with the mark set, so this clears it, while the same
    // click on the new account set it.
    control<QCheckBox>(kUsers, Page::kIdPanelRights)->click();
    // A renamed one from the gateway, with the password its add needs.
    selectLogin("north");
    commit(Page::kIdLogin, "west");
    commit(Page::kIdPassword, "west-Secret-3");
    // A deleted one.
    apply();
    EXPECT_FALSE(page().IsModified()) << prompt.texts().join(" | ").toStdString();

    EXPECT_EQ(onGateway("east"), (GatewayUser{"east", "east-Secret-1", {30, 0, 1}}));
    EXPECT_EQ(onGateway("dispatcher"), (GatewayUser{"dispatcher", "disp-Secret-2", {25, 0, 0}}));
    // The rename keeps the level 5 that was not edited, and the old login is gone from the
    // gateway.
    EXPECT_EQ(onGateway("west"), (GatewayUser{"west", "west-Secret-3", {5, 0, 0}}));
    EXPECT_FALSE(onGateway("north"));

    selectLogin("dispatcher");
    prompt.answers = {QMessageBox::Yes};
    click(kUsers, Page::kIdDelete);
    EXPECT_TRUE(prompt.showed(Page::kDeleteText));
    EXPECT_EQ(row("dispatcher"), -1);
    // The row leaves the list at once, but the deletion is only noted here. The gateway hears of
    // it with the next Apply.
    ASSERT_EQ(page().Deleted().size(), 1U);
    rig->emulator().clearReceived();
    apply();
    EXPECT_FALSE(onGateway("dispatcher"));
    EXPECT_EQ(sent(nox::RecordType::UserDelete), (std::vector<std::string>{"dispatcher"}));
    EXPECT_TRUE(sent(nox::RecordType::UserAdd).empty()) << "saved accounts are not sent again";
    EXPECT_TRUE(sent(nox::RecordType::UserAlter).empty());

    // The handler is put back before logged is read, because the loop takes no lock and sink
    // points to this local list.
    qInstallMessageHandler(previous);
    for (const QString& line : logged)
        for (const char* secret : {"east-Secret-1", "disp-Secret-2", "west-Secret-3"})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    for (const std::string& entry : rig->log.take())
        for (const char* secret : {"east-Secret-1", "disp-Secret-2", "west-Secret-3"})
            EXPECT_EQ(entry.find(secret), std::string::npos) << entry;
}

class CommonValuesTest : public UsersPageTest {
protected:
    // Two accounts share the login "a", which the page itself refuses to create, so they come from
    // the gateway's configuration. With the gateway's own accounts at 0 and 1, these stand at rows
    // 2, 3 and 4.
    CommonValuesTest() { extraUsers = {{"a", "1", {5, 0, 1}}, {"a", "2", {7, 0, 3}}, {"b", "3", {5, 0, 0}}}; }
};

TEST_F(CommonValuesTest, ASelectionShowsWhatItsAccountsHaveInCommon) {
    openAndDownload();
    // The gateway's own two accounts come first.
    ASSERT_EQ(list().topLevelItemCount(), 5);
    struct Case {
        std::initializer_list<int> rows;
        QString login;
        QString level;
        int spin;
        bool mark;
    };
    // A field shows a value only if all selected accounts agree. Rows 2 and 3 share the login "a"
    // but have levels 5 and 7, so the level is blank and the spin control stands at 10. Their
    // rights 1 and 3 both have bit 0, so the box is checked. Rows 2 and 4 share level 5, but one
    // lacks the mark, so the box is clear.
    const Case cases[] = {
        {{2}, "a", "5", 5, true},     {{3}, "a", "7", 7, true},     {{2, 3}, "a", "", 10, true},
        {{2, 4}, "", "5", 5, false},  {{2, 3, 4}, "", "", 10, false}, {{0, 4}, "", "", 10, false},
    };
    for (const Case& c : cases) {
        select(c.rows);
        // The trace is built after the selection and so names the rows the page really holds as
        // selected.
        SCOPED_TRACE(testing::PrintToString(page().Selection()));
        EXPECT_EQ(control<QLineEdit>(kUsers, Page::kIdLogin)->text(), c.login);
        EXPECT_EQ(control<QLineEdit>(kUsers, Page::kIdLevel)->text(), c.level);
        EXPECT_EQ(control<CUpDownControl>(kUsers, Page::kIdLevelSpin)->GetPos(), c.spin);
        EXPECT_EQ(control<QCheckBox>(kUsers, Page::kIdPanelRights)->isChecked(), c.mark);
        // The password field stays empty even for a single account, although each of these has a
        // password on the gateway.
        EXPECT_TRUE(control<QLineEdit>(kUsers, Page::kIdPassword)->text().isEmpty());
    }
}

TEST_F(CommonValuesTest, EditsApplyToEverySelectedAccount) {
    openAndDownload();
    select({2, 3, 4});
    commit(Page::kIdLevel, "3");
    for (const int i : {2, 3, 4}) {
        EXPECT_EQ(page().Accounts()[size_t(i)].user.level, 3);
        EXPECT_TRUE(page().Accounts()[size_t(i)].user.changed);
        EXPECT_EQ(list().topLevelItem(i)->text(1), "3");
    }
    // The mark sets bit 0 only: the other bits stay.
    control<QCheckBox>(kUsers, Page::kIdPanelRights)->click();
    // The box starts clear because row 4 lacks the mark, so one click sets bit 0 for all three: 1
    // stays 1, 3 stays 3 and 0 becomes 1.
    const std::uint32_t rights[] = {1, 3, 1};
    for (const int i : {2, 3, 4}) {
        EXPECT_EQ(page().Accounts()[size_t(i)].user.panelRights, rights[i - 2]);
        EXPECT_FALSE(list().topLevelItem(i)->icon(2).isNull());
    }
    // The account at row 0 was not selected and must keep its level and stay unchanged, or the
    // next Apply would send it as well.
    EXPECT_EQ(page().Accounts()[0].user.level, 0) << "not selected";
    EXPECT_FALSE(page().Accounts()[0].user.changed);
    EXPECT_TRUE(page().IsModified());
}

TEST_F(UsersPageTest, ALevelAbove999Becomes999) {
    openAndDownload();
    selectLogin("north");
    // The limit has to reach the edit, the spin control, the page's record and the list alike, so
    // that Apply cannot send 1500 while 999 is shown.
    commit(Page::kIdLevel, "1500");
    EXPECT_EQ(control<QLineEdit>(kUsers, Page::kIdLevel)->text(), "999");
    EXPECT_EQ(control<CUpDownControl>(kUsers, Page::kIdLevelSpin)->GetPos(), 999);
    EXPECT_EQ(page().Accounts()[size_t(row("north"))].user.level, 999);
    EXPECT_EQ(list().topLevelItem(row("north"))->text(1), "999");
    // The arrows stay within 0 to 999 and count as an edit.
    control<CUpDownControl>(kUsers, Page::kIdLevelSpin)->Step(1);
    EXPECT_EQ(page().Accounts()[size_t(row("north"))].user.level, 999);
    control<CUpDownControl>(kUsers, Page::kIdLevelSpin)->Step(-1);
    EXPECT_EQ(page().Accounts()[size_t(row("north"))].user.level, 998);
}

TEST_F(UsersPageTest, ARefusedAddIsReportedAndSentAgainByTheNextApplyASucceededOneNot) {
    openAndDownload();
    for (const char* login : {"east", "west"}) {
        click(kUsers, Page::kIdAdd);
        commit(Page::kIdLogin, login);
        commit(Page::kIdPassword, "pw");
    }
    // Just one add is refused. The accounts are sent in list order, so the refusal meets "east".
    rig->emulator().setAnswer(nox::RecordType::UserAdd, nox::gateway::Answer::deny(1).once());
    rig->emulator().clearReceived();
    apply();
    EXPECT_TRUE(prompt.showed(Page::kSaveFailed));
    EXPECT_TRUE(page().IsModified());
    EXPECT_TRUE(enabled(CNoxPropertyDialog::kIdApplyButton));
    // A refusal does not end the run: "west" is still sent after "east" was denied.
    EXPECT_EQ(sent(nox::RecordType::UserAdd), (std::vector<std::string>{"east", "west"}));
    EXPECT_FALSE(onGateway("east"));
    EXPECT_TRUE(onGateway("west"));
    // The account stays new until the gateway has accepted it, which is why the second Apply sends
    // "east" and leaves "west" out.
    EXPECT_TRUE(page().Accounts()[size_t(row("east"))].user.isNew);
    EXPECT_FALSE(page().Accounts()[size_t(row("west"))].user.isNew);

    rig->emulator().clearReceived();
    prompt.shown.clear();
    apply();
    EXPECT_EQ(sent(nox::RecordType::UserAdd), (std::vector<std::string>{"east"}));
    EXPECT_TRUE(onGateway("east"));
    EXPECT_FALSE(page().IsModified());
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(UsersPageTest, AnAccountWithoutPasswordIsReportedAtOnceAndStaysMarked) {
    // With a wait of 30 seconds, a page that waited for the answer to a record it never sent would
    // far exceed the 5 seconds allowed below. That limit leaves room for the two seconds apply()
    // itself may take.
    AdminTimings::commandWaitMs.store(30000);
    openAndDownload();
    click(kUsers, Page::kIdAdd);
    commit(Page::kIdLogin, "nopw");
    rig->emulator().clearReceived();
    QElapsedTimer clock;
    clock.start();
    apply();
    EXPECT_LT(clock.elapsed(), 5000);
    const QString report = GetNoxModule().LoadLangString(Page::kAccountIncomplete).arg("nopw");
    EXPECT_TRUE(prompt.texts().contains(report)) << prompt.texts().join(" | ").toStdString();
    // Two messages are due: one naming the account that is incomplete, and the general one that
    // saving failed.
    EXPECT_TRUE(prompt.showed(Page::kSaveFailed));
    EXPECT_TRUE(sent(nox::RecordType::UserAdd).empty());
    EXPECT_TRUE(page().Accounts()[size_t(row("nopw"))].user.isNew);
    EXPECT_TRUE(page().IsModified());
}

TEST_F(UsersPageTest, ALoginAlreadyListedIsRefused) {
    openAndDownload();
    selectLogin("north");
    commit(Page::kIdLogin, "dispatcher");
    EXPECT_TRUE(prompt.texts().contains(GetNoxModule().LoadLangString(Page::kLoginListed).arg("dispatcher")));
    EXPECT_EQ(row("north") >= 0, true);
    // The refused name is taken back out of the edit, so the field again shows what the account is
    // really called.
    EXPECT_EQ(control<QLineEdit>(kUsers, Page::kIdLogin)->text(), "north");
    EXPECT_FALSE(page().IsModified());
    click(kUsers, Page::kIdAdd);
    prompt.shown.clear();
    // The first new account still has its default name, so a second one would be a duplicate and
    // is refused by the same rule. The list stays at 3 + 1 = 4 rows.
    click(kUsers, Page::kIdAdd);
    EXPECT_TRUE(prompt.texts().contains(GetNoxModule().LoadLangString(Page::kLoginListed).arg("New user")));
    EXPECT_EQ(list().topLevelItemCount(), 4);
}

TEST_F(UsersPageTest, DeletingALocalAccountSendsNothingAndNoKeepsTheSelection) {
    openAndDownload();
    click(kUsers, Page::kIdAdd);
    prompt.answers = {QMessageBox::No};
    click(kUsers, Page::kIdDelete);
    EXPECT_EQ(list().topLevelItemCount(), 4);
    // Nothing is selected again before this click. That it deletes the new row shows that the No
    // left the selection as it was.
    click(kUsers, Page::kIdDelete);
    EXPECT_EQ(list().topLevelItemCount(), 3);
    // The gateway never knew this account, so no deletion is noted and the Apply below has nothing
    // to send.
    EXPECT_TRUE(page().Deleted().empty());
    rig->emulator().clearReceived();
    apply();
    EXPECT_TRUE(sent(nox::RecordType::UserDelete).empty());
    EXPECT_TRUE(sent(nox::RecordType::UserAdd).empty());
}

}  // namespace
}  // namespace orca::admin::test
