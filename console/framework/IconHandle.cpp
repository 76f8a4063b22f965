/*
 * Holds one icon together with the size it is drawn at. The pair is filled by loading a resource,
 * by taking over an existing icon or by deriving a grey or faded copy pixel by pixel. Icon and
 * size are replaced together, so a null icon goes with a default QSize, and drawing and alignment
 * read that pair.
 */
#include "IconHandle.h"

#include "NoxModule.h"

#include <QPainter>
#include <QPixmap>

bool CIconHandle::Load(int width, int height, const orca::ResourceKey& id) {
    return Load(GetNoxModule(), id, width, height);
}

bool CIconHandle::Load(const CNoxModule& module, const orca::ResourceKey& id, int width, int height) {
    icon_ = module.LoadLangIcon(id, width, height);
    // Records the size asked for; it is not read back from the loaded icon.
    size_ = icon_.isNull() ? QSize() : QSize(width, height);
    return !icon_.isNull();
}

QIcon CIconHandle::Detach() {
    QIcon icon = icon_;
    icon_ = QIcon();
    size_ = QSize();
    return icon;
}

void CIconHandle::Attach(const QIcon& icon, QSize size) {
    icon_ = icon;
    size_ = icon.isNull() ? QSize() : size;
}

bool CIconHandle::CreateGrayscale(const QIcon& source, int fadePercent) {
    return CreateDerived(source, fadePercent, true);
}

bool CIconHandle::CreateFaded(const QIcon& source, int fadePercent) {
    return CreateDerived(source, fadePercent, false);
}

bool CIconHandle::CreateDerived(const QIcon& source, int fadePercent, bool grey) {
    icon_ = QIcon();
    size_ = QSize();
    const QList<QSize> sizes = source.availableSizes();
    if (sizes.isEmpty()) return false;
    // Only the first size the source offers is derived, so the result has a single size.
    const QSize size = sizes.front();
    QImage image = source.pixmap(size).toImage();
    if (image.isNull()) return false;
    const bool alpha = image.hasAlphaChannel();
    // Both formats hold one QRgb per pixel, which the scan line cast relies on. ARGB32 is not
    // premultiplied, so alpha can be scaled alone.
    image = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A fade of 30 keeps 70, so alpha 200 becomes 140; a fade of 150 counts as 100 and gives alpha
    // 0.
    const int keep = 100 - std::clamp(fadePercent, 0, 100);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Integer weights: grey 128 stays 128, where floating point gives 127.
            const int g = grey ? (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p)) / 1000 : -1;
            const int a = alpha ? qAlpha(p) * keep / 100 : 255;
            line[x] = grey ? qRgba(g, g, g, a) : qRgba(qRed(p), qGreen(p), qBlue(p), a);
        }
    }
    icon_ = QIcon(QPixmap::fromImage(image, Qt::NoOpaqueDetection));
    size_ = size;
    return true;
}

void CIconHandle::Draw(QPainter& painter, int x, int y) const {
    if (icon_.isNull()) return;
    painter.drawPixmap(x, y, icon_.pixmap(size_));
}

QPoint CIconHandle::AlignedPosition(const QRect& rect, int alignment) const {
    if (alignment == 0) return rect.topLeft();
    // Edges as the layouts write them: right and bottom are one past the rectangle.
    const int right = rect.x() + rect.width(), bottom = rect.y() + rect.height();
    // Centring wins over right. The halves are rounded separately: width 24 and icon 15 give 12 -
    // 7 = 5, where half the difference would be 4.
    const int x = (alignment & kCenter)  ? rect.x() + rect.width() / 2 - size_.width() / 2
                  : (alignment & kRight) ? right - size_.width()
                                         : rect.x();
    const int y = (alignment & kVCenter)  ? rect.y() + rect.height() / 2 - size_.height() / 2
                  : (alignment & kBottom) ? bottom - size_.height()
                                          : rect.y();
    return {x, y};
}

void CIconHandle::DrawAligned(QPainter& painter, const QRect& rect, int alignment) const {
    Draw(painter, AlignedPosition(rect, alignment));
}
