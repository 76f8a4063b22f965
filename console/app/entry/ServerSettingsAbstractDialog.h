#pragma once
// A page of the server-list entry dialog: a child dialog over the holder's tab
// control. Enter, Escape, Page Down and Page Up belong to the holder on every page,
// whichever control has the focus, so they never reach the page's own controls.

#include "NoxModuleDialog.h"
#include "entry/ServerSettingsValues.h"

#include <QEvent>

class CServerConnection;
class QKeyEvent;

class CServerSettingsAbstractDialog : public CNoxModuleDialog, public CServerSettingsValues {
    Q_OBJECT
public:
    /// Events a page sends its holder to select the next or the previous tab.
    static constexpr QEvent::Type kNextTabEvent = static_cast<QEvent::Type>(QEvent::User + 40);
    static constexpr QEvent::Type kPrevTabEvent = static_cast<QEvent::Type>(QEvent::User + 41);
    /// The holder's OK command.
    static constexpr int kHolderOk = 1007;

    explicit CServerSettingsAbstractDialog(int templateId, QWidget* parent = nullptr);

    /// The connection being edited; null while a server is being added. Set before
    /// the page is created.
    void SetConnection(CServerConnection* connection) { m_connection = connection; }
    CServerConnection* GetConnection() const { return m_connection; }

    /// Checks and takes the page's values; false keeps the holder open.
    virtual bool ApplySettings() { return false; }

    bool CreateAsChild(QWidget* parent) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// A key of the page's own, after the holder's keys; true when consumed.
    virtual bool OnPageKey(QObject* watched, QKeyEvent& key);
    // A page never ends by itself: its OK and Cancel are the holder's.
    void OnOK() override;
    void OnCancel() override;

private:
    void sendToHolder(int command);
    void sendToHolder(QEvent::Type type);

    CServerConnection* m_connection = nullptr;
};
