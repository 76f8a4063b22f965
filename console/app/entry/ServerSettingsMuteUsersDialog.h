#pragma once
// The muted users page: the remote PTT users whose transmissions the arbiter passes
// over on the edited connection. The link's list changes only when the entry dialog
// is confirmed.

#include "entry/ServerSettingsListPage.h"

class QListWidget;

class CServerSettingsMuteUsersDialog : public CServerSettingsListPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 206;
    static constexpr int kListId = 1046;

    explicit CServerSettingsMuteUsersDialog(QWidget* parent = nullptr);

    /// Replaces the link's muted users with the list.
    bool ApplySettings() override;
    /// The logins in list order.
    QStringList Logins() const;

protected:
    bool OnInitDialog() override;
    void AddEntry() override;
    void EditEntry(int row) override;

private:
    QListWidget* list() const;
    /// The login the dialog confirms, trimmed; empty when cancelled, blank, or
    /// already listed.
    QString askLogin(const QString& current);
    void insertLogin(const QString& login);
};
