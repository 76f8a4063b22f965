/*
 * Edits a local copy of the gateway's accounts and sends the differences when applied. onDownload
 * fills m_accounts through a worker; the list rows hold indexes into that vector, and edits of the
 * selected rows go through changeSelected, which flags each account. Accounts removed here wait in
 * m_deleted. Apply sends a snapshot from a worker, deletions first, and onSaveEnd uses the
 * returned outcome to clear what went through and keep the rest for the next Apply. Since rows are
 * indexes, the list has to be rebuilt after an insertion or removal.
 */
#include "ServerUsersPropertyPage.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include <algorithm>
#include <set>

#include "NoxEdit.h"
#include "NoxModule.h"
#include "Prompt.h"
#include "ServerConnection.h"
#include "UpDownControl.h"

namespace orca::admin {

namespace {

constexpr int kItemIconId = 163;
constexpr int kMarkIconId = 213;
constexpr int kDownloadIconId = 164;
constexpr int kAddIconId = 1203;
constexpr int kDeleteIconId = 1205;
constexpr int kColumnWidths[] = {100, 50, 75};

// Apply holds back an account that fails this; panel rights may stay unset.
bool queueable(const CServerUser& user) { return user.loginSet && user.passwordSet && user.levelSet; }

}  // namespace

/// What a save achieved, account by account.
struct CServerUsersPropertyPage::SaveOutcome {
    std::set<QString> deleted;           ///< logins deleted on the gateway
    std::set<std::uint64_t> saved;       ///< accounts added or altered
    std::set<std::uint64_t> renameDone;  ///< renamed accounts whose old login went too
    // Starts true, so a save with nothing to send counts as a success.
    bool allSucceeded = true;
};

CServerUsersPropertyPage::CServerUsersPropertyPage(CServerConnection& connection)
    : CAdminPropertyPage(connection, kTemplateId, kListIconId, kCaptionId) {}

QWidget* CServerUsersPropertyPage::CreateControl(const orca::DialogControl& control, QWidget* parent) {
    // These three fields need the Committed signal that OnInitialUpdate connects to; the rest come
    // from the base class.
    if (control.id != kIdLogin && control.id != kIdPassword && control.id != kIdLevel)
        return CAdminPropertyPage::CreateControl(control, parent);
    auto* edit = new CNoxEdit(control.id, parent);
    if (control.id == kIdPassword)
        edit->setEchoMode(QLineEdit::Password);
    if (control.id == kIdLevel) {
        // Lets through digits or an empty text only, with no upper limit: onLevelCommitted
        // enforces the range. The edit owns the validator.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return edit;
}

void CServerUsersPropertyPage::OnInitialUpdate() {
    AddControl(kIdList, ANCHOR_TOP_LEFT, ANCHOR_BOTTOM_RIGHT);
    for (const int id : {int(kIdGroup), int(kIdLogin), int(kIdPassword), int(kIdLevel)})
        AddControl(id, ANCHOR_BOTTOM_LEFT, ANCHOR_BOTTOM_RIGHT);
    for (const int id : {int(kIdLoginLabel), int(kIdPasswordLabel), int(kIdLevelLabel), int(kIdPanelRights),
                         int(kIdDownload)})
        AddControl(id, ANCHOR_BOTTOM_LEFT, ANCHOR_NONE);
    for (const int id : {int(kIdLevelSpin), int(kIdAdd), int(kIdDelete)})
        AddControl(id, ANCHOR_BOTTOM_RIGHT, ANCHOR_NONE);
    CAdminPropertyPage::OnInitialUpdate();
    RegisterControls();

    m_list = qobject_cast<QTreeWidget*>(GetDlgItem(kIdList));
    if (m_list) {
        m_list->setColumnCount(3);
        m_list->setHeaderLabels({GetNoxModule().LoadLangString(kColumnLogin),
                                 GetNoxModule().LoadLangString(kColumnLevel),
                                 GetNoxModule().LoadLangString(kColumnButtons)});
        for (int column = 0; column < 3; ++column)
            m_list->setColumnWidth(column, kColumnWidths[column]);
        m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_list->setIconSize(QSize(16, 16));
        m_list->setAllColumnsShowFocus(true);
        connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &CServerUsersPropertyPage::onSelectionChanged);
    }
    const std::pair<int, int> buttons[] = {
        {kIdDownload, kDownloadIconId}, {kIdAdd, kAddIconId}, {kIdDelete, kDeleteIconId}};
    for (const auto& [id, icon] : buttons)
        if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(id)))
            button->setIcon(GetNoxModule().LoadLangIcon(icon, 16, 16));
    const std::pair<int, void (CServerUsersPropertyPage::*)()> actions[] = {
        {kIdDownload, &CServerUsersPropertyPage::onDownload},
        {kIdAdd, &CServerUsersPropertyPage::onAdd},
        {kIdDelete, &CServerUsersPropertyPage::onDelete}};
    for (const auto& [id, action] : actions)
        if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(id)))
            connect(button, &QPushButton::clicked, this, action);

    if (auto* login = qobject_cast<CNoxEdit*>(GetDlgItem(kIdLogin)))
        connect(login, &CNoxEdit::Committed, this, [this] { onLoginCommitted(); });
    if (auto* password = qobject_cast<CNoxEdit*>(GetDlgItem(kIdPassword)))
        connect(password, &CNoxEdit::Committed, this, [this] { onPasswordCommitted(); });
    auto* spin = qobject_cast<CUpDownControl*>(GetDlgItem(kIdLevelSpin));
    if (spin)
        spin->SetRange(0, kMaxLevel);
    if (auto* level = qobject_cast<CNoxEdit*>(GetDlgItem(kIdLevel))) {
        connect(level, &CNoxEdit::Committed, this, [this, level] {
            // Text that is no number, or too large for 64 bits, becomes -1, which onLevelCommitted
            // ignores. Anything above the maximum is cut to one past it before the cast, so
            // 5000000000 cannot wrap in an int and still counts as too large.
            bool ok = false;
            const qlonglong typed = level->text().toLongLong(&ok);
            onLevelCommitted(ok ? int(std::min<qlonglong>(typed, kMaxLevel + 1)) : -1);
        });
    }
    if (spin)
        connect(spin, &CUpDownControl::positionChanged, this, [this](int pos) { onLevelCommitted(pos); });
    // Uses clicked and not toggled: onSelectionChanged sets the box from code, and that must not
    // count as an edit.
    if (auto* rights = qobject_cast<QCheckBox*>(GetDlgItem(kIdPanelRights)))
        connect(rights, &QCheckBox::clicked, this, [this](bool checked) { onPanelRightsClicked(checked); });

    // All but Download wait for the first download.
    setWorking(false);
    enableAccounts(false);
}

