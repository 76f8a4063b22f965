/*
 * Loads the edited connection's settings into members and from there into the controls, or shows
 * the defaults of a new server. The combo boxes write their members as soon as the choice changes,
 * while the text fields and check boxes are read in ApplySettings. That method returns true only
 * when the entry passes the shared checks, and the holder's getters read the members. The
 * connection itself is not changed here.
 */
#include "entry/ServerSettingsDialog.h"

#include "ServerConnection.h"
#include "entry/ServerEntryChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <array>

namespace {

using namespace orca::entry;

constexpr int kSavePasswordCheck = 1005;
constexpr int kConnectAtStartupCheck = 1066;
constexpr int kFilteringCombo = 1124;
constexpr int kPttKeyCombo = 1125;
constexpr int kPttSignalCombo = 1126;
constexpr int kPasswordMissingText = 138;

// Virtual-key codes by combo index; F10 (121) belongs to the window system's menus.
constexpr std::array<int, 12> kPttKeys{-1, 112, 113, 114, 115, 116, 117, 118, 119, 120, 122, 123};

// Selects `index` when the box has it; otherwise the box shows nothing and the
// stored value stays as it was.
void selectIfPresent(QComboBox* combo, int index) {
    // Index -1 clears the selection, and the handlers in OnInitDialog ignore it.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

}  // namespace

CServerSettingsDialog::CServerSettingsDialog(QWidget* parent) : CServerSettingsAbstractDialog(kTemplateId, parent) {}

int CServerSettingsDialog::PttKeyOfIndex(int index) {
    // Index 10 gives 122, F11, because F10 is left out of the table; an index outside the table
    // gives -1, the same as "none".
    return index >= 0 && index < static_cast<int>(kPttKeys.size()) ? kPttKeys[static_cast<size_t>(index)] : -1;
}

int CServerSettingsDialog::IndexOfPttKey(int key) {
    const auto it = std::find(kPttKeys.begin(), kPttKeys.end(), key);
    // Key -1 is in the table and gives index 0, "none"; a key that is not, such as 121, gives -1
    // and an empty box.
    return it == kPttKeys.end() ? -1 : static_cast<int>(it - kPttKeys.begin());
}

QLineEdit* CServerSettingsDialog::edit(int id) const { return qobject_cast<QLineEdit*>(GetDlgItem(id)); }
QCheckBox* CServerSettingsDialog::checkBox(int id) const { return qobject_cast<QCheckBox*>(GetDlgItem(id)); }
QComboBox* CServerSettingsDialog::comboBox(int id) const { return qobject_cast<QComboBox*>(GetDlgItem(id)); }

bool CServerSettingsDialog::OnInitDialog() {
    // A new server starts with SSL on, so its port text starts as the SSL default to match.
    m_portText = orca::entry::kSslPortText;
    if (CServerConnection* connection = GetConnection()) {
        m_name = connection->getName();
        m_address = connection->getIP().format();
        m_port = connection->getPort().value();
        m_portText = QString::number(m_port);
        m_ssl = connection->getPortSslFlag();
        m_login = connection->getLogin();
        m_password = connection->getPassword();
        m_filteringStrength = connection->getFilteringStrength();
        m_pttKey = connection->getPTTKey();
        m_lptBit = connection->getLPTBit();
        m_connectAtStartup = connection->getConnectAtStartup();
    }
    edit(kNameEdit)->setText(m_name);
    edit(kAddressEdit)->setText(m_address);
    edit(kPortEdit)->setText(m_portText);
    checkBox(kSslCheck)->setChecked(m_ssl);
    edit(kLoginEdit)->setText(m_login);
    QLineEdit* password = edit(kPasswordEdit);
    password->setEchoMode(QLineEdit::Password);
    password->setText(m_password);
    // A stored password is what marks the password as saved: it decides both the check box and
    // whether the field can be edited.
    password->setEnabled(!m_password.isEmpty());
    checkBox(kSavePasswordCheck)->setChecked(!m_password.isEmpty());
    selectIfPresent(comboBox(kFilteringCombo), m_filteringStrength);
    selectIfPresent(comboBox(kPttKeyCombo), IndexOfPttKey(m_pttKey));
    // The box starts with -1 at index 0, so the index is the bit plus one: the default 16 selects
    // index 17. Anything below -1 selects nothing.
    selectIfPresent(comboBox(kPttSignalCombo), m_lptBit >= -1 ? m_lptBit + 1 : -1);
    checkBox(kConnectAtStartupCheck)->setChecked(m_connectAtStartup);

    connect(checkBox(kSavePasswordCheck), &QCheckBox::clicked, this, [password](bool checked) {
        password->setEnabled(checked);
        if (checked) password->setFocus();
    });
    // Only the operator's click moves the port, never the box being set.
    connect(checkBox(kSslCheck), &QCheckBox::clicked, this, [this](bool checked) {
        QLineEdit* port = edit(kPortEdit);
        port->setText(orca::entry::sslSwitchedPort(port->text(), checked));
    });
    // A box that shows nothing (a stored value it does not offer) stores nothing.
    connect(comboBox(kFilteringCombo), &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) m_filteringStrength = index;
    });
    connect(comboBox(kPttKeyCombo), &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) m_pttKey = PttKeyOfIndex(index);
    });
    connect(comboBox(kPttSignalCombo), &QComboBox::currentIndexChanged, this, [this](int index) {
        // Undoes the shift made when the box was filled: index 17 stores bit 16.
        if (index >= 0) m_lptBit = index - 1;
    });

    QLineEdit* name = edit(kNameEdit);
    name->setFocus();
    name->deselect();
    return true;
}

bool CServerSettingsDialog::ApplySettings() {
    QLineEdit* password = edit(kPasswordEdit);
    // The values must follow the member order of ServerEntryText. A disabled password field counts
    // as empty, and the save box decides whether a password is required: unticked, the entry
    // passes without one and an earlier password is dropped.
    const orca::entry::ServerEntryText entry{
        edit(kNameEdit)->text(),
        edit(kAddressEdit)->text(),
        edit(kPortEdit)->text(),
        edit(kLoginEdit)->text(),
        password->isEnabled() ? password->text() : QString(),
        checkBox(kSavePasswordCheck)->isChecked(),
    };
    // These are taken before the check, so after a refusal the getters return the refused text
    // while m_port still has its earlier value; read them only after a true result.
    m_name = entry.name;
    m_address = entry.address;
    m_portText = entry.port;
    m_ssl = checkBox(kSslCheck)->isChecked();
    m_login = entry.login;
    m_password = entry.password;
    if (!orca::entry::acceptServerEntry(this, entry, kPasswordMissingText)) return false;
    m_address = CIPv4Address(entry.address).format();
    // Cannot be empty here, because acceptServerEntry has just read the same text with the same
    // function.
    m_port = *orca::entry::readPortText(entry.port);
    m_connectAtStartup = checkBox(kConnectAtStartupCheck)->isChecked();
    return true;
}
