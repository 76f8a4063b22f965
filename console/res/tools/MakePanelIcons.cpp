// Draws the radio panel's 16 x 16 icons: the indicator lamps, the PTT, squelch, aux
// and power buttons and the radio keys' symbols. Run it to remake the checked-in PNGs:
//   orca_make_panel_icons console/res/0/icons
#include "IconFile.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The drawings below use these units directly and nothing here scales them, so changing this value
// alone does not enlarge the shapes.
constexpr int kSize = 16;
const QColor kInk(40, 40, 48);

void lamp(QPainter& p, QColor colour) {
    // The highlight sits up and left of the disc's centre at (8, 8). The plain colour is reached
    // 4.5 units out (0.6 of 7.5); the disc's far edge is 8 units away, just past the gradient's
    // end, and keeps the darkest shade.
    QRadialGradient glow(QPointF(6.5, 6.0), 7.5);
    glow.setColorAt(0.0, colour.lighter(170));
    glow.setColorAt(0.6, colour);
    glow.setColorAt(1.0, colour.darker(160));
    p.setPen(QPen(QColor(30, 30, 30), 1.0));
    p.setBrush(glow);
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
}

void microphone(QPainter& p, QColor colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(5.5, 1.5, 5, 8), 2.5, 2.5);
    p.setPen(QPen(colour, 1.3));
    p.setBrush(Qt::NoBrush);
    // Starting at 180 degrees and running 180 anticlockwise draws the lower half of the ellipse.
    // Its lowest point is (8, 12), where the stand begins.
    p.drawArc(QRectF(3.5, 4, 9, 8), 180 * 16, 180 * 16);
    p.drawLine(QPointF(8, 12), QPointF(8, 14.5));
    p.drawLine(QPointF(5.5, 14.5), QPointF(10.5, 14.5));
}

// The cone is the same in both forms; `waves` chooses green sound arcs or a red cross to its
// right.
void speaker(QPainter& p, bool waves) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({{2, 6}, {5, 6}, {9, 2.5}, {9, 13.5}, {5, 10}, {2, 10}}));
    p.setPen(QPen(waves ? QColor(0, 140, 60) : QColor(180, 30, 30), 1.4));
    p.setBrush(Qt::NoBrush);
    if (waves) {
        // Both arcs run from 50 degrees below level to 50 above on the right-hand side, so they
        // open away from the cone.
        p.drawArc(QRectF(7, 5, 5, 6), -50 * 16, 100 * 16);
        p.drawArc(QRectF(6.5, 2.5, 8, 11), -50 * 16, 100 * 16);
    } else {
        p.drawLine(QPointF(11, 6), QPointF(14.5, 10));
        p.drawLine(QPointF(14.5, 6), QPointF(11, 10));
    }
}

void power(QPainter& p) {
    p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(2.5, 3, 11, 11), 120 * 16, -240 * 16);
    p.drawLine(QPointF(8, 1.5), QPointF(8, 7.5));
}

// The outline and the three leads do not depend on `on`; only the fill changes, from near white to
// amber.
void aux(QPainter& p, bool on) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(on ? QColor(230, 170, 20) : QColor(235, 235, 235));
    p.drawRoundedRect(QRectF(2.5, 4.5, 11, 7), 1.5, 1.5);
    p.setPen(QPen(kInk, 1.4));
    p.drawLine(QPointF(5.5, 4.5), QPointF(5.5, 1.5));
    p.drawLine(QPointF(10.5, 4.5), QPointF(10.5, 1.5));
    p.drawLine(QPointF(8, 11.5), QPointF(8, 14.5));
}

// Points up at angle 0. Qt turns clockwise for positive angles because y grows downwards, so 90
// points right, 180 down and -90 left. The painter is left shifted and turned, so anything drawn
// after this would be too.
void triangle(QPainter& p, double angle) {
    p.translate(8, 8);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({{-4.5, 3}, {4.5, 3}, {0, -4}}));
}