// Gives indexes into m_accounts in ascending order, whatever order the rows were selected in.
// Callers use the front as the first account, and onDelete walks the result backwards.
std::vector<int> CServerUsersPropertyPage::Selection() const {
    std::vector<int> selected;
    if (!m_list)
        return selected;
    for (const QModelIndex& row : m_list->selectionModel()->selectedRows())
        selected.push_back(m_list->topLevelItem(row.row())->data(0, Qt::UserRole).toInt());
    std::sort(selected.begin(), selected.end());
    return selected;
}

// The serial identifies an account for as long as the page holds it: indexes shift when others are
// deleted, so the save outcome refers to accounts by serial.
EditedAccount CServerUsersPropertyPage::makeAccount(CServerUser user) {
    return EditedAccount{std::move(user), {}, m_nextSerial++};
}

void CServerUsersPropertyPage::setWorking(bool working) {
    if (QWidget* download = GetDlgItem(kIdDownload))
        download->setEnabled(!working);
}

void CServerUsersPropertyPage::enableUserData(bool enable) {
    for (const int id : {int(kIdGroup), int(kIdLoginLabel), int(kIdPasswordLabel), int(kIdLevelLabel),
                         int(kIdLogin), int(kIdPassword), int(kIdLevel), int(kIdLevelSpin), int(kIdPanelRights),
                         int(kIdDelete)})
        if (QWidget* control = GetDlgItem(id))
            control->setEnabled(enable);
}

