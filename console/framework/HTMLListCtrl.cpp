/*
 * Shows rows of differing heights on top of QListView, with the items in one vector that the model
 * and delegate reach through a reference to the control. Heights are measured on insertion and
 * again when the width, the style or, on request, a text changes; they are stored in the item and
 * passed to the view by the delegate, so a changed height takes effect through relayout(). The
 * view's own selection is switched off: the mouse and key handlers keep m_selected and report
 * through notify. Because an ID is a row number, deleting and swapping items also adjusts
 * m_selected.
 */
#include "HTMLListCtrl.h"

#include "ColourContrast.h"
#include "ControlId.h"
#include "MarkupText.h"
#include "PlatformColours.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace {

// measure() and drawItem() must agree on these. With checks, 24 is taken off the measured width
// while the text starts at 21, so drawing has 3 pixels to spare. If drawing had less room than
// measuring, text could wrap to more lines than its row holds.
constexpr int kMarginPlain = 5;
constexpr int kMarginChecks = 24;
constexpr int kTextOffsetPlain = 5;
constexpr int kTextOffsetChecks = 21;
constexpr int kCheckLeft = 3;
constexpr int kCheckSize = 16;
constexpr int kCheckHitSize = 15;
constexpr int kImageGap = 5;
constexpr int kImageColumnExtra = 10;
constexpr int kTextTop = 5;
constexpr int kFontPixels = 11;
const QColor kGridColour(200, 200, 200);

}  // namespace

// Rows are the item IDs; the items themselves stay in the control.
class CHTMLListModel : public QAbstractListModel {
public:
    explicit CHTMLListModel(CHTMLListCtrl& list) : m_list(list) {}
    int rowCount(const QModelIndex& parent) const override {
        // A flat list: a row has no children, so a valid parent reports none.
        return parent.isValid() ? 0 : m_list.GetItemCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && m_list.valid(index.row()))
            return m_list.m_items[size_t(index.row())].text;
        return {};
    }
    using QAbstractListModel::beginInsertRows;
    using QAbstractListModel::beginRemoveRows;
    using QAbstractListModel::beginResetModel;
    using QAbstractListModel::endInsertRows;
    using QAbstractListModel::endRemoveRows;
    using QAbstractListModel::endResetModel;

private:
    CHTMLListCtrl& m_list;
};

// Passes painting and row heights on to the control, which reads its items directly and not
// through the model's data().
class CHTMLListDelegate : public QAbstractItemDelegate {
public:
    explicit CHTMLListDelegate(CHTMLListCtrl& list) : m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // sizeHint() reports a width of 0, so the row is stretched to the viewport here and not
        // taken from the option.
        const QRect rect(0, option.rect.top(), m_list.viewport()->width(), option.rect.height());
        m_list.drawItem(*painter, rect, index.row());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {0, m_list.GetItemHeight(index.row())};
    }

private:
    CHTMLListCtrl& m_list;
};

// The model and delegate just store the reference while the members are being built. setModel()
// may already ask for the row count, which works because m_items is declared before m_model.
CHTMLListCtrl::CHTMLListCtrl(QWidget* parent, int controlId)
    : QListView(parent), m_controlId(controlId),
      m_model(std::make_unique<CHTMLListModel>(*this)),
      m_delegate(std::make_unique<CHTMLListDelegate>(*this)) {
    setObjectName(QStringLiteral("HTMLListCtrl"));
    if (controlId != 0)
        SetControlId(this, controlId);
    // The family follows the application, the size is fixed in pixels. Measuring and drawing both
    // use m_font; a different font in one of them would make heights wrong.
    m_font = QFont(QApplication::font().family());
    m_font.setPixelSize(kFontPixels);
    setFont(m_font);
    setModel(m_model.get());
    setItemDelegate(m_delegate.get());
    // Keeps the view from marking rows itself; drawItem() highlights the row in m_selected.
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    // EnsureVisible() and wheelEvent() treat the scroll bar's value as pixels; scrolling per item
    // would make it count rows.
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setSpacing(0);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &CHTMLListCtrl::onScrollAction);
}

