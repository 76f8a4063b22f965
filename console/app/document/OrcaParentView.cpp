/*
 * Shows the configured servers as one list and passes what the operator does there to the
 * document. Each item's data names its connection, so items can change places without the
 * connections moving; inserting and deleting must keep these values in step with the document. A
 * double click asks the document for the selected connection and either starts it or opens its
 * window. The context menu and the start of a server go through the document's command table.
 */
#include "document/OrcaParentView.h"

#include "HTMLListCtrl.h"
#include "IconHandle.h"
#include "NoxMenu.h"
#include "ServerConnection.h"
#include "document/DocumentCommandIds.h"
#include "document/OrcaDoc.h"
#include "document/ServerListImages.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>

COrcaParentView::COrcaParentView(COrcaDoc& doc, QWidget* parent)
    : QWidget(parent), doc_(doc), list_(new CHTMLListCtrl(this, kListId)) {
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setFocusPolicy(Qt::StrongFocus);
    // An icon that fails to load still gets a transparent image, because images are picked by
    // index: skipping one would shift every later state to the wrong picture. The failure is kept
    // in complete_.
    for (const int icon : kServerListIcons) {
        CIconHandle handle;
        if (!handle.Load(kStateImageSize, kStateImageSize, icon)) {
            complete_ = false;
            images_.emplace_back(kStateImageSize, kStateImageSize);
            images_.back().fill(Qt::transparent);
            continue;
        }
        images_.push_back(handle.GetHandle().pixmap(kStateImageSize, kStateImageSize));
    }
    list_->SetImageList(&images_);
    list_->SetExtendedStyle(CHTMLListCtrl::ItemImages);
    list_->installEventFilter(this);
    setFocusProxy(list_);
    connect(list_, &CHTMLListCtrl::notify, this,
            [this](int code, int id, const QString&, quint32, int) { onNotify(code, id); });
}

// images_ is destroyed with this class's members, before the QWidget base deletes the child list,
// so the pointer handed over by SetImageList would dangle in between.
COrcaParentView::~COrcaParentView() {
    // The list goes with its parent; it must not draw from the images meanwhile.
    list_->SetImageList(nullptr);
}

void COrcaParentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    list_->setGeometry(0, 0, event->size().width(), event->size().height());
}

bool COrcaParentView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
            // F1 maps to kVirtualKeyF1 itself and F5 to kVirtualKeyF1 + 4. Returning true keeps
            // the key from the list, which holds the focus and would otherwise handle it.
            doc_.OnFunctionKey(kVirtualKeyF1 + (key - Qt::Key_F1));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int COrcaParentView::InsertServerItem(const QString& text, int image, int data, bool select) {
    const int item = list_->InsertItem(text, image, CHTMLListCtrl::KindMarkup);
    list_->SetItemData(item, static_cast<quint32>(data));
    if (select) {
        list_->SetSelectedItem(item);
        list_->EnsureVisible(item);
    }
    list_->viewport()->update();
    return item;
}

void COrcaParentView::DeleteServerItem(int item) {
    if (item < 0 || item >= GetItemCount()) return;
    // Read before the deletion, since afterwards this position belongs to the next item or to
    // none.
    const int removed = GetItemData(item);
    list_->DeleteItem(item);
    for (int i = 0; i < GetItemCount(); ++i) {
        const int data = GetItemData(i);
        // With data 2, 0, 3, 1, deleting the item holding 1 leaves 2, 0, 3, which becomes 1, 0, 2.
        // Items may stand in any order, so the whole list is walked.
        if (data > removed) SetItemData(i, data - 1);
    }
}

void COrcaParentView::SetServerItemText(int item, const QString& text) {
    if (item < 0 || item >= GetItemCount()) return;
    list_->SetItemText(item, text, false);
}

int COrcaParentView::GetItemImage(int item) const { return list_->GetItemImage(item); }

