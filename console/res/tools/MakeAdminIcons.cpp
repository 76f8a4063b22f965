// Draws the icons of the administration pages: the serial link's picture and its
// animation frames (256 x 64), the pass-through page's list icon, the Connect and
// Disconnect buttons, the restart and information buttons and the browse button.
// Run it to remake the checked-in PNGs:
//   orca_make_admin_icons console/res/0/icons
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

const QColor kInk(40, 40, 48);
const QColor kBlue(32, 96, 176);
const QColor kGreen(40, 150, 60);
const QColor kRed(196, 48, 40);
const QColor kAmber(214, 140, 20);

// The picture: a PC on the left, the gateway's device on the right, the cable between.
// The cable runs from x 72 to x 184 at y 40.
constexpr double kCableLeft = 74;
constexpr double kCableRight = 182;
constexpr double kCableY = 40;
// Frames for each direction. The IDs in main count on 7: the forward frames take 170 to 176 and
// the returning ones start at 177, so more steps would make the two runs share IDs and file names.
constexpr int kSteps = 7;

void computer(QPainter& p) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(225, 232, 240));
    p.drawRoundedRect(QRectF(6, 6, 56, 38), 3, 3);
    p.setBrush(QColor(60, 110, 170));
    p.drawRect(QRectF(11, 11, 46, 28));
    p.setBrush(QColor(200, 200, 205));
    p.drawRect(QRectF(28, 44, 12, 6));
    p.drawRoundedRect(QRectF(14, 50, 40, 8), 2, 2);
}

void device(QPainter& p) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(70, 74, 82));
    p.drawRoundedRect(QRectF(194, 18, 56, 36), 4, 4);
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(240, 18), QPointF(240, 4));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == 0 ? kGreen : QColor(150, 150, 150));
        p.drawEllipse(QRectF(202 + i * 10, 42, 6, 6));
    }
    p.setBrush(QColor(150, 210, 150));
    p.drawRect(QRectF(202, 24, 40, 12));
}

void cable(QPainter& p) {
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    // The ends meet the computer's right edge at 62 and the device's left edge at 194.
    p.drawLine(QPointF(62, kCableY), QPointF(194, kCableY));
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(180, 180, 190));
    p.drawRect(QRectF(64, kCableY - 5, 8, 10));
    p.drawRect(QRectF(184, kCableY - 5, 8, 10));
}

void scene(QPainter& p) {
    computer(p);
    device(p);
    cable(p);
}

// A data packet on the cable at `step` (0 nearest the PC).
void packet(QPainter& p, int step, const QColor& colour) {
    // The packet is 16 wide, so its left side travels 92 of the 108 units: step 0 gives 74, step 3
    // gives 120 and step 6 gives 166, where its right side reaches 182. The cable ends are
    // doubles, so the division keeps its fraction.
    const double x = kCableLeft + (kCableRight - kCableLeft - 16) * step / (kSteps - 1);
    p.setPen(QPen(colour.darker(150), 1.2));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(x, kCableY - 7, 16, 14), 3, 3);
}

void plug(QPainter& p, const QColor& ink, bool joined) {
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(ink);
    // Joined, the blocks stand 2 apart with a line between them; parted, they leave an empty gap
    // of 5.
    if (joined) {
        p.drawRect(QRectF(3, 6, 4, 4));
        p.drawRect(QRectF(9, 6, 4, 4));
        p.drawLine(QPointF(7, 8), QPointF(9, 8));
    } else {
        p.drawRect(QRectF(1.5, 6, 4, 4));
        p.drawRect(QRectF(10.5, 6, 4, 4));
    }
    p.drawLine(QPointF(1, 8), QPointF(0, 8));
    p.drawLine(QPointF(15, 8), QPointF(16, 8));
}