void CServerUsersPropertyPage::enableAccounts(bool enable) {
    for (const int id : {int(kIdList), int(kIdAdd)})
        if (QWidget* control = GetDlgItem(id))
            control->setEnabled(enable);
    // Delete and the account's fields follow the selection once enabled.
    enableUserData(false);
}

void CServerUsersPropertyPage::rebuildList() {
    if (!m_list)
        return;
    // Clearing the list would otherwise report a selection change in the middle of the rebuild. As
    // the signal stays blocked until the end, bringing the account fields in line is left to the
    // caller.
    const QSignalBlocker block(m_list->selectionModel());
    m_list->clear();
    const QIcon itemIcon = GetNoxModule().LoadLangIcon(kItemIconId, 16, 16);
    const QIcon mark = GetNoxModule().LoadLangIcon(kMarkIconId, 16, 16);
    for (size_t i = 0; i < m_accounts.size(); ++i) {
        const CServerUser& user = m_accounts[i].user;
        auto* row = new QTreeWidgetItem(m_list);
        // The row's link to its account, read by Selection and changeSelected; it goes stale once
        // an account before it is erased.
        row->setData(0, Qt::UserRole, int(i));
        row->setIcon(0, itemIcon);
        row->setText(0, user.login);
        row->setText(1, user.level >= 0 ? QString::number(user.level) : QString());
        if (user.panelRights & 1U)
            row->setIcon(2, mark);
    }
}

void CServerUsersPropertyPage::showNoSelection() {
    if (m_list)
        m_list->clearSelection();
    // Called directly because clearing an already empty selection, as after a rebuild, sends no
    // signal.
    enableUserData(false);
}

void CServerUsersPropertyPage::onSelectionChanged() {
    const std::vector<int> selected = Selection();
    if (selected.empty()) {
        enableUserData(false);
        return;
    }
    enableUserData(true);
    const CServerUser& first = m_accounts[size_t(selected.front())].user;
    // True when the value is equal in all selected accounts. Levels 3 and 3 show 3; levels 3 and 5
    // leave the edit empty and put the spin control at kNewUserLevel.
    auto common = [&](auto value) {
        return std::all_of(selected.begin(), selected.end(),
                           [&](int i) { return value(m_accounts[size_t(i)].user) == value(first); });
    };
    if (auto* login = qobject_cast<QLineEdit*>(GetDlgItem(kIdLogin)))
        login->setText(common([](const CServerUser& u) { return u.login; }) ? first.login : QString());
    // The stored password is not shown, so an empty field here does not mean the account has none.
    if (auto* password = qobject_cast<QLineEdit*>(GetDlgItem(kIdPassword)))
        password->clear();
    auto* spin = qobject_cast<CUpDownControl*>(GetDlgItem(kIdLevelSpin));
    auto* level = qobject_cast<QLineEdit*>(GetDlgItem(kIdLevel));
    if (common([](const CServerUser& u) { return u.level; })) {
        if (spin)
            spin->SetPos(first.level);
        if (level)
            level->setText(first.level >= 0 ? QString::number(first.level) : QString());
    } else {
        if (spin)
            spin->SetPos(kNewUserLevel);
        if (level)
            level->clear();
    }
    // Checked only when each selected account has bit 0; a mixed selection shows as unchecked.
    if (auto* rights = qobject_cast<QCheckBox*>(GetDlgItem(kIdPanelRights)))
        rights->setChecked(common([](const CServerUser& u) { return u.panelRights & 1U; }) && (first.panelRights & 1U));
}

