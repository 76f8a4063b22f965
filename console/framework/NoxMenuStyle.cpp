/*
 * Measures and paints the rows of popups that CNoxMenu has marked with a flags property; every
 * other widget, and every other element, goes to the base style unchanged. Measuring and painting
 * both derive the icon column from the popup's tallest row, so they must keep using the same
 * helpers or texts would no longer fit their rows. Nothing about a popup is stored in the style
 * itself: flags and icon presence are read from the widget's properties on each call. Item text is
 * split at its first tab into a label and an accelerator.
 */
#include "NoxMenuStyle.h"

#include "NoxMenu.h"
#include "PlatformColours.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>

using orca::PlatformColour;
using orca::platformColour;

namespace {

constexpr int kSeparatorHeight = 5;
constexpr int kSeparatorWidth = 20;
constexpr int kTextGapWithoutIcons = 6;
constexpr int kAcceleratorGap = 16;
constexpr int kIconMargin = 4;
constexpr int kRightMargin = 10;
constexpr int kTextIndent = 2;
constexpr int kFrameWidth = 1;

// How one popup wants to be drawn. The field ours is separate from flags because a marked popup
// may carry flags 0.
struct MenuTraits {
    int flags = 0;
    bool hasIcons = false;
    bool ours = false;
};

MenuTraits traitsOf(const QWidget* widget) {
    MenuTraits t;
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (!menu) return t;
    const QVariant flags = menu->property(NoxMenuStyle::kFlagsProperty);
    // An unset property marks a menu this style must leave to the base style. The same result
    // comes back for a null widget or one that is no QMenu.
    if (!flags.isValid()) return t;
    t.ours = true;
    t.flags = flags.toInt();
    t.hasIcons = menu->property(NoxMenuStyle::kHasIconsProperty).toBool();
    return t;
}

// Gives the text as it appears on screen, for measuring: "&Open" becomes "Open" and "A&&B" becomes
// "A&B". An ampersand at the very end has nothing to mark and stays.
QString withoutMnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Used for measuring and for painting alike, so that a bold default item gets the width its bold
// text needs.
QFont itemFont(const QStyleOptionMenuItem& item) {
    QFont f = item.font;
    if (item.menuItemType == QStyleOptionMenuItem::DefaultItem) f.setWeight(QFont::Bold);
    return f;
}

// QMenu adds the widest accelerator text of the menu to every item's width on its own;
// the items' measure already holds it.
int qtTabWidth(const QMenu* menu) {
    const QFontMetrics fm(menu->font());
    int widest = 0;
    for (const QAction* a : menu->actions()) {
        const QString text = a->text();
        const qsizetype tab = text.indexOf(u'\t');
        if (tab >= 0) widest = std::max(widest, fm.horizontalAdvance(text.mid(tab + 1)));
    }
    return widest;
}

// A row's height: the menu bar's, or its icon's and a margin when that is more.
int rowHeight(const QFont& font, const QIcon& icon) {
    int height = NoxMenuStyle::MenuBarHeight(font);
    if (!icon.isNull()) {
        const QList<QSize> sizes = icon.availableSizes();
        // An icon that lists no sizes counts as 16 pixels high, the same fallback that painting
        // uses. A 16-pixel icon asks for 20, so it raises the row only when the font's height is
        // below 14.
        const int iconHeight = sizes.isEmpty() ? 16 : sizes.front().height();
        height = std::max(height, iconHeight + kIconMargin);
    }
    return height;
}

// The tallest row of a popup: its icon column and text start are one for every row,
// so that icons sit in one column and texts on one left edge.
int tallestRow(const QMenu* menu) {
    // Starting from the bar height keeps the column usable in a menu with no visible items. Hidden
    // items do not widen it, and separators are left out because their height is fixed.
    int tallest = NoxMenuStyle::MenuBarHeight(menu->font());
    for (const QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator()) tallest = std::max(tallest, rowHeight(menu->font(), a->icon()));
    return tallest;
}

// The six strokes of a tick around (x, y).
void drawTick(QPainter& p, int x, int y) {
    const QLine strokes[] = {{x - 3, y - 1, x - 1, y + 1}, {x - 3, y, x - 1, y + 2},
                             {x - 3, y + 1, x - 1, y + 3}, {x - 1, y + 1, x + 4, y - 4},
                             {x - 1, y + 2, x + 4, y - 3}, {x - 1, y + 3, x + 4, y - 2}};
    for (const QLine& l : strokes) p.drawLine(l);
}

}  // namespace

