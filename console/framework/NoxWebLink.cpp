/*
 * Paints a push button as a link, while clicks and keys stay with QPushButton. The setters store
 * one part of the look each and request a repaint; the enter and leave events do the same for the
 * hover state, and paintEvent turns all of it into background, icon and text.
 */
#include "NoxWebLink.h"

#include "PlatformColours.h"

#include <QPainter>

using orca::PlatformColour;

CNoxWebLink::CNoxWebLink(const QString& text, QWidget* parent)
    : QPushButton(text, parent),
      textColour_(orca::platformColour(PlatformColour::GrayText, palette())),
      hoverColour_(orca::platformColour(PlatformColour::HotLight, palette())),
      background_(orca::platformColour(PlatformColour::Desktop, palette())) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void CNoxWebLink::SetAlignment(int horizontal, int vertical) {
    // Replaces just the bits of one direction: from centred both ways, SetAlignment(Qt::AlignLeft,
    // -1) gives AlignLeft | AlignVCenter. Bits that belong to the other direction are masked off.
    if (horizontal != -1)
        alignment_ = (alignment_ & ~Qt::AlignHorizontal_Mask) | (Qt::Alignment(horizontal) & Qt::AlignHorizontal_Mask);
    if (vertical != -1)
        alignment_ = (alignment_ & ~Qt::AlignVertical_Mask) | (Qt::Alignment(vertical) & Qt::AlignVertical_Mask);
    update();
}

void CNoxWebLink::SetTextColor(const QColor& c) {
    textColour_ = c;
    update();
}

void CNoxWebLink::SetHoverColor(const QColor& c) {
    hoverColour_ = c;
    update();
}

void CNoxWebLink::SetBackgroundColor(const QColor& c) {
    background_ = c;
    update();
}

void CNoxWebLink::SetTransparent(bool transparent) {
    transparent_ = transparent;
    update();
}

void CNoxWebLink::SetUnderline(bool underline) {
    underline_ = underline;
    update();
}

void CNoxWebLink::SetIcons(const QIcon& normal, const QIcon& hover, QSize size) {
    normalIcon_ = normal;
    hoverIcon_ = hover;
    iconSize_ = size;
    update();
}

void CNoxWebLink::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QPushButton::enterEvent(event);
}

void CNoxWebLink::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QPushButton::leaveEvent(event);
}

// The base class is not called, so no button frame, pressed look or focus mark is drawn.
void CNoxWebLink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    if (!transparent_) p.fillRect(r, background_);
    // Without a hover icon the normal one stays during hovering.
    const QIcon& icon = hover_ && !hoverIcon_.isNull() ? hoverIcon_ : normalIcon_;
    if (!icon.isNull()) {
        p.drawPixmap(r.topLeft(), icon.pixmap(iconSize_));
        // The text is aligned in what remains: an icon 16 wide moves the left edge from 0 to 16 +
        // 5 = 21.
        r.setLeft(r.left() + iconSize_.width() + kIconGap);
    }
    QFont f = font();
    f.setUnderline(underline_);
    p.setFont(f);
    p.setPen(hover_ ? hoverColour_ : textColour_);
    // With the mnemonic flag "&Help" is drawn with an underlined H instead of the ampersand.
    p.drawText(r, int(alignment_) | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
}
