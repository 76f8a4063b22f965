// Draws the main window's icons: the program's tray icon (128), the tool bar's buttons in
// their normal and disabled forms, and the two language marks of the menu. Run it to
// remake the checked-in PNGs:
//   orca_make_icons console/res/0/icons
#include "IconFile.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&, const QColor& ink)>;

// Every drawing is made on a 16 x 16 grid and scaled to the icon's size.
constexpr double kGrid = 16.0;

// main() pairs kGrey with the same drawing as a coloured button, so one function serves both the
// normal and the disabled form.
const QColor kBlue(32, 96, 176);
const QColor kGreen(40, 150, 60);
const QColor kRed(196, 48, 40);
const QColor kAmber(214, 140, 20);
const QColor kGrey(150, 150, 150);

// Both bars are 12 by 3 units and centred on (8, 8); without a pen no outline widens them.
void plus(QPainter& p, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(6.5, 2, 3, 12), 1, 1);
    p.drawRoundedRect(QRectF(2, 6.5, 12, 3), 1, 1);
}

void cross(QPainter& p, const QColor& ink) {
    // The round caps reach 1.3 units past each end, half the pen's width, so the strokes span 2.2
    // to 13.8 of the grid.
    p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void arrow(QPainter& p, const QColor& ink, bool up) {
    QPainterPath path;
    // y grows downwards, so the up arrow has its tip at 2 and its tail at 14, and the down arrow
    // the reverse; the head's base is at 8 in both.
    const double tip = up ? 2 : 14, base = up ? 8 : 8, tail = up ? 14 : 2;
    path.moveTo(8, tip);
    path.lineTo(14, base);
    path.lineTo(10.5, base);
    path.lineTo(10.5, tail);
    path.lineTo(5.5, tail);
    path.lineTo(5.5, base);
    path.lineTo(2, base);
    path.closeSubpath();
    p.setPen(QPen(ink.darker(130), 0.8));
    p.setBrush(ink);
    p.drawPath(path);
}

void gear(QPainter& p, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.translate(8, 8);
    for (int i = 0; i < 8; ++i) {
        // Each tooth runs from 7.2 to 3.7 units from the centre, so its foot lies under the disc
        // of radius 5 and leaves no gap.
        p.drawRect(QRectF(-1.3, -7.2, 2.6, 3.5));
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), 5, 5);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), 2, 2);
    // This drops the scale set in save() along with the shift and turns made here, so it must stay
    // the last step.
    p.resetTransform();
}

void power(QPainter& p, const QColor& ink) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Going 300
    // degrees clockwise from 60 ends at 120, which leaves a 60-degree gap at the top for the
    // stroke.
    p.drawArc(QRectF(2.5, 3, 11, 11), 60 * 16, -300 * 16);
    p.drawLine(QPointF(8, 1.8), QPointF(8, 8));
}

// A radio mast sending waves: the program.
void mast(QPainter& p, const QColor& ink) {
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 6), QPointF(4.5, 15));
    p.drawLine(QPointF(8, 6), QPointF(11.5, 15));
    p.drawLine(QPointF(5.8, 11.5), QPointF(10.2, 11.5));
    p.setBrush(ink);
    p.drawEllipse(QPointF(8, 5), 1.3, 1.3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kAmber, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(4, 1, 8, 8), 30 * 16, -60 * 16);
    p.drawArc(QRectF(4, 1, 8, 8), 150 * 16, 60 * 16);
    // Both pairs of arcs are centred on the mast's head at (8, 5). This full circle would rise to
    // y -2, but 35 degrees either side of level keeps the arcs between about y 1 and 9.
    p.drawArc(QRectF(1, -2, 14, 14), 35 * 16, -70 * 16);
    p.drawArc(QRectF(1, -2, 14, 14), 145 * 16, 70 * 16);
}

// The current language: a filled green dot; another language: a hollow ring.
void currentMark(QPainter& p, const QColor&) {
    p.setPen(QPen(kGreen.darker(140), 1));
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(8, 8), 4.5, 4.5);
}

// Like currentMark, it ignores the ink and takes it only to fit Draw.
void otherMark(QPainter& p, const QColor&) {
    p.setPen(QPen(kGrey, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 4, 4);
}

// One drawing with its file number; save() writes one PNG for each entry of sizes.
struct Icon {
    int id;
    std::vector<int> sizes;
    QColor ink;
    Draw draw;
};

bool save(const QString& folder, const Icon& icon) {
    for (int size : icon.sizes) {
        const QString path = QStringLiteral("%1/%2-%3.png").arg(folder).arg(icon.id).arg(size);
        const bool written = orca::tools::writeIcon(path, size, size, [&](QPainter& p) {
            // kGrid is a double, so a size that is no multiple of 16 keeps its fraction: 24 gives
            // a scale of 1.5.
            p.scale(size / kGrid, size / kGrid);
            icon.draw(p, icon.ink);
        });
        if (!written) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orca_make_icons <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // Draw passes only a painter and an ink, so the arrow's direction is bound here.
    const auto up = [](QPainter& p, const QColor& ink) { arrow(p, ink, true); };
    const auto down = [](QPainter& p, const QColor& ink) { arrow(p, ink, false); };
    // Each button's normal icon has the command's id; the disabled one is grey.
    const std::vector<Icon> icons{
        {128, {16}, kBlue, mast},
        {1203, {16}, kGreen, plus},    {141, {16}, kGrey, plus},
        {1205, {16}, kRed, cross},     {142, {16}, kGrey, cross},
        {1206, {16}, kBlue, up},       {222, {16}, kGrey, up},
        {1207, {16}, kBlue, down},     {221, {16}, kGrey, down},
        {190, {16}, QColor(90, 90, 100), gear},
        {1202, {16}, kRed, power},     {143, {16}, kGrey, power},
        {213, {16}, kGreen, currentMark},
        {215, {16}, kGrey, otherMark},
    };
    // The first failure ends the run with status 1, apart from the 2 for wrong arguments.
    for (const Icon& icon : icons)
        if (!save(folder, icon)) return 1;
    return 0;
}
