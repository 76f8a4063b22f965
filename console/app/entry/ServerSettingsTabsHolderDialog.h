#pragma once
// The server-list entry dialog: the server's pages on a tab control, confirmed
// together. The document runs it to add a server (two tabs) or to edit one (four).

#include "NoxModuleDialog.h"
#include "entry/ServerSettingsValues.h"

class CServerConnection;
class CServerSettingsAbstractDialog;
class CServerSettingsTabCtrl;

class CServerSettingsTabsHolderDialog : public CNoxModuleDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 205;
    static constexpr int kTabControlId = 1130;
    static constexpr int kOkCommand = 1007;

    explicit CServerSettingsTabsHolderDialog(QWidget* parent = nullptr);

    /// The server being edited (its pages are filled from it); none for a new one.
    void SetConnection(CServerConnection* connection) { m_connection = connection; }
    /// Clamped to 2 to 4; set before the dialog runs.
    void SetTabsCount(int count);
    int GetTabsCount() const;

    /// The values of the pages, read after OK.
    const CServerSettingsValues& Values() const;
    /// Null until the dialog exists.
    CServerSettingsTabCtrl* TabCtrl() const { return m_tabs; }
    CServerSettingsAbstractDialog* GetPage(int page) const;

    void SelectTab(int index);
    /// The next and the previous tab, wrapping over the tabs shown.
    void NextTab();
    void PrevTab();

protected:
    QWidget* CreateControl(const orca::DialogControl& control, QWidget* parent) override;
    bool OnInitDialog() override;
    void OnOK() override;
    bool event(QEvent* event) override;

private:
    CServerConnection* m_connection = nullptr;
    CServerSettingsTabCtrl* m_tabs = nullptr;
    int m_tabsCount = 2;
};
