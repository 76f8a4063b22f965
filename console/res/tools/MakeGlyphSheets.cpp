// Draws the LED display's glyph sheets (bitmaps 152, 153 and 154): DejaVu Sans Mono
// sampled into each size's dot grid, and the radio panel's symbols, in the sheets'
// four palette colours. Run it to remake the checked-in PNGs:
//   orca_make_glyph_sheets console/res/0/bitmaps
#include "nox/Cp1250.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Palette entries of every sheet; the display swaps the first three for its colours.
enum Colour : uchar { Background = 0, Unlit = 1, Lit = 2, Highlight = 3 };
const QList<QRgb> kPalette{qRgb(0, 0, 0), qRgb(23, 64, 103), qRgb(63, 181, 255),
                           qRgb(255, 255, 255)};

struct Sheet {
    int id;
    int cellWidth, cellHeight, gapX, gapY;
    int pitch;     // pixels from one dot to the next
    int dotSize;   // pixels of one dot, square
    int capRows;   // dot rows of a capital letter; one row above for accents, two below
};

constexpr std::array<Sheet, 3> kSheets{{
    {152, 19, 27, 3, 3, 3, 2, 6},
    {153, 14, 20, 2, 2, 2, 2, 7},
    {154, 10, 20, 1, 1, 2, 2, 7},
}};

constexpr int kCellsPerRow = 32;
constexpr int kGlyphRows = 7;    // codes 32 to 255
constexpr int kSample = 16;      // rendering pixels per dot
constexpr double kLitCoverage = 0.4;
constexpr double kAccentCoverage = 0.15;

// Symbol codes of the radio panel; the others of these ranges stay blank.
bool isSymbolCode(int code) {
    return (code >= 128 && code <= 139) || (code >= 144 && code <= 155) || code >= 253;
}

using Draw = std::function<void(QPainter&, double w, double h)>;

// The panel's pictograms, drawn into a w x h box: status marks at 128-135 and
// 144-151, the highlight triangles at 136 (right) and 137 (left).
Draw symbol(int code) {
    auto bars = [](int n) {
        return [n](QPainter& p, double w, double h) {
            for (int i = 0; i < n; ++i) {
                const double bw = w / 4.0, bh = h * (i + 1) / 5.0;
                p.drawRect(QRectF(i * bw, h * 0.9 - bh, bw * 0.7, bh));
            }
        };
    };
    switch (code) {
    case 128: return [](QPainter& p, double w, double h) {  // arrow up
        p.drawPolygon(QPolygonF{{w / 2, h * .15}, {w, h * .5}, {w * .65, h * .5}, {w * .65, h * .85},
                                {w * .35, h * .85}, {w * .35, h * .5}, {0, h * .5}});
    };
    case 129: return [](QPainter& p, double w, double h) {  // arrow down
        p.drawPolygon(QPolygonF{{w / 2, h * .85}, {w, h * .5}, {w * .65, h * .5}, {w * .65, h * .15},
                                {w * .35, h * .15}, {w * .35, h * .5}, {0, h * .5}});
    };
    case 130: return bars(1);
    case 131: return bars(2);
    case 132: return bars(3);
    case 133: return bars(4);
    case 134: return [](QPainter& p, double w, double h) {  // hourglass
        p.drawPolygon(QPolygonF{{0, h * .15}, {w, h * .15}, {0, h * .85}, {w, h * .85}});
    };
    case 135: return [](QPainter& p, double w, double h) {  // bell
        QPainterPath bell;
        bell.moveTo(w * .1, h * .75);
        bell.cubicTo(w * .2, h * .2, w * .8, h * .2, w * .9, h * .75);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawRect(QRectF(w * .4, h * .8, w * .2, h * .1));
    };
    case 136: return [](QPainter& p, double w, double h) {  // triangle pointing right
        p.drawPolygon(QPolygonF{{w * .1, h * .2}, {w * .95, h * .5}, {w * .1, h * .8}});
    };
    case 137: return [](QPainter& p, double w, double h) {  // triangle pointing left
        p.drawPolygon(QPolygonF{{w * .9, h * .2}, {w * .05, h * .5}, {w * .9, h * .8}});
    };
    case 144: return [](QPainter& p, double w, double h) {  // lock
        p.drawRect(QRectF(0, h * .5, w, h * .4));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, w * .22));
        p.drawArc(QRectF(w * .2, h * .2, w * .6, h * .5), 0, 180 * 16);
    };
    case 145: return [](QPainter& p, double w, double h) {  // envelope
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, w * .2));
        p.drawRect(QRectF(w * .1, h * .3, w * .8, h * .45));
        p.drawPolyline(QPolygonF{{w * .1, h * .3}, {w * .5, h * .55}, {w * .9, h * .3}});
    };
    case 146: return [](QPainter& p, double w, double h) {  // battery
        p.drawRect(QRectF(w * .35, h * .1, w * .3, h * .1));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, w * .2));
        p.drawRect(QRectF(w * .1, h * .2, w * .8, h * .7));
        p.setBrush(Qt::black);
        p.drawRect(QRectF(w * .1, h * .6, w * .8, h * .3));
    };
    case 147: return [](QPainter& p, double w, double h) {  // antenna
        p.drawRect(QRectF(w * .4, h * .35, w * .2, h * .55));
        p.drawPolygon(QPolygonF{{0, h * .1}, {w, h * .1}, {w / 2, h * .45}});
    };
    case 148: return [](QPainter& p, double w, double h) {  // filled circle
        p.drawEllipse(QRectF(0, h / 2 - w / 2, w, w));
    };
    case 149: return [](QPainter& p, double w, double h) {  // hollow square
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, w * .22));
        p.drawRect(QRectF(w * .1, h / 2 - w * .4, w * .8, w * .8));
    };
    case 150: return [](QPainter& p, double w, double h) {  // cross
        p.setPen(QPen(Qt::black, w * .25));
        p.drawLine(QPointF(0, h * .3), QPointF(w, h * .7));
        p.drawLine(QPointF(w, h * .3), QPointF(0, h * .7));
    };
    case 151: return [](QPainter& p, double w, double h) {  // tick
        p.setPen(QPen(Qt::black, w * .25));
        p.drawPolyline(QPolygonF{{0, h * .5}, {w * .35, h * .75}, {w, h * .25}});
    };
    default: return {};
    }
}

