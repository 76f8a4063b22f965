/*
 * Hosts the tab control and confirms its pages as one. CreateControl makes the control,
 * OnInitDialog then has it build the pages for m_connection, and OnOK applies them all before
 * closing. The connection and the tab count therefore have to be set before the dialog runs. Until
 * the control exists, Values gives defaults and GetPage gives null.
 */
#include "entry/ServerSettingsTabsHolderDialog.h"

#include "IPv4Address.h"
#include "ServerConnection.h"
#include "entry/ServerSettingsAbstractDialog.h"
#include "entry/ServerSettingsTabCtrl.h"

#include <algorithm>

CServerSettingsTabsHolderDialog::CServerSettingsTabsHolderDialog(QWidget* parent)
    : CNoxModuleDialog(kTemplateId, parent) {
    OnCommand(kOkCommand, [this] { OnOK(); });
    OnCommand(kIdCancel, [this] { OnCancel(); });
}

void CServerSettingsTabsHolderDialog::SetTabsCount(int count) {
    // Kept here as well because the control may not exist yet; CreateControl hands the count on.
    m_tabsCount = std::clamp(count, CServerSettingsTabCtrl::kMinTabs, CServerSettingsTabCtrl::kMaxTabs);
    if (m_tabs) m_tabs->SetTabsCount(m_tabsCount);
}

int CServerSettingsTabsHolderDialog::GetTabsCount() const { return m_tabsCount; }

const CServerSettingsValues& CServerSettingsTabsHolderDialog::Values() const {
    static const CServerSettingsValues none;
    return m_tabs ? static_cast<const CServerSettingsValues&>(*m_tabs) : none;
}

CServerSettingsAbstractDialog* CServerSettingsTabsHolderDialog::GetPage(int page) const {
    return m_tabs ? m_tabs->GetPage(page) : nullptr;
}

QWidget* CServerSettingsTabsHolderDialog::CreateControl(const orca::DialogControl& control, QWidget* parent) {
    if (control.id != kTabControlId) return nullptr;
    m_tabs = new CServerSettingsTabCtrl(parent);
    m_tabs->SetTabsCount(m_tabsCount);
    return m_tabs;
}

bool CServerSettingsTabsHolderDialog::OnInitDialog() {
    m_tabs->CreatePages(this, m_connection);
    // CreatePages silences the tab signal while it works, so the first page needs this explicit
    // call.
    m_tabs->ShowSelectedPage();
    return true;
}

void CServerSettingsTabsHolderDialog::SelectTab(int index) {
    if (m_tabs && index >= 0 && index < m_tabs->count()) m_tabs->setCurrentIndex(index);
}

void CServerSettingsTabsHolderDialog::NextTab() {
    if (m_tabs && m_tabs->count() > 0) SelectTab((m_tabs->currentIndex() + 1) % m_tabs->count());
}

void CServerSettingsTabsHolderDialog::PrevTab() {
    // Adding the count first keeps the dividend from going negative: from tab 0 of 4, (0 + 4 - 1)
    // % 4 = 3, whereas -1 % 4 is -1 in C++ and SelectTab would ignore it.
    if (m_tabs && m_tabs->count() > 0) SelectTab((m_tabs->currentIndex() + m_tabs->count() - 1) % m_tabs->count());
}

bool CServerSettingsTabsHolderDialog::event(QEvent* event) {
    if (event->type() == CServerSettingsAbstractDialog::kNextTabEvent) {
        NextTab();
        return true;
    }
    if (event->type() == CServerSettingsAbstractDialog::kPrevTabEvent) {
        PrevTab();
        return true;
    }
    return CNoxModuleDialog::event(event);
}

void CServerSettingsTabsHolderDialog::OnOK() {
    // If a page refuses, done is not called and the dialog stays open.
    if (!m_tabs || !m_tabs->ApplySettings()) return;
    // A server is never its own broadcast server.
    const CIPv4Address address(m_tabs->GetIP());
    // Comes after ApplySettings, so broadcast servers the pages have just stored are covered too.
    // A new server has no connection and skips this, as does an address that is not set.
    if (m_connection && address.isSet())
        m_connection->getManager().deleteBroadcastServers(address.toInAddr(), m_tabs->GetPort());
    done(kIdOk);
}
