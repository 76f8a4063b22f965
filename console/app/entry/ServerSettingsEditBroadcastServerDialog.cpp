/*
 * Fills the controls from m_entry in OnInitDialog and writes them back in OnOK, so SetEntry has to
 * come before the dialog runs. m_entry changes in OnOK only once acceptServerEntry agrees; a
 * refused entry leaves GetEntry as it was set.
 */
#include "entry/ServerSettingsEditBroadcastServerDialog.h"

#include "entry/ServerEntryChecks.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

using namespace orca::entry;

constexpr int kPasswordMissingText = 140;

}  // namespace

CServerSettingsEditBroadcastServerDialog::CServerSettingsEditBroadcastServerDialog(QWidget* parent)
    : CNoxModuleDialog(kTemplateId, parent) {}

bool CServerSettingsEditBroadcastServerDialog::OnInitDialog() {
    auto edit = [this](int id) { return qobject_cast<QLineEdit*>(GetDlgItem(id)); };
    edit(kNameEdit)->setText(m_entry.name);
    edit(kAddressEdit)->setText(m_entry.address);
    edit(kPortEdit)->setText(m_entry.port);
    edit(kLoginEdit)->setText(m_entry.login);
    edit(kPasswordEdit)->setEchoMode(QLineEdit::Password);
    edit(kPasswordEdit)->setText(m_entry.password);
    auto* ssl = qobject_cast<QCheckBox*>(GetDlgItem(kSslCheck));
    ssl->setChecked(m_entry.ssl);
    // clicked fires for the user's own toggles and not for setChecked, so filling the form never
    // rewrites the stored port. The lambda keeps the port edit itself, not its text, so it works
    // on what is typed at that moment.
    connect(ssl, &QCheckBox::clicked, this, [port = edit(kPortEdit)](bool checked) {
        port->setText(orca::entry::sslSwitchedPort(port->text(), checked));
    });
    QLineEdit* name = edit(kNameEdit);
    name->setFocus();
    name->setCursorPosition(0);
    return true;
}

void CServerSettingsEditBroadcastServerDialog::OnOK() {
    auto text = [this](int id) { return qobject_cast<QLineEdit*>(GetDlgItem(id))->text(); };
    const orca::entry::ServerEntryText entry{text(kNameEdit), text(kAddressEdit), text(kPortEdit),
                                             text(kLoginEdit), text(kPasswordEdit), true};
    // On refusal neither m_entry nor done is reached, so the typed text stays in the open dialog.
    if (!orca::entry::acceptServerEntry(this, entry, kPasswordMissingText)) return;
    m_entry = Entry{entry.name, entry.address, entry.port,
                    qobject_cast<QCheckBox*>(GetDlgItem(kSslCheck))->isChecked(), entry.login, entry.password};
    done(kIdOk);
}
