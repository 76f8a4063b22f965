#pragma once

#include "ResourceKey.h"

#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QSize>

class CNoxModule;
class QPainter;

/// One icon at one size. The icon is a value: copies share it and it goes with the
/// last of them, so an icon kept both here and in a menu is released once.
class CIconHandle {
public:
    /// DrawAligned bits.
    static constexpr int kCenter = 1;
    static constexpr int kRight = 2;
    static constexpr int kVCenter = 16;
    static constexpr int kBottom = 32;

    CIconHandle() = default;

    /// Replaces the icon by the application module's icon `id` at that size.
    bool Load(int width, int height, const orca::ResourceKey& id);
    /// The same from a given module.
    bool Load(const CNoxModule& module, const orca::ResourceKey& id, int width, int height);

    const QIcon& GetHandle() const { return icon_; }
    /// Gives the icon up; the holder is empty afterwards.
    QIcon Detach();
    bool IsNull() const { return icon_.isNull(); }
    void Attach(const QIcon& icon, QSize size);

    /// A grey copy of `source`: grey = (299 r + 587 g + 114 b) / 1000, and for an image
    /// with alpha the alpha scaled by (100 - fade) / 100. Without alpha only the grey
    /// step applies. False, and the holder empty, when the source has no image.
    bool CreateGrayscale(const QIcon& source, int fadePercent);
    /// The same without the grey step: images with alpha faded, others copied.
    bool CreateFaded(const QIcon& source, int fadePercent);

    QSize GetSize() const { return size_; }
    void Draw(QPainter& painter, int x, int y) const;
    void Draw(QPainter& painter, QPoint p) const { Draw(painter, p.x(), p.y()); }
    /// Where DrawAligned puts the icon's top left corner.
    QPoint AlignedPosition(const QRect& rect, int alignment) const;
    void DrawAligned(QPainter& painter, const QRect& rect, int alignment) const;

private:
    bool CreateDerived(const QIcon& source, int fadePercent, bool grey);

    QIcon icon_;
    QSize size_;
};
