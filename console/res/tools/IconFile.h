#pragma once
// What every icon generator of ours does with a drawing: an antialiased picture on a
// transparent ground, saved as a PNG, with a message when it cannot be written.

#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <functional>

namespace orca::tools {

inline bool writeIcon(const QString& path, int width, int height, const std::function<void(QPainter&)>& draw) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    if (image.save(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace orca::tools
