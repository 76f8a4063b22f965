/*
 * Paints a page cell and measures it. paint() lets initStyleOption fill in the text and icon from
 * the model, draws the style's background, then the icon, then the lines WrapCaption returns, and
 * last the focus frame on top. CellSize adds up the same gaps, icon height and line spacing that
 * paint() steps through, so a change to one has to be made in the other.
 */
#include "PageCaptionDelegate.h"

#include <QApplication>
#include <QListView>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QTextLayout>

namespace orca {

QStringList WrapCaption(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    // A maxLines of 0 has to stop here: the loop compares lines.size() with maxLines - 1, which
    // would be -1 and never match, leaving the number of lines unlimited.
    if (text.isEmpty() || width <= 0 || maxLines <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it is set before textLength() is read
        // and before the next createLine(), which goes on where this line ends.
        line.setLineWidth(width);
        // With maxLines 2 the first pass stores a wrapped line; on the second lines.size() is 1,
        // so all the remaining text becomes one elided string and the loop ends.
        if (lines.size() == maxLines - 1) {
            // The last line holds the rest, elided when it does not fit.
            const QString rest = text.mid(line.textStart()).trimmed();
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

PageCaptionDelegate::PageCaptionDelegate(QSize iconSize, QObject* parent)
    : QStyledItemDelegate(parent), m_iconSize(iconSize) {}

QSize PageCaptionDelegate::CellSize(const QFont& font, int width) const {
    // Room for both caption lines is reserved even when the caption needs one, so cells of one
    // font are equally high. With a 32 pixel icon and a line spacing of 15 the height is 4 + 32 +
    // 4 + 30 + 4 = 74.
    const int lines = QFontMetrics(font).lineSpacing() * kCaptionLines;
    return {width, kIconGap + m_iconSize.height() + kIconGap + lines + kIconGap};
}

QSize PageCaptionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // A list with a grid lays its cells out on it.
    if (const auto* list = qobject_cast<const QListView*>(option.widget); list && list->gridSize().isValid())
        return list->gridSize();
    return CellSize(option.font, option.rect.width());
}

void PageCaptionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QString caption = cell.text;
    const QIcon icon = cell.icon;
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The selection fills the whole cell, so that the caption's highlighted text
    // always lies on it.
    cell.showDecorationSelected = true;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);

    const QRect r = option.rect;
    const QRect iconRect(r.left() + (r.width() - m_iconSize.width()) / 2, r.top() + kIconGap, m_iconSize.width(),
                         m_iconSize.height());
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool selected = option.state & QStyle::State_Selected;
    // Disabled wins over selected.
    icon.paint(painter, iconRect, Qt::AlignCenter, !enabled ? QIcon::Disabled : selected ? QIcon::Selected : QIcon::Normal);

    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const int lineHeight = QFontMetrics(option.font).lineSpacing();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a cell at top 0 with a
    // 32 pixel icon has bottom 35, and the text starts at 40.
    int y = iconRect.bottom() + 1 + kIconGap;
    for (const QString& line : WrapCaption(caption, option.font, r.width() - 2, kCaptionLines)) {
        painter->drawText(QRect(r.left(), y, r.width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, line);
        y += lineHeight;
    }
    painter->restore();
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(widget);
        // initFrom() fills rect and state from the whole widget, so the cell's own values must be
        // assigned after it.
        focus.rect = option.rect;
        focus.state = option.state | QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

}  // namespace orca
