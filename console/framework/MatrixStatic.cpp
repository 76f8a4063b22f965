/*
 * Shows text as a dot-matrix display by copying character cells out of a bitmap sheet recoloured
 * to the display's own colours. Setters store text, geometry, colours and line attributes under
 * lock_, and painting reads them under the same lock. Changes of text and colour ask for a
 * repaint; those of geometry, bitmap and attributes show at the next one. Locked methods call
 * others that lock again, so lock_ must be one that its owning thread can take repeatedly.
 */
#include "MatrixStatic.h"

#include "NoxModule.h"

#include "nox/Cp1250.h"

#include <QPainter>
#include <QThread>

#include <algorithm>

namespace {

// The gap is part of a cell's place in the sheet: medium cells stand 14 + 2 = 16 pixels apart, so
// a row of 32 spans 512.
struct Preset {
    int cellWidth, cellHeight, gapX, gapY, bitmap;
};
constexpr Preset kMedium{14, 20, 2, 2, 153};
constexpr Preset kSmall{10, 20, 1, 1, 154};
constexpr Preset kLarge{19, 27, 3, 3, 152};

// The sheets' own colours, which the display's replace.
constexpr QRgb kSheetLit = qRgb(63, 181, 255);
constexpr QRgb kSheetUnlit = qRgb(23, 64, 103);
constexpr QRgb kSheetBackground = qRgb(0, 0, 0);

// Codes 32 to 255 need 224 cells, which is 7 rows of 32, so the normal set ends just above row 7.
constexpr int kHighlightRows = 7;  // the highlighted set starts this many cell rows down
constexpr int kCellsPerRow = 32;

// These codes index the sheet directly; CellIndex converts the others to a code page byte first.
bool isSymbolCode(ushort c) {
    return (c >= 128 && c <= 139) || (c >= 144 && c <= 155) || (c >= 253 && c <= 255);
}

// Each colour is matched once and without its alpha, so a new lit colour equal to the sheet's
// unlit one is not replaced again.
QRgb replaced(QRgb c, QRgb lit, QRgb unlit, QRgb background) {
    const QRgb rgb = c & 0xFFFFFF;
    if (rgb == (kSheetLit & 0xFFFFFF)) return lit;
    if (rgb == (kSheetUnlit & 0xFFFFFF)) return unlit;
    if (rgb == (kSheetBackground & 0xFFFFFF)) return background;
    return c;
}

}  // namespace

const QColor CMatrixStatic::kInitialUnlit = QColor(23, 64, 103);
const QColor CMatrixStatic::kInitialLit = QColor(63, 181, 255);
const QColor CMatrixStatic::kInitialBackground = QColor(0, 0, 0);

CMatrixStatic::CMatrixStatic(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kFrameWidth);
    SetLineCount(0);
    // With no text yet this stores 0, which makes SetText take the row length from the text it
    // receives.
    SetCharsPerLine(0);
    scrollTimer_.setTimerType(Qt::CoarseTimer);
    // A tick leaves the display as it is; the timer exists for owners that run it.
    connect(&scrollTimer_, &QTimer::timeout, this, [] {});
}

CMatrixStatic::~CMatrixStatic() {
    // Waits for a setter of another thread that is still inside.
    std::lock_guard lock(lock_);
}

void CMatrixStatic::RequestRepaint() {
    if (QThread::currentThread() == thread()) {
        update();
        return;
    }
    // Off the widget's thread: one queued repaint at a time; the widget may be gone by
    // the time it runs, and then Qt drops the event with it.
    if (repaintQueued_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the update, so a change made from here on can queue another repaint.
            repaintQueued_ = false;
            update();
        },
        Qt::QueuedConnection);
}

void CMatrixStatic::SetText(const QString& text) {
    {
        std::lock_guard lock(lock_);
        if (text == text_) return;
        text_ = text;
    }
    std::lock_guard lock(lock_);
    // The row length comes first because the line count is derived by dividing by it. Once set,
    // neither follows the length of later texts.
    if (charsPerLine_ == 0) SetCharsPerLine(0);
    if (lineCount_ == 0) SetLineCount(0);
    RequestRepaint();
}

QString CMatrixStatic::GetText() const {
    std::lock_guard lock(lock_);
    return text_;
}

void CMatrixStatic::SetSize(int preset) {
    // Any other value selects the large preset. The bitmap is replaced along with the sizes, so a
    // SetBitmap or SetCellSize meant to differ from the preset has to come after this call.
    const Preset& p = preset == kPresetMedium ? kMedium : preset == kPresetSmall ? kSmall : kLarge;
    std::lock_guard lock(lock_);
    cellWidth_ = p.cellWidth;
    cellHeight_ = p.cellHeight;
    gapX_ = p.gapX;
    gapY_ = p.gapY;
    bitmapId_ = p.bitmap;
}