// The common path of the fields' edits: applies the change to each selected account, flags it for
// Apply and refreshes the rows in place. A rebuild would drop the selection and with it the target
// of the next edit.
void CServerUsersPropertyPage::changeSelected(const std::function<void(CServerUser&)>& change) {
    const std::vector<int> selected = Selection();
    if (selected.empty())
        return;
    for (const int i : selected) {
        CServerUser& user = m_accounts[size_t(i)].user;
        change(user);
        user.changed = true;
    }
    // Row texts and marks follow the accounts; the selection stays.
    if (m_list) {
        const QIcon mark = GetNoxModule().LoadLangIcon(kMarkIconId, 16, 16);
        for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = m_list->topLevelItem(row);
            const CServerUser& user = m_accounts[size_t(item->data(0, Qt::UserRole).toInt())].user;
            item->setText(0, user.login);
            item->setText(1, user.level >= 0 ? QString::number(user.level) : QString());
            item->setIcon(2, (user.panelRights & 1U) ? mark : QIcon());
        }
    }
    SetModified(true);
}

// The except argument is an index to leave out, that of the account being edited; -1 compares with
// them all. The comparison is case-sensitive.
bool CServerUsersPropertyPage::isListed(const QString& login, int except) const {
    for (size_t i = 0; i < m_accounts.size(); ++i)
        if (int(i) != except && m_accounts[i].user.login == login)
            return true;
    return false;
}

void CServerUsersPropertyPage::onLoginCommitted() {
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kIdLogin));
    const std::vector<int> selected = Selection();
    if (!edit || selected.empty())
        return;
    const QString login = edit->text();
    // Two accounts of one login cannot both exist on the gateway.
    if (selected.size() > 1 || isListed(login, selected.front())) {
        const CServerUser& first = m_accounts[size_t(selected.front())].user;
        // A single account gets its old login back in the field; several may differ, so the field
        // is emptied.
        edit->setText(selected.size() > 1 ? QString() : first.login);
        Tell(kLoginListed, QMessageBox::Warning, login);
        return;
    }
    EditedAccount& account = m_accounts[size_t(selected.front())];
    // Committing the same login again must not flag the account or turn it into a renamed one.
    if (account.user.login == login)
        return;
    // The gateway alters an account by its login: a renamed one is added under the
    // new login, and the old one deleted after that.
    if (!account.user.isNew) {
        // Must precede changeSelected, which overwrites the login. Setting isNew keeps a second
        // rename out of this branch: from a to b to c, renamedFrom stays a, the login the gateway
        // knows.
        account.renamedFrom = account.user.login;
        account.user.isNew = true;
    }
    changeSelected([&login](CServerUser& user) {
        user.login = login;
        // An empty login is stored but counts as unset, so Apply reports the account as incomplete
        // instead of sending it.
        user.loginSet = !login.isEmpty();
    });
}

// Gives the whole selection the same password; an empty text marks it as unset, which holds the
// accounts back in Apply.
void CServerUsersPropertyPage::onPasswordCommitted() {
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kIdPassword));
    if (!edit)
        return;
    const QString password = edit->text();
    changeSelected([&password](CServerUser& user) {
        user.password = password;
        user.passwordSet = !password.isEmpty();
    });
}

void CServerUsersPropertyPage::onLevelCommitted(int typed) {
    auto* spin = qobject_cast<CUpDownControl*>(GetDlgItem(kIdLevelSpin));
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kIdLevel));
    // A negative value stands for a text without a usable number: the accounts keep their level.
    if (!spin || !edit || typed < 0)
        return;
    if (typed > kMaxLevel) {
        spin->SetPos(kMaxLevel);
        edit->setText(QString::number(kMaxLevel));
    }
    const int level = std::min(typed, kMaxLevel);
    changeSelected([level](CServerUser& user) {
        user.level = level;
        user.levelSet = level >= 0 && level <= kMaxLevel;
    });
}

void CServerUsersPropertyPage::onPanelRightsClicked(bool checked) {
    changeSelected([checked](CServerUser& user) {
        // Only bit 0 changes: 6 becomes 7 when checked and 7 becomes 6 when unchecked, so the
        // other bits survive.
        user.panelRights = checked ? (user.panelRights | 1U) : (user.panelRights & ~1U);
        user.panelRightsSet = true;
    });
}

