#pragma once
// A small subset of HTML (b, strong, i, em, u, sup, sub, font color, br, p)
// drawn or measured word by word with QPainter. Our own tokenizer and layout:
// unknown tags are text, "<br/>" is no break, and colours and paragraphs follow
// the rules below, where a general HTML engine would differ.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

class QPainter;
class QRect;

/// Drawing flags of RenderMarkupText.
enum MarkupFlag : unsigned {
    MarkupSingleLine = 0x1,  ///< "br" and "p" do not break; subscripts sit on the bottom
    MarkupWordBreak = 0x2,   ///< a word after white space that passes the right edge starts a line
    MarkupCalcRect = 0x4,    ///< measure only; the rectangle receives the extent
};

/// Style bits of one drawn piece.
enum MarkupStyle : unsigned {
    MarkupBold = 0x1,
    MarkupItalic = 0x2,
    MarkupUnderline = 0x4,
    MarkupSuperscript = 0x8,
    MarkupSubscript = 0x10,
};

/// One piece of text as the layout places it, relative to the area's top left.
struct MarkupRun {
    QString text;
    unsigned style = 0;
    QColor colour;
    int x = 0;
    int y = 0;
    int width = 0;
    /// An underlined piece after white space also underlines the gap before it.
    bool underlinedGap = false;
    friend bool operator==(const MarkupRun&, const MarkupRun&) = default;
};

struct MarkupLayout {
    std::vector<MarkupRun> runs;
    int lastLineY = 0;  ///< the result of RenderMarkupText
    int widestX = 0;
    int lineHeight = 0;
    int areaWidth = 0;  ///< after any widening for a piece wider than the area
    int spaceWidth = 0;
};

/// The layout of `text` in an area `width` pixels wide (negative counts as 0),
/// in `font` with `colour` as the starting text colour.
MarkupLayout LayoutMarkupText(const QFont& font, QStringView text, int width, unsigned flags,
                              const QColor& colour);

/// The font of one style combination derived from the base font.
QFont MarkupFont(const QFont& base, unsigned style);

/// Draws (or with MarkupCalcRect measures) `text` in the painter's font and pen
/// colour. With `rect` the area is its left, top and width; without, the
/// painter's origin and the device's width. With MarkupCalcRect and a rectangle,
/// the rectangle becomes the text's extent. Returns the offset of the last line.
int RenderMarkupText(QPainter& painter, QStringView text, QRect* rect, unsigned flags);

/// The colour a run is drawn in, given the colour its markup asks for.
using MarkupColourMap = std::function<QColor(const QColor&)>;

/// As above, with every run's colour passed through `colours` (a selected row makes
/// its coloured runs readable on the selection this way).
int RenderMarkupText(QPainter& painter, QStringView text, QRect* rect, unsigned flags,
                     const MarkupColourMap& colours);