void COrcaParentView::SetItemImage(int item, int image) {
    if (item < 0 || item >= GetItemCount()) return;
    list_->SetItemImage(item, image);
}

int COrcaParentView::GetItemData(int item) const { return static_cast<int>(list_->GetItemData(item)); }

void COrcaParentView::SetItemData(int item, int value) {
    if (item < 0 || item >= GetItemCount()) return;
    list_->SetItemData(item, static_cast<quint32>(value));
}

int COrcaParentView::GetSelectedItem() const { return list_->GetSelectedItem(); }

void COrcaParentView::SetSelectedItem(int item) { list_->SetSelectedItem(item); }

int COrcaParentView::GetItemCount() const { return list_->GetItemCount(); }

QString COrcaParentView::GetItemText(int item) const { return list_->GetItemText(item); }

void COrcaParentView::MoveSelectedItemUp() {
    const int selected = GetSelectedItem();
    // Covers both no selection (-1) and the first item, which has nothing above it.
    if (selected <= 0 || selected >= GetItemCount()) return;
    list_->SwapItems(selected, selected - 1);
    list_->SetSelectedItem(selected - 1);
    list_->EnsureVisible(selected - 1);
    list_->viewport()->update();
}

void COrcaParentView::MoveSelectedItemDown() {
    const int selected = GetSelectedItem();
    // In a list of four, item 3 stops here because 3 + 1 reaches the count.
    if (selected < 0 || selected + 1 >= GetItemCount()) return;
    list_->SwapItems(selected, selected + 1);
    list_->SetSelectedItem(selected + 1);
    list_->EnsureVisible(selected + 1);
    list_->viewport()->update();
}

void COrcaParentView::onNotify(int code, int) {
    if (code == CHTMLListCtrl::DoubleClicked) {
        ActivateSelected();
    } else if (code == CHTMLListCtrl::RightPressed) {
        showContextMenu();
    }
}

void COrcaParentView::ActivateSelected() {
    const int selected = GetSelectedItem();
    const std::shared_ptr<CServerConnection> connection = doc_.GetServerAt(selected);
    // Also ends the call when nothing is selected, as the document has no connection for that
    // position.
    if (!connection) return;
    if (!connection->isConnected()) {
        doc_.Commands().RunCommand(COrcaDoc::StartCommandFor(*connection));
        return;
    }
    // Known once the link is up: no waiting for the login's answer here.
    if (connection->getManager().isAdmin() == 1) {
        doc_.ActivateServerPropertyDialog(*connection);
    } else {
        doc_.ActivateRadioPanel(*connection);
    }
}

// The caller owns the returned menu and must keep it while using the popup inside it. Null means
// that the template or its first submenu is missing, so a non-null result always has submenu 0.
std::unique_ptr<CNoxMenu> COrcaParentView::BuildContextMenu() {
    auto menu = std::make_unique<CNoxMenu>();
    if (!menu->LoadMenu(kContextMenu)) return nullptr;
    CNoxMenu* popup = menu->GetSubMenu(0);
    if (!popup) return nullptr;
    popup->MakeOwnerDraw(CNoxMenu::kDefault | CNoxMenu::kCompact);
    doc_.Commands().UpdatePopupState(*popup->GetMenu());
    return menu;
}

void COrcaParentView::showContextMenu() {
    std::unique_ptr<CNoxMenu> menu = BuildContextMenu();
    if (!menu) return;
    QMenu* popup = menu->GetSubMenu(0)->GetMenu();
    // Right-aligned at the pointer, as the platform's context menus open.
    QPoint at = QCursor::pos();
    // With the pointer at x 500 and a popup 180 wide, the menu opens at x 320.
    at.rx() -= popup->sizeHint().width();
    QAction* chosen = popup->exec(at);
    // exec blocks until the menu closes and yields null when it is dismissed; an id of 0 runs no
    // command.
    if (const int id = CNoxMenu::CommandId(chosen)) doc_.Commands().RunCommand(id);
}