// Takes angles as triangle() does and also leaves the painter transformed. At 0 the shaft runs
// from y 13 up to 3.5, where the two strokes of the head meet it.
void arrow(QPainter& p, double angle) {
    p.translate(8, 8);
    p.rotate(angle);
    p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(0, 5), QPointF(0, -4.5));
    p.drawPolyline(QPolygonF({{-4, -0.5}, {0, -4.5}, {4, -0.5}}));
}

void house(QPainter& p) {
    p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{2, 8}, {8, 2.5}, {14, 8}}));
    // The walls are left open at the top because the roof closes them: at x 4 the roof line is at
    // about y 6.2, and the pen's width bridges the rest down to 7.
    p.drawPolyline(QPolygonF({{4, 7}, {4, 13.5}, {12, 13.5}, {12, 7}}));
    // The door's lower edge is at 13.5, on the floor line.
    p.drawRect(QRectF(6.5, 9.5, 3, 4));
}

void menu(QPainter& p) {
    p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap));
    for (const double y : {4.0, 8.0, 12.0}) p.drawLine(QPointF(3, y), QPointF(13, y));
}

// Both shapes fill the same 8 by 8 box centred on (8, 8).
void dot(QPainter& p, bool square) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    if (square)
        p.drawRect(QRectF(4, 4, 8, 8));
    else
        p.drawEllipse(QRectF(4, 4, 8, 8));
}

// `draw` receives only the painter, so each row of main()'s table binds its own colour, angle or
// state in a lambda.
struct Icon {
    int id;
    std::function<void(QPainter&)> draw;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <icons folder>\n", argv[0]);
        return 2;
    }
    // The id becomes the file name, so 147 is written as 147-16.png; a repeated id would name the
    // same file twice.
    const std::vector<Icon> icons = {
        {147, [](QPainter& p) { lamp(p, QColor(240, 200, 20)); }},   // receiving, squelch open
        {148, [](QPainter& p) { lamp(p, QColor(30, 190, 60)); }},    // receiving
        {149, [](QPainter& p) { lamp(p, QColor(120, 120, 120)); }},  // off
        {150, [](QPainter& p) { lamp(p, QColor(40, 120, 230)); }},   // powered
        {151, [](QPainter& p) { lamp(p, QColor(220, 30, 30)); }},    // transmitting
        {216, [](QPainter& p) { lamp(p, QColor(240, 140, 20)); }},   // aux on
        {155, [](QPainter& p) { speaker(p, false); }},
        {158, [](QPainter& p) { speaker(p, true); }},
        {156, [](QPainter& p) { microphone(p, QColor(210, 30, 30)); }},
        {157, [](QPainter& p) { microphone(p, kInk); }},
        {218, [](QPainter& p) { power(p); }},
        {219, [](QPainter& p) { aux(p, false); }},
        {220, [](QPainter& p) { aux(p, true); }},
        {198, [](QPainter& p) { triangle(p, 0); }},
        {199, [](QPainter& p) { triangle(p, 180); }},
        {200, [](QPainter& p) { triangle(p, 90); }},
        {201, [](QPainter& p) { triangle(p, -90); }},
        {203, [](QPainter& p) { dot(p, false); }},
        {204, [](QPainter& p) { dot(p, true); }},
        {207, [](QPainter& p) { house(p); }},
        {208, [](QPainter& p) { arrow(p, -90); }},
        {209, [](QPainter& p) { arrow(p, 90); }},
        {210, [](QPainter& p) { arrow(p, 0); }},
        {211, [](QPainter& p) { arrow(p, 180); }},
        {212, [](QPainter& p) { menu(p); }},
    };
    // QDir only joins the paths here; this code does not create the folder.
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Stops at the first icon that cannot be written, so the later ones are not attempted.
    for (const Icon& icon : icons)
        if (!orca::tools::writeIcon(folder.filePath(QStringLiteral("%1-16.png").arg(icon.id)), kSize, kSize, icon.draw))
            return 1;
    return 0;
}