CHTMLListCtrl::~CHTMLListCtrl() {
    // The view must let go of the model and delegate before they are destroyed.
    setModel(nullptr);
    setItemDelegate(nullptr);
}

CHTMLListCtrl* CHTMLListCtrl::ReplaceControl(QWidget* parent, int controlId) {
    QWidget* old = FindControl(parent, controlId);
    if (!old)
        return nullptr;
    auto* list = new CHTMLListCtrl(parent, controlId);
    list->setGeometry(old->geometry());
    // The list is placed right after the old control in the tab chain and takes its place once
    // that one is deleted, so the deletion has to come last.
    QWidget::setTabOrder(old, list);
    // isHidden() tells whether the control itself was hidden. isVisible() would also be false
    // while the dialog has not been shown yet, and the list would then stay hidden.
    list->setVisible(!old->isHidden());
    delete old;
    return list;
}

int CHTMLListCtrl::InsertItem(const QString& text, int image, int kind, int height) {
    HTMLLIST_ITEM item;
    item.text = text;
    item.image = image;
    item.kind = kind;
    item.fixedHeight = height != 0;
    // A measured height follows later width changes; a given one is never measured again and is
    // drawn without the top text offset.
    item.height = height != 0 ? height : measure(item);
    const int id = GetItemCount();
    // The new row equals the old count: with three items the ID is 3. The vector must change
    // between the begin and end calls, or the view's row count and the model's disagree.
    m_model->beginInsertRows({}, id, id);
    m_items.push_back(std::move(item));
    m_model->endInsertRows();
    return id;
}

// IDs above the deleted one drop by one, so a caller removing several should go from the highest
// down. No notification is sent, even if the selected item goes.
bool CHTMLListCtrl::DeleteItem(int id) {
    if (!valid(id))
        return false;
    m_model->beginRemoveRows({}, id, id);
    m_items.erase(m_items.begin() + id);
    m_model->endRemoveRows();
    // The selection stays on its item, which moves up when one above it goes.
    if (m_selected == id)
        m_selected = -1;
    else if (m_selected > id)
        --m_selected;
    viewport()->update();
    return true;
}