NoxMenuStyle::NoxMenuStyle() = default;

// The style is parented to the application and dies with it. The QPointer then reads null, so a
// later application object in the same process gets a new style instead of a dangling pointer.
NoxMenuStyle* NoxMenuStyle::instance() {
    static QPointer<NoxMenuStyle> style;
    if (!style) {
        style = new NoxMenuStyle;
        style->setParent(qApp);  // goes with the application, before Qt's own styles
    }
    return style;
}

int NoxMenuStyle::MenuBarHeight(const QFont& font) { return QFontMetrics(font).height() + 6; }

int NoxMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    // Items fill their rows; the frame keeps a border of its own around them.
    if (metric == PM_MenuPanelWidth && traitsOf(widget).ours) return std::max(base, kFrameWidth);
    return base;
}

void NoxMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    // A style whose panel carries the border draws no frame of its own: the border that
    // the items leave free is the panel's.
    if (element == PE_FrameMenu && traitsOf(widget).ours &&
        QProxyStyle::pixelMetric(PM_MenuPanelWidth, option, widget) == 0) {
        // The panel is drawn from an option of its own because the one passed in belongs to a
        // frame. It covers the same rectangle and carries no state, so the border looks the same
        // whatever the menu's state.
        QStyleOptionMenuItem panel;
        panel.initFrom(widget);
        panel.rect = option->rect;
        panel.state = State_None;
        QProxyStyle::drawPrimitive(PE_PanelMenu, &panel, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize NoxMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                     const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const MenuTraits traits = traitsOf(widget);
    if (type != CT_MenuItem || !item || !traits.ours)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // A separator skips all additions below, so it never decides the width of a popup with
    // ordinary items.
    if (item->menuItemType == QStyleOptionMenuItem::Separator) return {kSeparatorWidth, kSeparatorHeight};

    const int height = rowHeight(widget->font(), item->icon);
    const int column = tallestRow(static_cast<const QMenu*>(widget));
    // Without a tab the index is -1, and left(-1) returns the whole text, so the label needs no
    // case of its own.
    const qsizetype tab = item->text.indexOf(u'\t');
    const QString text = withoutMnemonic(item->text.left(tab));
    const QString accelerator = tab >= 0 ? item->text.mid(tab + 1) : QString();
    const QFontMetrics fm(itemFont(*item));
    int width = fm.horizontalAdvance(text);
    if (!accelerator.isEmpty()) width += fm.horizontalAdvance(accelerator) + kAcceleratorGap;
    width += traits.hasIcons ? column : kTextGapWithoutIcons;
    const bool popup = item->menuItemType == QStyleOptionMenuItem::SubMenu;
    // Popup items get one column more than commands in both modes. For a command with label 80,
    // accelerator 40, column 22 and icons in the menu, the width is 80 + 40 + 16 + 22 + 22 + 12 =
    // 192.
    if (!(traits.flags & CNoxMenu::kCompact)) width += popup ? 2 * column : column;
    else if (popup) width += column;
    width += kPlatformCheckWidth;
    // QMenu will add its widest accelerator again. If that is 40, the 192 of the example is
    // returned as 152 and ends up as 192 on screen.
    return {width - qtTabWidth(static_cast<const QMenu*>(widget)), height};
}

void NoxMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const MenuTraits traits = traitsOf(widget);
    if (element != CE_MenuItem || !item || !traits.ours) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QPalette& pal = item->palette;
    const QRect r = item->rect;
    const int h = r.height();
    const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
    const bool compact = traits.flags & CNoxMenu::kCompact;
    const bool enabled = item->state & State_Enabled;
    const bool selected = (item->state & State_Selected) && !separator;
    // Qt hands the widget over as const, but recording the row height in a property needs it
    // writable.
    auto* menu = const_cast<QWidget*>(widget);

    // Every row, separators too, takes the column of the popup's tallest row.
    const int rowHeight = tallestRow(static_cast<const QMenu*>(widget));
    const int column = compact ? 0 : rowHeight;
    if (!separator) menu->setProperty(kLastHeightProperty, h);
    // With a column of 22, text starts at 44 when the menu has icons and at 28 when it has none;
    // in a compact menu it starts at 22 or 6.
    const int textStart = column + (traits.hasIcons ? rowHeight : kTextGapWithoutIcons);
    const int textEnd = r.width() - kRightMargin;

    painter->save();
    const QColor menuColour = platformColour(PlatformColour::Menu, pal);
    if (selected && enabled) {
        painter->fillRect(r, platformColour(PlatformColour::InactiveCaption, pal));
        painter->setPen(platformColour(PlatformColour::ActiveCaption, pal));
        // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height,
        // so it is shrunk to keep the frame inside the row.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        // Also a selected greyed item: it shows no selection.
        painter->fillRect(r, menuColour);
        if (!compact && column > 0) {
            // The shade runs across the column and ends in the menu colour, so it meets the text
            // area without an edge. Each row paints only its own height, and the rows join into
            // one strip.
            QLinearGradient shade(r.left(), 0, r.left() + column, 0);
            shade.setColorAt(0, platformColour(PlatformColour::InactiveCaption, pal));
            shade.setColorAt(1, menuColour);
            painter->fillRect(QRect(r.left(), r.top(), column, h), shade);
        }
    }

    // The disabled case comes first: a selected greyed item has no selection fill behind it and
    // must not take the selection's text colour.
    const QColor textColour = !enabled  ? platformColour(PlatformColour::GrayText, pal)
                              : selected ? platformColour(PlatformColour::CaptionText, pal)
                                         : platformColour(PlatformColour::MenuText, pal);
    if (separator) {
        painter->setPen(platformColour(PlatformColour::ButtonShadow, pal));
        // The line begins right of the column, which leaves the shaded strip unbroken. The early
        // return needs its own restore to match the save above.
        const int y = r.top() + h / 2;
        painter->drawLine(r.left() + column + 1, y, r.right() - 1, y);
        painter->restore();
        return;
    }
    // Ticks and icons sit in the column; a compact menu has none, and there they take
    // the square before the text instead of hanging half outside the item.
    const int marks = compact && traits.hasIcons ? rowHeight : column;
    if (item->checked && item->checkType != QStyleOptionMenuItem::NotCheckable) {
        painter->setPen(textColour);
        drawTick(*painter, r.left() + marks / 2, r.top() + h / 2);
    }
    // A disabled item shows no icon at all, but its text keeps the same place, since textStart
    // depends on the menu and not on the item.
    if (!item->icon.isNull() && enabled) {
        const QList<QSize> sizes = item->icon.availableSizes();
        const QSize s = sizes.isEmpty() ? QSize(16, 16) : sizes.front();
        const QPixmap pm = item->icon.pixmap(s);
        // Centres the icon in its square: a 16-pixel icon in 22 pixels starts 3 in.
        painter->drawPixmap(r.left() + (marks - s.width()) / 2, r.top() + (h - s.height()) / 2, pm);
    }

    painter->setFont(itemFont(*item));
    painter->setPen(textColour);
    // For a row 200 wide with text starting at 44, the rectangle begins at 46 and is 190 - 44 - 2
    // = 144 wide, so it ends at the right margin, 190.
    const QRect textRect(r.left() + textStart + kTextIndent, r.top(), textEnd - textStart - kTextIndent, h);
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    // The hint is asked through proxy() so that a style wrapped around this one can decide whether
    // mnemonics are underlined.
    flags |= proxy()->styleHint(SH_UnderlineShortcut, item, widget) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
    const qsizetype tab = item->text.indexOf(u'\t');
    // Label and accelerator share one rectangle, aligned to opposite sides. Only the measured
    // width keeps them apart.
    painter->drawText(textRect, flags | Qt::AlignLeft, item->text.left(tab));
    if (tab >= 0) painter->drawText(textRect, flags | Qt::AlignRight, item->text.mid(tab + 1));
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOption arrow(*item);
        // The arrow lies wholly in the right margin: in a row 200 wide starting at 0 it covers 190
        // to 197, just after the text rectangle.
        arrow.rect = QRect(r.right() - kRightMargin + 1, r.top(), kRightMargin - 2, h);
        // Both palette roles are set because base styles differ in which one they paint the arrow
        // with.
        arrow.palette.setColor(QPalette::ButtonText, textColour);
        arrow.palette.setColor(QPalette::WindowText, textColour);
        proxy()->drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
    }
    painter->restore();
}