void CServerUsersPropertyPage::onAdd() {
    const QString login = GetNoxModule().LoadLangString(kNewUser);
    // The default login must be free, so a new account has to be renamed before the next one can
    // be added.
    if (isListed(login, -1)) {
        Tell(kLoginListed, QMessageBox::Warning, login);
        return;
    }
    CServerUser user;
    user.login = login;
    user.loginSet = true;
    user.level = kNewUserLevel;
    user.levelSet = true;
    user.isNew = true;
    m_accounts.push_back(makeAccount(std::move(user)));
    rebuildList();
    SetModified(true);
    if (m_list) {
        m_list->clearSelection();
        // The new account is last in the vector and so in the list. Making its row current also
        // selects it, which fills and enables the fields; only then can the login take the focus
        // and have text to select.
        m_list->setCurrentItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
    }
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kIdLogin))) {
        edit->setFocus();
        edit->selectAll();
    }
}

void CServerUsersPropertyPage::onDelete() {
    const std::vector<int> selected = Selection();
    if (selected.empty())
        return;
    Prompt::Message question;
    question.text = GetNoxModule().LoadLangString(kDeleteText);
    question.caption = GetNoxModule().LoadLangString(kDeleteCaption);
    question.icon = QMessageBox::Warning;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    if (GetPrompt().ShowMessage(this, question) != QMessageBox::Yes)
        return;
    // From the highest index down, so an erase does not move the ones still to come: with 1 and 3
    // selected, erasing 1 first would leave the other account at 2.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        EditedAccount& account = m_accounts[size_t(*it)];
        // Only what the gateway has is deleted there: under the login it knows.
        if (!account.renamedFrom.isEmpty()) {
            CServerUser old = account.user;
            old.login = account.renamedFrom;
            m_deleted.push_back(old);
        } else if (!account.user.isNew) {
            m_deleted.push_back(account.user);
        }
        m_accounts.erase(m_accounts.begin() + *it);
    }
    rebuildList();
    showNoSelection();
    SetModified(true);
}

void CServerUsersPropertyPage::onDownload() {
    if (IsWorking())
        return;
    if (IsModified() && !AskToLoseChanges(kLoseChangesText))
        return;
    // Emptied before the worker starts, so a failed download leaves an empty list and not outdated
    // accounts.
    m_accounts.clear();
    rebuildList();
    CServerConnection* connection = &Connection();
    StartWorker([connection](std::uint64_t handle, std::stop_token stop) {
        // Posted ahead of the command, so the page is told to lock and show progress before the
        // users are asked for.
        Post(handle, [](CAdminPropertyPage& page) {
            auto& users = static_cast<CServerUsersPropertyPage&>(page);
            users.setWorking(true);
            users.PostToDialog(WM_PAGE_LOAD_BEGIN);
            users.enableAccounts(false);
        });
        const auto result = connection->getUserList();
        const bool loaded = awaitCommand(*result, stop);
        Post(handle, [loaded, users = result->data()](CAdminPropertyPage& page) {
            static_cast<CServerUsersPropertyPage&>(page).onLoadEnd(loaded, users);
        });
    });
}

void CServerUsersPropertyPage::onLoadEnd(bool loaded, const std::vector<CServerUser>& users) {
    setWorking(false);
    PostToDialog(WM_PAGE_LOAD_END);
    // After a failure the list and Add stay disabled, and Download is the way to try again.
    m_loaded = loaded;
    if (loaded) {
        m_accounts.clear();
        for (const CServerUser& user : users)
            m_accounts.push_back(makeAccount(user));
    }
    enableAccounts(m_loaded);
    rebuildList();
    showNoSelection();
    // Pending deletions belong to the old list and go with it, whether the load worked or not;
    // onDownload has already asked about losing changes.
    m_deleted.clear();
    SetModified(false);
}