void CHTMLListCtrl::DeleteAllItems() {
    m_model->beginResetModel();
    m_items.clear();
    m_selected = -1;
    m_model->endResetModel();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

bool CHTMLListCtrl::SwapItems(int a, int b) {
    if (!valid(a) || !valid(b))
        return false;
    if (a == b)
        return true;
    // The row count stays the same, but the items trade places together with their heights, so the
    // view is told that its layout changed.
    emit m_model->layoutAboutToBeChanged();
    std::swap(m_items[size_t(a)], m_items[size_t(b)]);
    emit m_model->layoutChanged();
    // The selection stays with its item: if 2 is selected, swapping 2 and 5 leaves 5 selected.
    if (m_selected == a)
        m_selected = b;
    else if (m_selected == b)
        m_selected = a;
    relayout();
    return true;
}

QString CHTMLListCtrl::GetItemText(int id) const { return valid(id) ? m_items[size_t(id)].text : QString(); }

void CHTMLListCtrl::SetItemText(int id, const QString& text, bool remeasure) {
    if (!valid(id))
        return;
    m_items[size_t(id)].text = text;
    // Remeasuring covers each item without a fixed height, not just this one. Without it the row
    // keeps its old height, which suits a text that needs as many lines as before.
    if (remeasure) {
        remeasureAll();
        relayout();
    } else {
        repaintItem(id);
    }
}

quint32 CHTMLListCtrl::GetItemData(int id) const { return valid(id) ? m_items[size_t(id)].data : 0; }

void CHTMLListCtrl::SetItemData(int id, quint32 value) {
    if (valid(id))
        m_items[size_t(id)].data = value;
}

// The 0 returned for an invalid ID is also a usable image index, so it does not show whether the
// item exists.
int CHTMLListCtrl::GetItemImage(int id) const { return valid(id) ? m_items[size_t(id)].image : 0; }

void CHTMLListCtrl::SetItemImage(int id, int image) {
    if (!valid(id))
        return;
    m_items[size_t(id)].image = image;
    repaintItem(id);
}

int CHTMLListCtrl::GetItemCheck(int id) const { return valid(id) ? m_items[size_t(id)].check : 0; }

void CHTMLListCtrl::SetItemCheck(int id, int state) {
    if (!valid(id))
        return;
    // Stored as 0 or 1 because the click and key handlers toggle it with an exclusive or. Setting
    // it from code sends no CheckToggled.
    m_items[size_t(id)].check = state ? 1 : 0;
    repaintItem(id);
}

int CHTMLListCtrl::GetItemHeight(int id) const { return valid(id) ? m_items[size_t(id)].height : 0; }

// The scroll position is already taken into account, so a row scrolled off above has a negative
// top.
QRect CHTMLListCtrl::GetItemRect(int id) const {
    if (!valid(id))
        return {};
    const QRect r = visualRect(m_model->index(id, 0));
    return {0, r.top(), viewport()->width(), r.height()};
}

// Check boxes and images narrow the text, so a change of style can change how many lines it needs.
void CHTMLListCtrl::SetExtendedStyle(unsigned bits) {
    m_style = bits;
    remeasureAll();
    relayout();
}

// Just the pointer is kept, so the vector must outlive its use here. Heights are not measured
// again, although the first image's width affects them; a later SetExtendedStyle() call does that.
void CHTMLListCtrl::SetImageList(const std::vector<QPixmap>* images) {
    m_images = images;
    viewport()->update();
}

void CHTMLListCtrl::EnsureVisible(int id) {
    if (!valid(id))
        return;
    // A pending layout has to run first, or the scroll bar would limit the new value to its old
    // range.
    executeDelayedItemsLayout();
    int top = 0;
    // Adding up the heights gives the pixel position because the spacing between rows is 0.
    for (int i = 0; i < id; ++i)
        top += m_items[size_t(i)].height;
    const int height = m_items[size_t(id)].height;
    QScrollBar* bar = verticalScrollBar();
    const int position = bar->value();
    const int client = viewport()->height();
    // Scrolls no further than needed. In a view 100 high at position 0, an item at 120 with height
    // 30 moves the bar to 120 + 30 - 100 = 50.
    if (top < position)
        bar->setValue(top);
    else if (top + height > position + client)
        bar->setValue(top + height - client);
}

// A non-empty list is part of the test because imageSize() reads the first element after it.
bool CHTMLListCtrl::hasImages() const {
    return (m_style & ItemImages) && m_images && !m_images->empty();
}

QSize CHTMLListCtrl::imageSize() const {
    // The first image sets the column width for all rows, in logical pixels, so high-resolution
    // pixmaps do not widen it.
    return hasImages() ? m_images->front().deviceIndependentSize().toSize() : QSize();
}

int CHTMLListCtrl::measure(const HTMLLIST_ITEM& item) {
    ++m_measureCount;
    int width = viewport()->width() - ((m_style & CheckBoxes) ? kMarginChecks : kMarginPlain);
    if (hasImages())
        width -= imageSize().width() + kImageColumnExtra;
    // In a very narrow control the margins exceed the viewport, which would give a negative width.
    width = std::max(width, 0);
    switch (item.kind) {
    case KindMarkup: {
        const MarkupLayout laid =
            LayoutMarkupText(m_font, item.text, width, MarkupWordBreak | MarkupCalcRect, QColor());
        // If the last line starts at 28 and is 14 high, the row becomes 10 + 28 + 14 = 52.
        return kItemPadding + laid.lastLineY + laid.lineHeight;
    }
    case KindText:
        // The rectangle is tall enough not to limit the wrapped text, and half of INT_MAX leaves
        // room for sums of its coordinates.
        return kItemPadding +
               QFontMetrics(m_font).boundingRect(QRect(0, 0, std::max(width, 1), INT_MAX / 2),
                                                 Qt::TextWordWrap, item.text).height();
    case KindPath:
        // The width does not matter here, since drawItem() shortens a path to fit one line.
        return kItemPadding + QFontMetrics(m_font).height();
    // An unknown kind takes no room unless its height is fixed, and drawItem() draws no text for
    // it.
    default:
        return 0;
    }
}

void CHTMLListCtrl::remeasureAll() {
    // Noted so that resizeEvent() can tell whether the width has changed since. It starts at -1,
    // so the first resize always measures.
    m_measuredWidth = viewport()->width();
    for (HTMLLIST_ITEM& item : m_items)
        if (!item.fixedHeight)
            item.height = measure(item);
}

void CHTMLListCtrl::relayout() {
    // The layout runs later from the event loop, so several changes in a row share one pass.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// For an invalid ID the rectangle is empty and nothing is repainted, so callers may pass a
// selection of -1.
void CHTMLListCtrl::repaintItem(int id) { viewport()->update(GetItemRect(id)); }

QRect CHTMLListCtrl::checkRect(const QRect& item) const {
    // Centred vertically: for a row at 100 with height 40 the box starts at 100 + 20 - 8 = 112.
    return {item.left() + kCheckLeft, item.top() + item.height() / 2 - kCheckSize / 2, kCheckSize, kCheckSize};
}

void CHTMLListCtrl::drawItem(QPainter& painter, const QRect& rect, int row) const {
    if (!valid(row))
        return;
    const HTMLLIST_ITEM& item = m_items[size_t(row)];
    const bool selected = row == m_selected;
    using orca::PlatformColour;
    const QPalette& pal = palette();
    const QColor textColour =
        orca::platformColour(selected ? PlatformColour::HighlightText : PlatformColour::WindowText, pal);
    const QColor background = selected ? selectionColour() : orca::platformColour(PlatformColour::Window, pal);
    painter.fillRect(rect, background);
    // The bottom of a QRect is its last pixel row, so the line lies inside this item and the next
    // one does not paint over it.
    if (m_style & GridLines) {
        painter.setPen(kGridColour);
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    int content = rect.left();
    if (m_style & CheckBoxes) {
        QStyleOptionButton check;
        check.initFrom(this);
        check.rect = checkRect(rect);
        // Set after initFrom(), which fills in the state from the widget. Replacing it draws the
        // box enabled in either case.
        check.state = QStyle::State_Enabled | (item.check ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, &painter, this);
        content += kCheckSize;
    }
    QRect textRect = rect;
    if (hasImages()) {
        const QSize size = imageSize();
        // An index outside the list draws no picture, but the text is still indented, so it lines
        // up with the other rows.
        if (item.image >= 0 && size_t(item.image) < m_images->size())
            painter.drawPixmap(QPoint(content + kImageGap, rect.top() + (rect.height() - size.height()) / 2),
                               (*m_images)[size_t(item.image)]);
        textRect.setLeft(textRect.left() + size.width() + kImageColumnExtra);
    }
    // With checks and images 16 wide, the picture starts at 16 + 5 = 21 and the text at 16 + 10 +
    // 21 = 47.
    textRect.setLeft(textRect.left() + ((m_style & CheckBoxes) ? kTextOffsetChecks : kTextOffsetPlain));
    // Measured rows include 10 pixels of padding, half of which goes above the text. A fixed
    // height has no such padding added.
    if (!item.fixedHeight)
        textRect.setTop(textRect.top() + kTextTop);

    painter.setFont(m_font);
    painter.setPen(textColour);
    switch (item.kind) {
    case KindMarkup: {
        QRect area = textRect;
        if (selected) {
            // Coloured runs keep their hue, moved until they read on the selection.
            RenderMarkupText(painter, item.text, &area, MarkupWordBreak, [&](const QColor& c) {
                return orca::withContrast(c, background, kReadableContrast);
            });
        } else {
            RenderMarkupText(painter, item.text, &area, MarkupWordBreak);
        }
        break;
    }
    case KindText:
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, item.text);
        break;
    case KindPath: {
        // Cutting in the middle keeps the start of the path and the file name at its end readable.
        const QString shown = QFontMetrics(m_font).elidedText(item.text, Qt::ElideMiddle, textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        break;
    }
    default:
        break;
    }
    if (selected && hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect;
        focus.backgroundColor = background;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

QColor CHTMLListCtrl::selectionColour() const {
    // The palette's highlight pair, darkened (or lightened) where the two are too close
    // to read; a margin beyond the least contrast leaves coloured runs room for their hue.
    const QPalette& pal = palette();
    return orca::withContrast(orca::platformColour(orca::PlatformColour::Highlight, pal),
                              orca::platformColour(orca::PlatformColour::HighlightText, pal), kSelectionContrast);
}

// Sends the item's values as they are now, so a handler must change the check state before calling
// this. An invalid ID goes out as -1 with empty values.
void CHTMLListCtrl::send(int code, int id) {
    if (valid(id)) {
        const HTMLLIST_ITEM& item = m_items[size_t(id)];
        emit notify(code, id, item.text, item.data, item.check);
    } else {
        emit notify(code, -1, QString(), 0, 0);
    }
}

// A click on a check box sends CheckToggled before SelectionSet. During both, GetSelectedItem()
// still returns -1, because m_selected is set afterwards; receivers should use the ID they are
// given.
void CHTMLListCtrl::selectAt(const QPoint& pos, bool withChecks) {
    setFocus(Qt::MouseFocusReason);
    m_selected = -1;
    const int row = indexAt(pos).row();
    if (valid(row)) {
        if (withChecks && (m_style & CheckBoxes)) {
            const QRect item = GetItemRect(row);
            // The area that reacts is 15 pixels wide and high, one less than the drawn box: x from
            // 3 to 17.
            const QRect box(item.left() + kCheckLeft, item.top() + item.height() / 2 - kCheckSize / 2,
                            kCheckHitSize, kCheckHitSize);
            if (box.contains(pos)) {
                m_items[size_t(row)].check ^= 1;
                send(CheckToggled, row);
            }
        }
        send(SelectionSet, row);
        m_selected = row;
    } else {
        send(SelectionSet, -1);
    }
    viewport()->update();
}

// The base class is not called, so the view starts no selection or drag of its own. A right click
// selects the row but leaves its check box alone.
void CHTMLListCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        selectAt(event->position().toPoint(), true);
        // Sent with -1 even over an item; by now m_selected is set, so a receiver can ask for the
        // row.
        send(LeftPressed, -1);
    } else if (event->button() == Qt::RightButton) {
        selectAt(event->position().toPoint(), false);
        send(RightPressed, -1);
    }
    event->accept();
}

void CHTMLListCtrl::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CHTMLListCtrl::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void CHTMLListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only the double click's own codes: the item view would make a press of it.
    if (event->button() == Qt::LeftButton) {
        // The first press has already selected the row. The second click of a quick pair arrives
        // here and not as a press, so it does not toggle a check box again.
        send(DoubleClicked, -1);
        const int row = indexAt(event->position().toPoint()).row();
        if (valid(row))
            send(ItemDoubleClicked, row);
    }
    event->accept();
}

void CHTMLListCtrl::keyPressEvent(QKeyEvent* event) {
    const int count = GetItemCount();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (count == 0)
            break;
        const bool up = event->key() == Qt::Key_Up;
        // With nothing selected, Up takes the first row and Down the last. At either end the
        // selection stays put, but SelectionSet is still sent.
        if (m_selected < 0)
            m_selected = up ? 0 : count - 1;
        else if (up && m_selected > 0)
            --m_selected;
        else if (!up && m_selected < count - 1)
            ++m_selected;
        EnsureVisible(m_selected);
        viewport()->update();
        send(SelectionSet, m_selected);
        break;
    }
    case Qt::Key_Space:
        // Unlike a click on the box, this sends CheckToggled alone, with the selection still set.
        if ((m_style & CheckBoxes) && valid(m_selected)) {
            m_items[size_t(m_selected)].check ^= 1;
            repaintItem(m_selected);
            send(CheckToggled, m_selected);
        }
        break;
    default:
        // Everything else belongs to the dialog (Enter, Esc, shortcuts).
        QWidget::keyPressEvent(event);
        // Returns before accept(), because QWidget has marked the event as ignored and that is
        // what lets it reach the parent.
        return;
    }
    event->accept();
}

