#pragma once
// One broadcast server's data: name, address, port with SSL, login and password.

#include "NoxModuleDialog.h"

class CServerSettingsEditBroadcastServerDialog : public CNoxModuleDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 216;

    struct Entry {
        QString name;
        QString address;
        QString port = QStringLiteral("5556");
        bool ssl = true;
        QString login;
        QString password;
    };

    explicit CServerSettingsEditBroadcastServerDialog(QWidget* parent = nullptr);

    void SetEntry(const Entry& entry) { m_entry = entry; }
    /// The entry as confirmed (as set until then).
    const Entry& GetEntry() const { return m_entry; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    Entry m_entry;
};