void CMatrixStatic::SetBitmap(int bitmapId) {
    std::lock_guard lock(lock_);
    // The sheet itself is loaded when it is next needed, not here.
    bitmapId_ = bitmapId;
}

void CMatrixStatic::SetCellSize(int cellWidth, int cellHeight, int gapX, int gapY) {
    std::lock_guard lock(lock_);
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
    gapX_ = gapX;
    gapY_ = gapY;
}

void CMatrixStatic::SetCharsPerLine(int count) {
    std::lock_guard lock(lock_);
    charsPerLine_ = count == 0 ? static_cast<int>(text_.size()) : count;
}

void CMatrixStatic::SetLineCount(int count) {
    std::lock_guard lock(lock_);
    SetLineCountLocked(count);
}

void CMatrixStatic::SetLineCountLocked(int count) {
    // Only whole rows count: 40 characters at 20 per row give 2 lines, while 10 give 0, which
    // painting treats as one row without end.
    if (count < 1) count = charsPerLine_ != 0 ? static_cast<int>(text_.size()) / charsPerLine_ : 1;
    // A negative characters-per-line count must not make a negative array size.
    count = std::max(count, 0);
    if (count == lineCount_) return;
    // Entries below the old count keep their values; new ones start at 0. There is
    // always one spare entry beyond the last line.
    attributes_.resize(static_cast<std::size_t>(count) + 1, 0);
    // The old spare entry is cleared as well: growing from 2 to 4 lines zeroes entries 2 to 4 and
    // keeps 0 and 1. When the count shrinks the loop does nothing.
    for (int i = lineCount_; i <= count; ++i) attributes_[static_cast<std::size_t>(i)] = 0;
    lineCount_ = count;
}

void CMatrixStatic::FitToColumns(int columns) {
    int width = 0;
    {
        std::lock_guard lock(lock_);
        if (charsPerLine_ == 0) charsPerLine_ = columns;
        width = (cellWidth_ + gapX_) * columns + 2 * kFrameWidth;
    }
    // The lock is released by now, so the resize does not run under it. The height stays the same,
    // as the contents height plus both frame edges.
    resize(width, contentsRect().height() + 2 * kFrameWidth);
}

void CMatrixStatic::FitToLines(int lines) {
    int height = 0;
    {
        std::lock_guard lock(lock_);
        if (lineCount_ == 0) SetLineCountLocked(lines);
        height = (cellHeight_ + gapY_) * lines + 2 * kFrameWidth;
    }
    resize(contentsRect().width() + 2 * kFrameWidth, height);
}

void CMatrixStatic::SetColors(const QColor& background, const QColor& lit, const QColor& unlit) {
    // Held across both calls, so that a paint does not see the new background with the old dots.
    std::lock_guard lock(lock_);
    SetBackgroundColor(background);
    SetDotColors(unlit, lit);
}

void CMatrixStatic::SetBackgroundColor(const QColor& background) {
    std::lock_guard lock(lock_);
    if (background_ != background) recolouredValid_ = false;
    background_ = background;
    RequestRepaint();
}

void CMatrixStatic::SetDotColors(const QColor& unlit, const QColor& lit) {
    std::lock_guard lock(lock_);
    if (unlit_ != unlit || lit_ != lit) recolouredValid_ = false;
    unlit_ = unlit;
    lit_ = lit;
    RequestRepaint();
}

void CMatrixStatic::SetLineAttribute(int index, quint32 value) {
    std::lock_guard lock(lock_);
    // An index equal to the line count is accepted, as it names the spare entry.
    if (index < 0 || index > lineCount_) return;
    attributes_[static_cast<std::size_t>(index)] = value;
}

void CMatrixStatic::StartScroll(int intervalMs, int mode) {
    // A running timer keeps its interval and mode; StopScroll must come before new ones can take
    // effect.
    if (scrollTimer_.isActive()) return;
    scrollMode_ = mode;
    scrollTimer_.start(intervalMs);
}

void CMatrixStatic::StopScroll() { scrollTimer_.stop(); }

int CMatrixStatic::CharsPerLine() const {
    std::lock_guard lock(lock_);
    return charsPerLine_;
}

int CMatrixStatic::LineCount() const {
    std::lock_guard lock(lock_);
    return lineCount_;
}

quint32 CMatrixStatic::LineAttribute(int index) const {
    std::lock_guard lock(lock_);
    return index >= 0 && index < AttributeCount() ? attributes_[static_cast<std::size_t>(index)] : 0;
}

int CMatrixStatic::AttributeCount() const {
    std::lock_guard lock(lock_);
    return static_cast<int>(attributes_.size());
}