// The list icon of the pass-through page: a serial connector.
void connector(QPainter& p) {
    // The shapes are laid out on a 16 by 16 grid, which the factor 3 fits to the 48 by 48 image
    // listed in main, so the two must change together.
    p.scale(3, 3);
    QPainterPath shell;
    shell.moveTo(1, 4);
    shell.lineTo(15, 4);
    shell.lineTo(13, 12);
    shell.lineTo(3, 12);
    shell.closeSubpath();
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(QColor(170, 180, 195));
    p.drawPath(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(3.6 + i * 2.2, 6.6), 0.7, 0.7);
    // Five pins above four, both rows 2.2 apart. The lower row begins 1.1 further right, so its
    // pins sit between the upper ones.
    for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(4.7 + i * 2.2, 9.4), 0.7, 0.7);
}

void restart(QPainter& p) {
    p.scale(3, 3);
    p.setPen(QPen(kAmber, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one starts
    // at 100 degrees and sweeps 290 to end at 30, leaving a gap of 70 at the upper right that the
    // arrowhead points into.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, 290 * 16);
    QPainterPath head;
    head.moveTo(6.0, 0.6);
    head.lineTo(9.6, 2.6);
    head.lineTo(6.2, 5.0);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawPath(head);
}

void information(QPainter& p) {
    p.scale(3, 3);
    p.setPen(QPen(kBlue.darker(130), 0.8));
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 4.6), 1.3, 1.3);
    p.drawRoundedRect(QRectF(6.8, 6.8, 2.4, 6.4), 0.8, 0.8);
}

void folder(QPainter& p) {
    p.setPen(QPen(QColor(150, 110, 20), 0.8));
    p.setBrush(QColor(240, 200, 90));
    QPainterPath path;
    path.moveTo(1.5, 3.5);
    path.lineTo(6, 3.5);
    path.lineTo(7.5, 5);
    path.lineTo(14.5, 5);
    path.lineTo(14.5, 13.5);
    path.lineTo(1.5, 13.5);
    path.closeSubpath();
    p.drawPath(path);
    // The lighter front covers the back from y 7 down, so it has to be drawn second.
    p.setBrush(QColor(250, 220, 120));
    p.drawRect(QRectF(1.5, 7, 13, 6.5));
}

// One PNG to write: draw paints in the pixels of a width by height canvas, and the ID goes into
// the file name.
struct Icon {
    int id;
    int width;
    int height;
    std::function<void(QPainter&)> draw;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Tested after the application object is made, as that takes Qt's own options out of argc and
    // argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <icons folder>\n", argv[0]);
        return 2;
    }
    std::vector<Icon> icons = {
        {166, 256, 64, [](QPainter& p) { scene(p); }},
        {184, 48, 48, [](QPainter& p) { connector(p); }},
        {185, 16, 16, [](QPainter& p) { plug(p, kRed, false); }},
        {186, 16, 16, [](QPainter& p) { plug(p, kGreen, true); }},
        {187, 48, 48, [](QPainter& p) { restart(p); }},
        {161, 48, 48, [](QPainter& p) { information(p); }},
        {188, 16, 16, [](QPainter& p) { folder(p); }},
    };
    // 170 to 176 carry a packet from the PC to the device, 177 to 183 one back.
    for (int step = 0; step < kSteps; ++step) {
        // The step is captured by value because the drawing runs after this loop has ended.
        icons.push_back({170 + step, 256, 64, [step](QPainter& p) {
                             scene(p);
                             // Drawn after the scene so that the packet lies over the cable.
                             packet(p, step, kGreen);
                         }});
        icons.push_back({177 + step, 256, 64, [step](QPainter& p) {
                             scene(p);
                             // Counts down: 177 shows the packet at position 6, by the device, and
                             // 183 at position 0, by the computer.
                             packet(p, kSteps - 1 - step, kAmber);
                         }});
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const Icon& icon : icons) {
        // The larger side goes into the name, so picture 166 at 256 by 64 becomes 166-256.png.
        const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(icon.id).arg(std::max(icon.width, icon.height)));
        // The first failure ends the run with 1, and icons already written stay in the folder.
        if (!orca::tools::writeIcon(path, icon.width, icon.height, icon.draw)) return 1;
    }
    return 0;
}
