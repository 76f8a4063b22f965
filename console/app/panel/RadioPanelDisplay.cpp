/*
 * Keeps a text image of the radio's display and its receive/transmit colour state, and copies both
 * to a matrix widget while one is attached. Text changes go through write, which edits one row and
 * then hands the joined rows to the widget; colour changes go through colour, which stores the two
 * flags and derives the palette from them. Because rows and flags are kept without a widget too,
 * attach can bring a new one up to date at once. One mutex covers rows, flags and the widget
 * pointer.
 */
#include "panel/RadioPanelDisplay.h"

#include "MatrixStatic.h"

#include <algorithm>

namespace orca::panel {

namespace {

// The display's colours derive from one base by fixed steps per channel.
constexpr int kBaseRed = 0, kBaseGreen = 0, kBaseBlue = 176;
constexpr int kBackgroundStep = 72;
constexpr int kUnlitStep = 32;
constexpr int kLitStep = 176;

constexpr char16_t kHighlightOpen = 136;
constexpr char16_t kHighlightClose = 137;
constexpr int kOpenColumn = 1;
constexpr int kCloseColumn = 20;

// Clamped at 0 and 255 so that a step can't leave the channel range: the base blue of 176 raised
// by 176 would be 352 and stays at 255.
int down(int value, int step) { return std::max(0, value - step); }
int up(int value, int step) { return std::min(255, value + step); }

}  // namespace

// Idle gives background (0, 0, 104), lit (176, 176, 255) and unlit (0, 0, 144).
DisplayColours displayColours(bool receiving, bool transmitting) {
    // Idle colours come from the base (red, green, blue); transmitting swaps red and
    // blue; receiving moves blue to green, dimmed to 80 % off the lit dots.
    const QColor background(down(kBaseRed, kBackgroundStep), down(kBaseGreen, kBackgroundStep),
                            down(kBaseBlue, kBackgroundStep));
    const QColor lit(up(kBaseRed, kLitStep), up(kBaseGreen, kLitStep), up(kBaseBlue, kLitStep));
    const QColor unlit(down(kBaseRed, kUnlitStep), down(kBaseGreen, kUnlitStep), down(kBaseBlue, kUnlitStep));
    const auto swapped = [](const QColor& c) { return QColor(c.blue(), c.green(), c.red()); };
    const auto greened = [](const QColor& c, int percent) {
        return QColor(c.red(), c.blue() * percent / 100, c.green());
    };
    // Tested before receiving, so transmit colours win when both flags are set; the idle
    // background becomes (104, 0, 0).
    if (transmitting) {
        return {swapped(background), swapped(lit), swapped(unlit)};
    }
    // Integer division truncates: the background's blue 104 becomes green 83, the unlit 144
    // becomes 115.
    if (receiving) {
        return {greened(background, 80), greened(lit, 100), greened(unlit, 80)};
    }
    return {background, lit, unlit};
}

CRadioPanelDisplay::CRadioPanelDisplay() { rows_.fill(QString(kDisplayColumns, u' ')); }

// Null detaches: the rows and colour flags stay and keep changing until the next attach.
void CRadioPanelDisplay::attach(CMatrixStatic* matrix) {
    std::lock_guard hold(mutex_);
    matrix_ = matrix;
    if (matrix_ == nullptr) {
        return;
    }
    matrix_->SetSize(CMatrixStatic::kPresetSmall);
    matrix_->SetLineCount(kDisplayRows);
    matrix_->SetCharsPerLine(kDisplayColumns);
    matrix_->FitToColumns(kDisplayColumns);
    matrix_->FitToLines(kDisplayRows);
    matrix_->StartScroll(0, 1);
    matrix_->StopScroll();
    const DisplayColours c = displayColours(receiving_, transmitting_);
    matrix_->SetColors(c.background, c.lit, c.unlit);
    showLocked(0, false);
}

void CRadioPanelDisplay::write(const QString& text, int row, int column, Align align, bool highlight, bool clear) {
    std::lock_guard hold(mutex_);
    if (row < 0 || row >= kDisplayRows) {
        return;
    }
    QString& line = rows_[static_cast<std::size_t>(row)];
    if (clear) {
        line.clear();
    }
    // Pads or cuts the row to exactly the display width, which the replacements below and the
    // joined text in showLocked rely on.
    line = line.leftJustified(kDisplayColumns, u' ', true);
    switch (align) {
    case Align::Left: {
        // A column at or past the right edge leaves no room, so the fitting text is empty and the
        // row stays as it was.
        column = std::clamp(column, 0, kDisplayColumns);
        const QString fitting = text.left(kDisplayColumns - column);
        line.replace(column, fitting.size(), fitting);
        break;
    }
    case Align::Right: {
        const QString fitting = text.left(kDisplayColumns);
        line.replace(kDisplayColumns - fitting.size(), fitting.size(), fitting);
        break;
    }
    case Align::Centre: {
        const QString fitting = text.left(kDisplayColumns);
        // Half the length is rounded up, so five characters start three cells left of the middle.
        const int start = kDisplayColumns / 2 - (static_cast<int>(fitting.size()) + 1) / 2;
        // Centred text blanks the whole row, even when clear is false.
        line = QString(kDisplayColumns, u' ');
        line.replace(std::max(0, start), fitting.size(), fitting);
        break;
    }
    }
    showLocked(row, highlight);
}

// Each write sets the row's attribute anew, so both carry the same highlight; a later plain write
// to the row drops it.
void CRadioPanelDisplay::writeMarks(int row, bool highlight) {
    const QChar open = highlight ? QChar(kHighlightOpen) : QChar(u' ');
    const QChar close = highlight ? QChar(kHighlightClose) : QChar(u' ');
    write(QString(open), row, kOpenColumn, Align::Left, highlight, false);
    write(QString(close), row, kCloseColumn, Align::Left, highlight, false);
}

// The caller holds mutex_. All rows go out as one string without separators, so a row of the wrong
// length would shift those after it.
void CRadioPanelDisplay::showLocked(int row, bool highlight) {
    if (matrix_ == nullptr) {
        return;
    }
    QString joined;
    joined.reserve(kDisplayRows * kDisplayColumns);
    for (const QString& line : rows_) {
        joined += line;
    }
    matrix_->SetLineAttribute(row, highlight ? CMatrixStatic::kHighlight : 0);
    matrix_->SetText(joined);
}

void CRadioPanelDisplay::colour(bool receiving, bool transmitting, bool force) {
    std::lock_guard hold(mutex_);
    // Skips the widget call when nothing changed; applied_ lets the first call through even if its
    // flags equal the stored ones.
    if (!force && applied_ && receiving == receiving_ && transmitting == transmitting_) {
        return;
    }
    applied_ = true;
    receiving_ = receiving;
    transmitting_ = transmitting;
    if (matrix_ != nullptr) {
        const DisplayColours c = displayColours(receiving, transmitting);
        matrix_->SetColors(c.background, c.lit, c.unlit);
    }
}

bool CRadioPanelDisplay::colouredReceiving() const {
    std::lock_guard hold(mutex_);
    return receiving_;
}

std::array<QString, kDisplayRows> CRadioPanelDisplay::rows() const {
    std::lock_guard hold(mutex_);
    return rows_;
}

DisplayColours CRadioPanelDisplay::colours() const {
    std::lock_guard hold(mutex_);
    return displayColours(receiving_, transmitting_);
}

}  // namespace orca::panel
