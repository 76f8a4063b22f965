#pragma once
// The radio panel's six-row text display as the panel keeps it: the rows, the colour
// state and the LED matrix that shows them, all under one lock. The panel's threads
// and the link's callbacks write rows and colours from any thread; the matrix widget
// is reached only while it is attached, and its setters are thread-safe.

#include <QColor>
#include <QString>

#include <array>
#include <mutex>

class CMatrixStatic;

namespace orca::panel {

inline constexpr int kDisplayRows = 6;
inline constexpr int kDisplayColumns = 22;

/// How a text is placed in its row.
enum class Align { Left = 0, Right = 1, Centre = 2 };

/// The three colours of a display state.
struct DisplayColours {
    QColor background;
    QColor lit;
    QColor unlit;
    bool operator==(const DisplayColours&) const = default;
};

/// The colours for a pair of flags; transmitting wins over receiving.
DisplayColours displayColours(bool receiving, bool transmitting);

class CRadioPanelDisplay {
public:
    CRadioPanelDisplay();

    /// Shows the rows on `matrix` from now on (configured as the panel's display);
    /// null detaches it, after which no call reaches the widget.
    void attach(CMatrixStatic* matrix);

    /// Writes `text` into a row: from `column` (keeping the characters that fit),
    /// ending at the last column, or centred on a blank row. Rows outside the display
    /// are ignored; every row stays 22 characters long.
    void write(const QString& text, int row, int column, Align align, bool highlight, bool clear);
    /// The glyphs that frame a highlighted line (blanks for one that is not).
    void writeMarks(int row, bool highlight);
    void blank(int row) { write(QString(), row, 0, Align::Left, false, true); }

    /// Hands the display the colours of the pair when it differs from the pair last
    /// applied, or always when forced.
    void colour(bool receiving, bool transmitting, bool force = false);
    /// The receiving flag the display was last coloured with.
    bool colouredReceiving() const;

    std::array<QString, kDisplayRows> rows() const;
    DisplayColours colours() const;

private:
    void showLocked(int row, bool highlight);

    mutable std::recursive_mutex mutex_;
    std::array<QString, kDisplayRows> rows_;
    CMatrixStatic* matrix_ = nullptr;
    bool applied_ = false;
    bool receiving_ = false;
    bool transmitting_ = false;
};

}  // namespace orca::panel
