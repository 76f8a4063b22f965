#pragma once
// One muted user's login; adding one names the dialog so.

#include "NoxModuleDialog.h"

class CServerSettingsEditMutedUserDialog : public CNoxModuleDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 214;
    static constexpr int kAddCaption = 187;

    explicit CServerSettingsEditMutedUserDialog(QWidget* parent = nullptr);

    void SetName(const QString& name) { m_name = name; }
    /// The login as typed, once confirmed.
    const QString& GetName() const { return m_name; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    QString m_name;
};
