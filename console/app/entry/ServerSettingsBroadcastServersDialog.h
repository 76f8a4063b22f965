#pragma once
// The broadcasting servers page: the servers that take the microphone, or the relayed
// audio, of the edited connection; its connection mode after start-up; and where and
// how its recordings are kept. The link's list changes only when the entry dialog is
// confirmed, and its branches follow at the next login.

#include "entry/ServerSettingsEditBroadcastServerDialog.h"
#include "entry/ServerSettingsListPage.h"

class CPathEllipsisLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CServerSettingsBroadcastServersDialog : public CServerSettingsListPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 215;
    static constexpr int kListId = 1139;
    /// Where an item keeps what no column shows.
    static constexpr int kSslRole = Qt::UserRole;
    static constexpr int kPasswordRole = Qt::UserRole + 1;

    using Entry = CServerSettingsEditBroadcastServerDialog::Entry;

    explicit CServerSettingsBroadcastServersDialog(QWidget* parent = nullptr);

    /// Replaces the link's broadcast servers with the list and takes the mode and the
    /// recording settings.
    bool ApplySettings() override;
    int GetConnectMode() const override { return m_connectMode; }
    QString GetRecordingsFolder() const override { return m_recordingsFolder; }
    int GetRecordingsInactivityPeriod() const override { return m_inactivityPeriod; }

    /// The mode the radio buttons chose so far.
    int WorkingMode() const { return m_workingMode; }
    /// The entry a row shows, password included.
    Entry EntryAt(int row) const;

protected:
    bool OnInitDialog() override;
    QWidget* CreateControl(const orca::DialogControl& control, QWidget* parent) override;
    void AddEntry() override;
    void EditEntry(int row) override;
    void OnEntryDeleted(bool empty) override;

private:
    QTreeWidget* list() const;
    void setUpList();
    void insertEntry(const Entry& entry);
    void showEntry(QTreeWidgetItem& item, const Entry& entry) const;
    /// Whether another row (not `ignoredRow`) has the entry's address and port; says so.
    bool refuseDuplicate(const Entry& entry, int ignoredRow);
    void setWorkingMode(int mode);
    void chooseFolder();

    CPathEllipsisLabel* m_folderLabel = nullptr;
    int m_connectMode = 0;
    int m_workingMode = 0;
    QString m_recordingsFolder;
    int m_inactivityPeriod = 0;
};
