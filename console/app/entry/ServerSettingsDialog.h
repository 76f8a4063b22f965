#pragma once
// The main page of the server-list entry dialog: the server's name, address, port
// and SSL, the login and password, and how the panel filters and keys the radio.

#include "entry/ServerSettingsAbstractDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class CServerSettingsDialog : public CServerSettingsAbstractDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 140;
    /// A new server's PTT signal: "USB Bit 7".
    static constexpr int kDefaultLptBit = 16;

    explicit CServerSettingsDialog(QWidget* parent = nullptr);

    /// The PTT key combo box: index 0 none, 1 to 9 F1 to F9, 10 and 11 F11 and F12.
    static int PttKeyOfIndex(int index);
    /// -1 for a key the box does not offer (F10 among them).
    static int IndexOfPttKey(int key);

    bool ApplySettings() override;
    QString GetServerName() const override { return m_name; }
    QString GetIP() const override { return m_address; }
    int GetPort() const override { return m_port; }
    int GetPortSslFlag() const override { return m_ssl ? 1 : 0; }
    QString GetLogin() const override { return m_login; }
    QString GetPassword() const override { return m_password; }
    int GetFilteringStrength() const override { return m_filteringStrength; }
    int GetPTTKey() const override { return m_pttKey; }
    int GetLPTBit() const override { return m_lptBit; }
    int GetConnectAtStartup() const override { return m_connectAtStartup ? 1 : 0; }

protected:
    bool OnInitDialog() override;

private:
    QLineEdit* edit(int id) const;
    QCheckBox* checkBox(int id) const;
    QComboBox* comboBox(int id) const;

    QString m_name;
    QString m_address;
    QString m_portText;
    int m_port = -1;
    bool m_ssl = true;
    QString m_login;
    QString m_password;
    int m_filteringStrength = 0;
    int m_pttKey = -1;
    int m_lptBit = kDefaultLptBit;
    bool m_connectAtStartup = false;
};
