/*
 * Asks for a password modally and returns it with the save choice, or nothing unless the dialog
 * ends through a confirmed OK. OnInitDialog resets the fields, confirm stores both results, and
 * Ask reads them once DoModal has returned. An empty entry brings a warning and leaves the dialog
 * open.
 */
#include "PasswordDialog.h"

#include "CentreOnOwner.h"
#include "NoxModule.h"

#include <QCheckBox>
#include <QLineEdit>

CPasswordDialog::CPasswordDialog(QWidget* parent) : CNoxModuleDialog(kTemplateId, parent) {
    OnCommand(kOkButton, [this] { confirm(); });
}

QLineEdit* CPasswordDialog::edit() const { return qobject_cast<QLineEdit*>(GetDlgItem(kPasswordEdit)); }

QCheckBox* CPasswordDialog::saveBox() const { return qobject_cast<QCheckBox*>(GetDlgItem(kSaveBox)); }

bool CPasswordDialog::OnInitDialog() {
    if (QLineEdit* field = edit()) {
        // The template asks for hidden characters; the field holds a secret whatever it says.
        field->setEchoMode(QLineEdit::Password);
        field->clear();
        field->setFocus();
    }
    if (QCheckBox* box = saveBox()) box->setChecked(false);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    orca::centreOnOwner(*this);
    return true;
}

void CPasswordDialog::confirm() {
    const QLineEdit* field = edit();
    const QCheckBox* box = saveBox();
    const QString typed = field ? field->text() : QString();
    m_save = box && box->isChecked();
    // The text is not trimmed, so a single space counts as a password. A missing field reads as
    // empty and is refused too.
    if (!typed.isEmpty()) {
        m_password = typed;
        done(kIdOk);
        return;
    }
    orca::Prompt::Message message;
    message.text = GetNoxModule().LoadLangString(kNoPasswordText);
    message.caption = GetNoxModule().LoadLangString(kNoPasswordCaption);
    message.icon = QMessageBox::Warning;
    orca::GetPrompt().ShowMessage(this, message);
}

std::optional<orca::Prompt::PasswordAnswer> CPasswordDialog::Ask(QWidget* parent) {
    CPasswordDialog dialog(parent);
    if (dialog.DoModal() != kIdOk) return std::nullopt;
    return orca::Prompt::PasswordAnswer{dialog.GetPassword(), dialog.GetSavePassword()};
}
