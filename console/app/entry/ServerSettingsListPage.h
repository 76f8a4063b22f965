#pragma once
// A page over one list of entries of the connection's link: add, edit and delete by
// the context menu, by Insert and Delete on the list, and by a double click.

#include "entry/ServerSettingsAbstractDialog.h"

#include <QPointer>

class QAbstractItemView;

class CServerSettingsListPage : public CServerSettingsAbstractDialog {
    Q_OBJECT
public:
    static constexpr int kAddCommand = 1210;
    static constexpr int kDeleteCommand = 1211;
    static constexpr int kEditCommand = 1212;
    /// Context menus: with an item selected, and without.
    static constexpr int kItemMenu = 213;
    static constexpr int kEmptyMenu = 214;

    CServerSettingsListPage(int templateId, int listId, QWidget* parent = nullptr);

    QAbstractItemView* ListView() const;
    /// The first selected row, -1 for none.
    int SelectedRow() const;
    int RowCount() const;
    /// The context menu the list shows now.
    int ContextMenuId() const { return SelectedRow() >= 0 ? kItemMenu : kEmptyMenu; }
    /// Shows the context menu at a global position and runs the command chosen.
    void ShowContextMenu(const QPoint& globalPos);

protected:
    /// Puts the list to work; until then it is the template's and takes no command.
    void BindList();
    bool IsBound() const { return m_bound; }
    virtual void AddEntry() = 0;
    virtual void EditEntry(int row) = 0;
    /// After a row went; `empty` when it was the last.
    virtual void OnEntryDeleted(bool empty);
    bool OnPageKey(QObject* watched, QKeyEvent& key) override;

private:
    void deleteSelected();
    void selectRow(int row);

    int m_listId;
    bool m_bound = false;
};