void CServerUsersPropertyPage::Apply() {
    if (IsWorking())
        return;
    // The snapshot is what is sent: the page stays free while the commands run.
    std::vector<CServerUser> deletions = m_deleted;
    std::vector<EditedAccount> accounts;
    for (const EditedAccount& account : m_accounts)
        if (account.user.isNew || account.user.changed)
            accounts.push_back(account);
    CServerConnection* connection = &Connection();
    const bool started = StartWorker([connection, deletions = std::move(deletions),
                                      accounts = std::move(accounts)](std::uint64_t handle, std::stop_token stop) {
        SaveOutcome outcome;
        // Waits for each command before the next one is sent and remembers a failure; a failed
        // command does not stop the rest.
        auto send = [&](const std::shared_ptr<const CServerConnection::FlagResult>& result) {
            const bool done = awaitCommand(*result, stop);
            outcome.allSucceeded = outcome.allSucceeded && done;
            return done;
        };
        // Deletions go first, so a login deleted here can be given to a new account in the same
        // save.
        for (const CServerUser& user : deletions) {
            // A stop request seen here ends the save without posting an outcome, so onSaveEnd does
            // not run.
            if (stop.stop_requested())
                return;
            if (send(connection->deleteUser(user)))
                outcome.deleted.insert(user.login);
        }
        for (const EditedAccount& account : accounts) {
            if (stop.stop_requested())
                return;
            // The connection would not queue it: say so now rather than after the wait.
            if (!queueable(account.user)) {
                outcome.allSucceeded = false;
                Post(handle, [login = account.user.login](CAdminPropertyPage& page) {
                    static_cast<CServerUsersPropertyPage&>(page).onIncompleteAccount(login);
                });
                continue;
            }
            const bool adding = account.user.isNew;
            if (!send(adding ? connection->addUser(account.user) : connection->alterUser(account.user)))
                continue;
            // Recorded before the old login is deleted: if that deletion fails, the account still
            // counts as saved and only its renameDone entry is absent.
            outcome.saved.insert(account.serial);
            if (adding && !account.renamedFrom.isEmpty()) {
                CServerUser old = account.user;
                old.login = account.renamedFrom;
                if (send(connection->deleteUser(old)))
                    outcome.renameDone.insert(account.serial);
            }
        }
        Post(handle, [outcome](CAdminPropertyPage& page) {
            static_cast<CServerUsersPropertyPage&>(page).onSaveEnd(outcome);
        });
    });
    if (!started)
        return;
    setWorking(true);
    PostToDialog(WM_PAGE_SAVE_BEGIN);
    enableAccounts(false);
}

void CServerUsersPropertyPage::onIncompleteAccount(const QString& login) {
    Tell(kAccountIncomplete, QMessageBox::Warning, login);
}

void CServerUsersPropertyPage::onSaveEnd(const SaveOutcome& outcome) {
    setWorking(false);
    PostToDialog(WM_PAGE_SAVE_END, outcome.allSucceeded ? 1 : 0);
    enableAccounts(true);
    // Deletions that failed stay queued for the next Apply.
    std::erase_if(m_deleted, [&](const CServerUser& user) { return outcome.deleted.count(user.login) != 0; });
    for (EditedAccount& account : m_accounts) {
        // An account that was not saved keeps its flags and former login, so the next Apply tries
        // it in the same way.
        if (outcome.saved.count(account.serial) == 0)
            continue;
        // The gateway has the account now, so a later edit is sent by alterUser and not addUser.
        account.user.isNew = false;
        account.user.changed = false;
        // Renamed from a to b: if the deletion of a went through, nothing is left over; if it
        // failed, the account is settled as b and a joins m_deleted.
        if (account.renamedFrom.isEmpty() || outcome.renameDone.count(account.serial) != 0) {
            account.renamedFrom.clear();
        } else {
            // The new login is there; the old one still is too, and goes next time.
            CServerUser old = account.user;
            old.login = account.renamedFrom;
            m_deleted.push_back(old);
            account.renamedFrom.clear();
        }
    }
    rebuildList();
    showNoSelection();
    // Leftover deletions count as unsaved changes, so the page stays modified until they have gone
    // through.
    const bool allSaved = outcome.allSucceeded && m_deleted.empty();
    SetModified(!allSaved);
    if (!outcome.allSucceeded)
        Tell(kSaveFailed, QMessageBox::Critical);
}

}  // namespace orca::admin
