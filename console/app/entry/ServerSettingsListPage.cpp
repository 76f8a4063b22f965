/*
 * Turns menu commands, keys and double clicks on one list into add, edit and delete, leaving
 * AddEntry and EditEntry to the derived page. Nothing is acted on until that page calls BindList,
 * which sets m_bound. Deleting is done here on the list's model, followed by the OnEntryDeleted
 * hook and a new selection.
 */
#include "entry/ServerSettingsListPage.h"

#include "NoxMenu.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>

CServerSettingsListPage::CServerSettingsListPage(int templateId, int listId, QWidget* parent)
    : CServerSettingsAbstractDialog(templateId, parent), m_listId(listId) {
    // The handlers are registered at construction, before BindList can have run, so m_bound is
    // tested when a command arrives and not here.
    OnCommand(kAddCommand, [this] {
        if (m_bound) AddEntry();
    });
    OnCommand(kEditCommand, [this] {
        if (m_bound && SelectedRow() >= 0) EditEntry(SelectedRow());
    });
    OnCommand(kDeleteCommand, [this] {
        if (m_bound) deleteSelected();
    });
}

QAbstractItemView* CServerSettingsListPage::ListView() const {
    return qobject_cast<QAbstractItemView*>(GetDlgItem(m_listId));
}

int CServerSettingsListPage::SelectedRow() const {
    const QAbstractItemView* list = ListView();
    if (!list || !list->selectionModel()) return -1;
    // selectedRows promises no order, so the smallest row is searched for: rows 5 and 2 give 2.
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows) {
        if (first < 0 || index.row() < first) first = index.row();
    }
    return first;
}

int CServerSettingsListPage::RowCount() const { return ListView() ? ListView()->model()->rowCount() : 0; }

void CServerSettingsListPage::BindList() {
    QAbstractItemView* list = ListView();
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates; mapping from the list itself
    // would shift the menu by the frame and any header.
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& pos) { ShowContextMenu(list->viewport()->mapToGlobal(pos)); });
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) EditEntry(index.row());
    });
    m_bound = true;
}

void CServerSettingsListPage::ShowContextMenu(const QPoint& globalPos) {
    CNoxMenu menu;
    if (!menu.LoadMenu(ContextMenuId())) return;
    menu.MakeOwnerDraw(CNoxMenu::kDefault);
    CNoxMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    // exec blocks until the menu closes and returns null when it is dismissed, in which case no
    // command runs. The action belongs to the menu, so its id is read while the menu is still
    // alive.
    if (const QAction* chosen = popup->GetMenu()->exec(globalPos)) RunCommand(CNoxMenu::CommandId(chosen));
}

void CServerSettingsListPage::OnEntryDeleted(bool) {}

bool CServerSettingsListPage::OnPageKey(QObject* watched, QKeyEvent& key) {
    // Only the list's own keys: Delete in an edit of the page deletes a character.
    if (!m_bound || watched != ListView()) return false;
    if (key.key() == Qt::Key_Insert) {
        AddEntry();
        return true;
    }
    if (key.key() == Qt::Key_Delete) {
        deleteSelected();
        return true;
    }
    return false;
}

// The selection stays at the same place, so repeated deletes walk through the list. With four
// rows, deleting row 1 selects the entry that moved up into row 1, while deleting row 3 leaves
// three rows and selects min(3, 2) = 2. An emptied list selects nothing.
void CServerSettingsListPage::deleteSelected() {
    const int row = SelectedRow();
    if (row < 0) return;
    ListView()->model()->removeRow(row);
    const int left = RowCount();
    OnEntryDeleted(left == 0);
    if (left > 0) selectRow(std::min(row, left - 1));
}

void CServerSettingsListPage::selectRow(int row) {
    QAbstractItemView* list = ListView();
    const QModelIndex index = list->model()->index(row, 0);
    list->setCurrentIndex(index);
    list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->setFocus();
}
