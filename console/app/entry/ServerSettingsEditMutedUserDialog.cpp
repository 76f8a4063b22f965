/*
 * Passes one login through a single edit: m_name fills it at the start, an empty m_name also
 * switches the caption, and OnOK takes the text back.
 */
#include "entry/ServerSettingsEditMutedUserDialog.h"

#include "NoxModule.h"

#include <QLineEdit>

namespace {
constexpr int kNameEdit = 1065;
}

CServerSettingsEditMutedUserDialog::CServerSettingsEditMutedUserDialog(QWidget* parent)
    : CNoxModuleDialog(kTemplateId, parent) {}

bool CServerSettingsEditMutedUserDialog::OnInitDialog() {
    if (m_name.isEmpty()) setWindowTitle(GetNoxModule().LoadLangString(kAddCaption));
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kNameEdit));
    edit->setText(m_name);
    edit->setFocus();
    return true;
}

void CServerSettingsEditMutedUserDialog::OnOK() {
    // Stored exactly as typed; CServerSettingsMuteUsersDialog::askLogin does the trimming and the
    // check for duplicates.
    m_name = qobject_cast<QLineEdit*>(GetDlgItem(kNameEdit))->text();
    done(kIdOk);
}
