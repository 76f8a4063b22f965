#pragma once
// Asks for a server's gateway password when it is to be connected and has none
// stored, and whether to keep it.

#include "NoxModuleDialog.h"
#include "Prompt.h"

#include <optional>

class QCheckBox;
class QLineEdit;

class CPasswordDialog : public CNoxModuleDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 141;
    static constexpr int kPasswordEdit = 1003;
    static constexpr int kSaveBox = 1066;
    /// The dialog's OK: not the platform's 1, so Enter reaches it as the default button.
    static constexpr int kOkButton = 1007;
    static constexpr int kNoPasswordCaption = 139;
    static constexpr int kNoPasswordText = 140;

    explicit CPasswordDialog(QWidget* parent = nullptr);

    QString GetPassword() const { return m_password; }
    bool GetSavePassword() const { return m_save; }

    /// The question as the widget prompt runs it.
    static std::optional<orca::Prompt::PasswordAnswer> Ask(QWidget* parent);

protected:
    bool OnInitDialog() override;

private:
    void confirm();
    QLineEdit* edit() const;
    QCheckBox* saveBox() const;

    QString m_password;
    bool m_save = false;
};
