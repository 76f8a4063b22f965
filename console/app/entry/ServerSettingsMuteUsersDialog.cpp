/*
 * Edits a copy of the connection's muted logins: OnInitDialog reads them into a sorted list, the
 * dialog for one login changes that list, and ApplySettings writes the whole of it back. Without a
 * connection the list is never bound, and the page takes no commands and applies nothing.
 */
#include "entry/ServerSettingsMuteUsersDialog.h"

#include "ServerConnection.h"
#include "entry/ServerSettingsEditMutedUserDialog.h"

#include <QListWidget>

namespace {

// Listed by login as the operator reads them, case aside.
class LoginItem final : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    // Logins differing only in case are separate entries, so a tie is settled by the exact text.
    // "anna" comes before "Bob", and "Bob" before "bob"; without the second comparison the last
    // two would count as equal and have no fixed order.
    bool operator<(const QListWidgetItem& other) const override {
        const int order = text().compare(other.text(), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : text() < other.text();
    }
};

}  // namespace

CServerSettingsMuteUsersDialog::CServerSettingsMuteUsersDialog(QWidget* parent)
    : CServerSettingsListPage(kTemplateId, kListId, parent) {}

QListWidget* CServerSettingsMuteUsersDialog::list() const { return qobject_cast<QListWidget*>(ListView()); }

bool CServerSettingsMuteUsersDialog::OnInitDialog() {
    CServerConnection* connection = GetConnection();
    if (!connection) return true;
    list()->setSortingEnabled(true);
    BindList();
    connection->iterateMutedUsers([this](const QString& login) { insertLogin(login); });
    return true;
}

void CServerSettingsMuteUsersDialog::insertLogin(const QString& login) {
    list()->addItem(new LoginItem(login));
    list()->sortItems();
}

QStringList CServerSettingsMuteUsersDialog::Logins() const {
    QStringList logins;
    for (int row = 0; row < list()->count(); ++row) logins << list()->item(row)->text();
    return logins;
}

QString CServerSettingsMuteUsersDialog::askLogin(const QString& current) {
    CServerSettingsEditMutedUserDialog dialog(this);
    dialog.SetName(current);
    if (dialog.DoModal() != kIdOk) return {};
    // Trimming comes before the search, so " bob " is caught as a duplicate of "bob". Confirming
    // an edit without a change finds the entry itself and returns empty, which EditEntry takes as
    // nothing to do.
    const QString login = dialog.GetName().trimmed();
    // Logins are told apart as the arbiter tells them: case counts.
    if (login.isEmpty() || !list()->findItems(login, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) return {};
    return login;
}

void CServerSettingsMuteUsersDialog::AddEntry() {
    const QString login = askLogin({});
    if (!login.isEmpty()) insertLogin(login);
}

void CServerSettingsMuteUsersDialog::EditEntry(int row) {
    QListWidgetItem* item = list()->item(row);
    if (!item) return;
    const QString login = askLogin(item->text());
    if (login.isEmpty()) return;
    // Sorting can move the item, so the row passed in may name another entry from here on.
    item->setText(login);
    list()->sortItems();
}

bool CServerSettingsMuteUsersDialog::ApplySettings() {
    CServerConnection* connection = GetConnection();
    // Returning true lets the other pages go on applying. The IsBound test also keeps a list that
    // was never filled from wiping the stored logins.
    if (!connection || !IsBound()) return true;
    connection->getManager().removeAllMutedUsers();
    for (const QString& login : Logins()) connection->addMutedUser(login);
    return true;
}