QSize CMatrixStatic::CellSize() const {
    std::lock_guard lock(lock_);
    // This is the distance from cell to cell, gaps included.
    return {cellWidth_ + gapX_, cellHeight_ + gapY_};
}

int CMatrixStatic::BitmapId() const {
    std::lock_guard lock(lock_);
    return bitmapId_;
}

// Gives the cell's number in the sheet, within 0 to 223: "A" is 65 and gives 33, which is row 1,
// column 1. Control codes become a blank, and a character whose conversion yields nothing becomes
// "?".
int CMatrixStatic::CellIndex(QChar c) {
    ushort code = c.unicode();
    if (!isSymbolCode(code)) {
        if (code < 32) code = 32;
        const std::string bytes = nox::utf8ToCp1250(QString(QChar(code)).toStdString());
        code = bytes.empty() ? '?' : static_cast<unsigned char>(bytes.front());
        if (code < 32) code = 32;
    }
    return code - 32;
}

// The caller must hold lock_ for as long as it uses the returned reference, since a later call may
// rebuild the image.
const QImage& CMatrixStatic::SheetLocked(bool inverted) const {
    if (loadedId_ != bitmapId_) {
        sheet_ = GetNoxModule().LoadModuleBitmap(bitmapId_);
        // Noted even if the load gave no image, so a failed load is not repeated until the id
        // changes.
        loadedId_ = bitmapId_;
        recolouredValid_ = false;
    }
    if (!recolouredValid_) {
        const QRgb lit = lit_.rgb(), unlit = unlit_.rgb(), background = background_.rgb();
        recoloured_ = sheet_;
        if (recoloured_.format() == QImage::Format_Indexed8) {
            // Only the palette changes; white, the highlighted set's lit dots, stays.
            QList<QRgb> table = recoloured_.colorTable();
            for (QRgb& entry : table) entry = replaced(entry, lit, unlit, background);
            recoloured_.setColorTable(table);
            recoloured_ = recoloured_.convertToFormat(QImage::Format_RGB32);
        } else if (!recoloured_.isNull()) {
            // One QRgb per pixel is what the scan line cast below needs.
            recoloured_ = recoloured_.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < recoloured_.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(recoloured_.scanLine(y));
                for (int x = 0; x < recoloured_.width(); ++x)
                    line[x] = replaced(line[x], lit, unlit, background);
            }
        }
        // Inverting a plain copy of a cell is the same as copying the inverted cell.
        inverted_ = recoloured_;
        // Done after recolouring, so the display's own colours are inverted: lit red turns cyan.
        inverted_.invertPixels();
        recolouredValid_ = true;
    }
    return inverted ? inverted_ : recoloured_;
}

QImage CMatrixStatic::RecolouredSheet() const {
    std::lock_guard lock(lock_);
    return SheetLocked(false);
}

void CMatrixStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    {
        std::lock_guard lock(lock_);
        const QRect client = contentsRect();
        painter.fillRect(client, background_);
        const int pitchX = cellWidth_ + gapX_, pitchY = cellHeight_ + gapY_;
        if (!text_.isEmpty() && pitchX > 0 && pitchY > 0) {
            painter.setClipRect(client);
            const QImage& normal = SheetLocked(false);
            // The first call has filled the cache and this one rebuilds nothing, so both
            // references hold through the loop.
            const QImage& inverted = SheetLocked(true);
            int x = 0, y = 0, column = 0, line = 1;
            for (QChar c : std::as_const(text_)) {
                // Lines count from 1. With a line count of 0, line stays 1 and the spare entry is
                // read.
                const quint32 attribute = attributes_[static_cast<std::size_t>(line - 1)];
                const int index = CellIndex(c);
                QPoint source((index % kCellsPerRow) * pitchX, (index / kCellsPerRow) * pitchY);
                // At medium size "A" lies at (16, 22), and its highlighted form 7 * 22 = 154
                // pixels lower, at y 176.
                if (attribute & kHighlight) source.ry() += kHighlightRows * pitchY;
                painter.drawImage(client.topLeft() + QPoint(x, y),
                                  (attribute & kInvert) ? inverted : normal,
                                  QRect(source, QSize(pitchX, pitchY)));
                x += pitchX;
                ++column;
                // With no line count the text runs on in one row.
                if (column == charsPerLine_ && lineCount_ != 0) {
                    // Text beyond the last line is dropped, which also keeps the attribute index
                    // within the array.
                    if (line == lineCount_) break;
                    x = 0;
                    column = 0;
                    y += pitchY;
                    ++line;
                }
            }
            // The frame lies outside the clipped contents, so clipping must end before it is
            // drawn.
            painter.setClipping(false);
        }
    }
    drawFrame(&painter);
}
