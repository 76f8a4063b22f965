/*
 * Runs a dialog of several pages, one visible at a time, whose changes are applied or cancelled
 * together. CreateControl makes the icon list and the page frame, after which AddPage can fill
 * both; a list choice leads through onItemChanged to ShowPage, and changes made in code are
 * mirrored back by selectListItem with the list's signals blocked. Each page keeps its own
 * modified mark. The dialog recounts those marks after a notice, an apply or a removal, and
 * enables Apply when at least one is set.
 */
#include "NoxPropertyDialog.h"

#include "ControlId.h"
#include "PageCaptionDelegate.h"

#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QThread>

#include <algorithm>

namespace {

// Every page, shown or hidden, lies on the whole frame: a stack only sizes the
// page it shows.
class CPageFrame : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QStackedWidget::resizeEvent(event);
        for (int i = 0; i < count(); ++i)
            widget(i)->setGeometry(contentsRect());
    }
};

}  // namespace

CNoxPropertyPage::CNoxPropertyPage(int templateId, QIcon icon, QString caption, QWidget* parent)
    : CResizableFormView(templateId, parent), m_pageId(templateId), m_icon(std::move(icon)),
      m_caption(std::move(caption)) {}

void CNoxPropertyPage::SetModified(bool modified, bool notify) {
    // Stored before the signal goes out, because the dialog's handler reads the mark back from the
    // page. Without notify, Apply keeps its state until the next recount.
    m_modified.store(modified);
    // Emitted on the page's thread the dialog handles it at once; from a worker the
    // connection queues it to the dialog's thread and this returns without waiting.
    if (notify)
        emit pageModified(m_pageId, modified);
}

void CNoxPropertyPage::OnInitialUpdate() {
    CResizableFormView::OnInitialUpdate();
    m_initialized = true;
}

CNoxPropertyDialog::CNoxPropertyDialog(int templateId, QWidget* parent) : CNoxModuleDialog(templateId, parent) {
    OnCommand(kIdOkButton, [this] {
        ApplyChanges();
        done(kIdOk);
    });
    OnCommand(kIdCancelButton, [this] { OnCancel(); });
    OnCommand(kIdApplyButton, [this] { ApplyChanges(); });
}

CNoxPropertyDialog::~CNoxPropertyDialog() {
    // Pages go with the frame; their notices must not reach a half-destroyed dialog.
    for (CNoxPropertyPage* page : m_pages)
        disconnect(page, nullptr, this, nullptr);
}

// A template without one of these controls leaves its pointer null. Without the list, pages still
// switch through ShowPage; without the frame, AddPage refuses every page.
QWidget* CNoxPropertyDialog::CreateControl(const orca::DialogControl& control, QWidget* parent) {
    if (control.id == kIdPageList) {
        m_list = new QListWidget(parent);
        m_list->setViewMode(QListView::IconMode);
        m_list->setIconSize(QSize(kIconSize, kIconSize));
        m_list->setMovement(QListView::Static);
        // Rows of one cell each (see the grid in OnInitDialog): icons centred over captions.
        m_list->setFlow(QListView::LeftToRight);
        m_list->setWrapping(true);
        m_list->setResizeMode(QListView::Adjust);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setWordWrap(true);
        m_list->setItemDelegate(new orca::PageCaptionDelegate(QSize(kIconSize, kIconSize), m_list));
        connect(m_list, &QListWidget::currentItemChanged, this,
                [this](QListWidgetItem* current, QListWidgetItem*) { onItemChanged(current); });
        return m_list;
    }
    if (control.id == kIdPageFrame) {
        m_frame = new CPageFrame(parent);
        return m_frame;
    }
    return nullptr;
}

bool CNoxPropertyDialog::OnInitDialog() {
    // A list 120 pixels wide with a frame of 1 and a scroll bar of 16 leaves 120 - 2 - 16 - 2 =
    // 100 for the cell.
    if (m_list) {
        // One column of cells as wide as the list (less a scroll bar): an icon over its caption.
        const int width = m_list->width() - 2 * m_list->frameWidth() -
                          m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 2;
        // The cast holds because CreateControl installs this very delegate type; change the two
        // together.
        const auto* cells = static_cast<orca::PageCaptionDelegate*>(m_list->itemDelegate());
        m_list->setGridSize(cells->CellSize(m_list->font(), width));
    }
    updateApply();
    return ApplyButton() != nullptr;
}

QPushButton* CNoxPropertyDialog::ApplyButton() const {
    // Null when the template has no such control or it is not a push button, which makes
    // OnInitDialog return false.
    return qobject_cast<QPushButton*>(GetDlgItem(kIdApplyButton));
}

CNoxPropertyPage* CNoxPropertyDialog::Page(int pageId) const {
    const auto it = std::find_if(m_pages.begin(), m_pages.end(),
                                 [pageId](const CNoxPropertyPage* p) { return p->PageId() == pageId; });
    return it == m_pages.end() ? nullptr : *it;
}