void CHTMLListCtrl::wheelEvent(QWheelEvent* event) {
    // Fine wheels and touch pads send parts of a notch; a step per event would race
    // through the list, so the parts add up to whole notches.
    const int turn = event->angleDelta().y();
    // A change of direction drops the leftover, so the first turn back does not have to work it
    // off.
    if (turn != 0 && (turn > 0) != (m_wheelAngle > 0))
        m_wheelAngle = 0;
    m_wheelAngle += turn;
    // Three events of 50 add up to 150: one notch is scrolled and 30 is kept. Division rounds
    // toward zero, so -150 likewise gives -1 and leaves -30.
    const int notches = m_wheelAngle / kWheelNotch;
    m_wheelAngle -= notches * kWheelNotch;
    QScrollBar* bar = verticalScrollBar();
    // A positive angle means turning away from the user, which moves the list up, hence the
    // subtraction.
    bar->setValue(std::clamp(bar->value() - notches * kWheelStep, 0, bar->maximum()));
    viewport()->update();
    event->accept();
}

// The scroll bar emits this signal before it takes over the new position, so value() is still the
// old one and the position set here wins: a page down from 120 goes to 170.
void CHTMLListCtrl::onScrollAction(int action) {
    QScrollBar* bar = verticalScrollBar();
    // Pages move by the line step; the page size only sizes the thumb.
    if (action == QAbstractSlider::SliderPageStepAdd)
        bar->setSliderPosition(std::min(bar->value() + kScrollStep, bar->maximum()));
    else if (action == QAbstractSlider::SliderPageStepSub)
        bar->setSliderPosition(std::max(bar->value() - kScrollStep, bar->minimum()));
}

void CHTMLListCtrl::updateGeometries() {
    QListView::updateGeometries();
    // Has to follow the base call, which sets a step of its own.
    verticalScrollBar()->setSingleStep(kScrollStep);
}

// Also runs when the scroll bar appears or goes, since that changes the viewport's width and with
// it the wrapping.
void CHTMLListCtrl::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Heights depend on the width only; a change of height needs no measuring.
    if (viewport()->width() != m_measuredWidth) {
        remeasureAll();
        relayout();
    }
}

void CHTMLListCtrl::focusInEvent(QFocusEvent* event) {
    // Skips the item view's own handler, which would pick a current index when there is none. The
    // selected row is then redrawn because its focus frame depends on hasFocus().
    QAbstractScrollArea::focusInEvent(event);
    repaintItem(m_selected);
}

void CHTMLListCtrl::focusOutEvent(QFocusEvent* event) {
    // The same route as on gaining focus; the repaint removes the frame.
    QAbstractScrollArea::focusOutEvent(event);
    repaintItem(m_selected);
}