// The dot pattern of one code: rows x cols, true for a lit dot.
std::vector<std::vector<bool>> dots(const Sheet& s, int code, const QFont& font) {
    const int cols = (s.cellWidth - s.dotSize) / s.pitch + 1;
    const int rows = (s.cellHeight - s.dotSize) / s.pitch + 1;
    QImage canvas(cols * kSample, rows * kSample, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    if (isSymbolCode(code)) {
        if (const Draw draw = symbol(code)) {
            // Symbols use the rows of a capital letter plus the accent row.
            const double top = 0, height = (s.capRows + 1) * kSample;
            p.translate(0, top);
            draw(p, cols * kSample, height);
        }
    } else {
        const std::string utf8 = nox::cp1250ToUtf8(std::string(1, static_cast<char>(code)));
        QString text = QString::fromStdString(utf8);
        if (code == 0xAD) text = QStringLiteral("-");  // the soft hyphen shows as one
        const QFontMetricsF fm(font);
        const QRectF ink = fm.tightBoundingRect(QStringLiteral("M"));
        const double capHeight = fm.tightBoundingRect(QStringLiteral("H")).height();
        const double sx = cols * kSample / ink.width();
        const double sy = s.capRows * kSample / capHeight;
        QPainterPath path;
        path.addText(0, 0, font, text);
        const double baseline = (s.capRows + 1) * kSample;  // under the caps, above the descenders
        QTransform t;
        t.translate(-ink.left() * sx, baseline);
        t.scale(sx, sy);
        QPainterPath mapped = t.map(path);
        // A capital's accent reaches above the accent row: the glyph is pressed down
        // onto the baseline until it fits, as dot-matrix displays draw them.
        const double top = mapped.boundingRect().top();
        if (top < 0) {
            QTransform press;
            press.translate(0, baseline);
            press.scale(1, baseline / (baseline - top));
            press.translate(0, -baseline);
            mapped = press.map(mapped);
        }
        p.drawPath(mapped);
    }
    p.end();
    std::vector<std::vector<bool>> out(rows, std::vector<bool>(cols));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            double sum = 0;
            for (int y = 0; y < kSample; ++y)
                for (int x = 0; x < kSample; ++x)
                    sum += qAlpha(canvas.pixel(c * kSample + x, r * kSample + y));
            // Accents of capitals are thin and have one row of their own: a lower
            // threshold there keeps Ś, Ć, Ź and Ż apart from S, C and Z.
            const double threshold = r == 0 ? kAccentCoverage : kLitCoverage;
            out[r][c] = sum / (255.0 * kSample * kSample) >= threshold;
        }
    }
    return out;
}

QImage makeSheet(const Sheet& s, const QFont& font) {
    const int cw = s.cellWidth + s.gapX, ch = s.cellHeight + s.gapY;
    QImage sheet(kCellsPerRow * cw, 2 * kGlyphRows * ch, QImage::Format_Indexed8);
    sheet.setColorTable(kPalette);
    sheet.fill(Background);
    for (int code = 32; code <= 255; ++code) {
        const int index = code - 32;
        const int x0 = (index % kCellsPerRow) * cw, y0 = (index / kCellsPerRow) * ch;
        const auto pattern = dots(s, code, font);
        for (std::size_t r = 0; r < pattern.size(); ++r) {
            for (std::size_t c = 0; c < pattern[r].size(); ++c) {
                for (int dy = 0; dy < s.dotSize; ++dy) {
                    for (int dx = 0; dx < s.dotSize; ++dx) {
                        const int x = x0 + int(c) * s.pitch + dx, y = y0 + int(r) * s.pitch + dy;
                        sheet.setPixel(x, y, pattern[r][c] ? Lit : Unlit);
                        sheet.setPixel(x, y + kGlyphRows * ch, pattern[r][c] ? Highlight : Unlit);
                    }
                }
            }
        }
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(200);
    font.setHintingPreference(QFont::PreferNoHinting);
    if (QFontInfo(font).family() != QStringLiteral("DejaVu Sans Mono")) {
        std::fprintf(stderr, "DejaVu Sans Mono is not installed (fonts-dejavu-core)\n");
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const Sheet& s : kSheets) {
        const QString path = out.filePath(QStringLiteral("%1.png").arg(s.id));
        if (!makeSheet(s, font).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