bool CNoxPropertyDialog::AddPage(CNoxPropertyPage* page) {
    // Page IDs must be unique, since list rows, notices and lookups find a page by its ID alone. A
    // refused page is deleted, so the caller must drop its pointer.
    if (!m_frame || !page || Page(page->PageId())) {
        delete page;
        return false;
    }
    if (!page->Create(m_frame, m_frame->contentsRect(), page->PageId(), false)) {
        delete page;
        return false;
    }
    m_frame->addWidget(page);
    // The stack sizes just the page it shows, so a page added behind another gets its geometry
    // here, before OnInitialUpdate can rely on it.
    page->setGeometry(m_frame->contentsRect());
    page->OnInitialUpdate();
    if (m_list) {
        auto* item = new QListWidgetItem(page->Icon(), page->Caption());
        item->setData(Qt::UserRole, page->PageId());
        item->setTextAlignment(Qt::AlignHCenter);
        m_list->addItem(item);
    }
    m_pages.push_back(page);
    // Connected after OnInitialUpdate, so marks set while a page fills its controls do not enable
    // Apply at once; the next recount includes them.
    connect(page, &CNoxPropertyPage::pageModified, this, &CNoxPropertyDialog::onPageModified);
    // The first page becomes current without ShowPage, as there is no earlier page to deactivate.
    if (m_pages.size() == 1) {
        page->OnActivate();
        m_frame->setCurrentWidget(page);
        m_current = page->PageId();
        selectListItem(m_current);
    }
    return true;
}

void CNoxPropertyDialog::ShowPage(int pageId) {
    CNoxPropertyPage* next = Page(pageId);
    if (!next)
        return;
    // During both hooks CurrentPageId() still gives the old page, as m_current changes only after
    // the switch. Showing the current page again deactivates and reactivates it.
    if (CNoxPropertyPage* current = CurrentPage())
        current->OnDeactivate();
    next->OnActivate();
    m_frame->setCurrentWidget(next);
    m_current = pageId;
    selectListItem(pageId);
}

bool CNoxPropertyDialog::RemovePage(int pageId) {
    CNoxPropertyPage* page = Page(pageId);
    if (!page)
        return false;
    const bool wasCurrent = pageId == m_current;
    if (wasCurrent) {
        page->OnDeactivate();
        page->hide();
        // With no current page, CurrentPage() gives null until the first remaining page takes over
        // below; after the last page is removed it stays that way.
        m_current = -1;
    }
    m_pages.erase(std::find(m_pages.begin(), m_pages.end(), page));
    if (m_list) {
        for (int row = 0; row < m_list->count(); ++row) {
            if (m_list->item(row)->data(Qt::UserRole).toInt() == pageId) {
                // Taking out the selected row makes the list select a neighbour, which would call
                // ShowPage in the middle of the removal.
                const QSignalBlocker block(m_list);
                delete m_list->takeItem(row);
                break;
            }
        }
    }
    disconnect(page, nullptr, this, nullptr);
    m_frame->removeWidget(page);
    // removeWidget does not delete the page. Deletion waits for the event loop, so a page may ask
    // for its own removal from one of its handlers.
    page->deleteLater();
    if (wasCurrent && !m_pages.empty()) {
        CNoxPropertyPage* first = m_pages.front();
        first->OnActivate();
        m_frame->setCurrentWidget(first);
        m_current = first->PageId();
        selectListItem(m_current);
    }
    // The ID -1 names no page and just forces a recount: if the removed page was the only modified
    // one, Apply is disabled.
    onPageModified(-1, false);
    return true;
}

void CNoxPropertyDialog::SetCaption(const QString& caption) {
    m_caption = caption;
    const CNoxPropertyPage* current = CurrentPage();
    // "Settings" with the page "General" current gives "Settings - General".
    setWindowTitle(current ? caption + QStringLiteral(" - ") + current->Caption() : caption);
}

void CNoxPropertyDialog::ApplyChanges() {
    // A copy, because a page's Apply may add or remove pages and so invalidate iterators into
    // m_pages. A page removed meanwhile is only scheduled for deletion, so its copied pointer can
    // still be used in this loop.
    const std::vector<CNoxPropertyPage*> pages = m_pages;
    for (CNoxPropertyPage* page : pages)
        if (page->IsModified())
            page->Apply();
    // A page that failed to apply keeps its mark, and with it Apply.
    m_modified = std::any_of(m_pages.begin(), m_pages.end(), [](const CNoxPropertyPage* p) { return p->IsModified(); });
    updateApply();
}

void CNoxPropertyDialog::OnCancel() {
    const std::vector<CNoxPropertyPage*> pages = m_pages;
    // Unlike Apply, this reaches unmodified pages too.
    for (CNoxPropertyPage* page : pages)
        page->Cancel();
    done(kIdCancel);
}

void CNoxPropertyDialog::onPageModified(int pageId, bool /*modified*/) {
    // A notice queued from a worker can arrive after its page was removed; its ID is then no
    // longer found and the notice is dropped.
    if (pageId != -1 && !Page(pageId))
        return;
    // The pages' own marks, not the notice's flag: a worker's notice is posted and may
    // arrive after the page has been marked again on this thread.
    m_modified = std::any_of(m_pages.begin(), m_pages.end(),
                             [](const CNoxPropertyPage* p) { return p->IsModified(); });
    updateApply();
}

void CNoxPropertyDialog::updateApply() {
    if (QPushButton* apply = ApplyButton())
        apply->setEnabled(m_modified);
}

void CNoxPropertyDialog::onItemChanged(QListWidgetItem* current) {
    // The list reports null when no item is current any more.
    if (current)
        ShowPage(current->data(Qt::UserRole).toInt());
}

void CNoxPropertyDialog::selectListItem(int pageId) {
    if (!m_list)
        return;
    // Without the block, setting the row would come back through onItemChanged and run ShowPage a
    // second time.
    const QSignalBlocker block(m_list);
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->data(Qt::UserRole).toInt() == pageId) {
            m_list->setCurrentRow(row);
            return;
        }
    }
}
