/*
 * Keeps the whole path and shortens it anew at each paint, so a resized label needs no stored
 * short text. Measuring and drawing take off the same margin on both sides, so the text that fits
 * is the text drawn.
 */
#include "entry/PathEllipsisLabel.h"

#include <QPainter>

namespace {
constexpr int kTextMargin = 2;
}

CPathEllipsisLabel::CPathEllipsisLabel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void CPathEllipsisLabel::SetPath(const QString& path) {
    m_path = path;
    setToolTip(path);
    update();
}

QString CPathEllipsisLabel::ShownText() const {
    const int width = contentsRect().width() - 2 * kTextMargin;
    // A label narrower than its two margins would give a negative width; it counts as 0.
    return fontMetrics().elidedText(m_path, Qt::ElideMiddle, std::max(0, width));
}

void CPathEllipsisLabel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(contentsRect().adjusted(kTextMargin, 0, -kTextMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     ShownText());
}
