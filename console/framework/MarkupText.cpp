/*
 * Splits marked-up text into tags and pieces of text, gives each piece a style, a colour and a
 * position, and then draws the pieces or reports their extent. One pass does both tokenizing and
 * layout: a tag changes the current colour, style or line, and a piece becomes a run measured in
 * the font of its style. Measuring and drawing start from the same layout, and drawing reuses the
 * fonts the layout has made.
 */
#include "MarkupText.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>

#include <array>
#include <optional>
#include <string_view>

namespace {

enum class Tag { Underline, Superscript, Subscript, Bold, Paragraph, Italic, Font, Break };

struct TagName {
    std::u16string_view name;
    Tag tag;
};

// Compared in this order, by their leading characters; "br" must come before "b".
constexpr std::array<TagName, 10> kTags{{
    {u"u", Tag::Underline},
    {u"sup", Tag::Superscript},
    {u"sub", Tag::Subscript},
    {u"strong", Tag::Bold},
    {u"p", Tag::Paragraph},
    {u"i", Tag::Italic},
    {u"font", Tag::Font},
    {u"em", Tag::Italic},
    {u"br", Tag::Break},
    {u"b", Tag::Bold},
}};

constexpr int kColourStackSize = 8;

struct ParsedTag {
    Tag tag;
    bool end = false;
    QStringView attributes;  // font only: everything between the name and ">"
    qsizetype next = 0;      // index after the tag
};

bool startsWithNoCase(QStringView text, qsizetype at, std::u16string_view name) {
    // The position may be the end of the text, as after a lone "<"; the length check then answers
    // before anything is read.
    if (at + qsizetype(name.size()) > text.size())
        return false;
    QStringView head = text.mid(at, qsizetype(name.size()));
    return head.compare(QStringView(name.data(), qsizetype(name.size())), Qt::CaseInsensitive) == 0;
}

// A known tag at text[at] == '<', or nothing when the piece is to be drawn as text.
std::optional<ParsedTag> parseTag(QStringView text, qsizetype at) {
    qsizetype name = at + 1;
    bool end = false;
    if (name < text.size() && text[name] == u'/') {
        end = true;
        ++name;
    }
    for (const TagName& known : kTags) {
        if (!startsWithNoCase(text, name, known.name))
            continue;
        const qsizetype after = name + qsizetype(known.name.size());
        if (known.tag == Tag::Font) {
            qsizetype close = text.indexOf(u'>', after);
            // A font tag cut off by the text's end takes the rest as its attributes.
            const qsizetype stop = close < 0 ? text.size() : close;
            // The next index is the text's end when ">" is missing, so the layout loop stops after
            // such a tag.
            return ParsedTag{Tag::Font, end, text.mid(after, stop - after), close < 0 ? stop : close + 1};
        }
        // Other tags need ">" directly after the name. If it is not there the search goes on, so
        // "<b class=x>" matches nothing and is drawn as text.
        if (after < text.size() && text[after] == u'>')
            return ParsedTag{known.tag, end, {}, after + 1};
    }
    return std::nullopt;
}

// Any other character counts as 0, so the closing quote of a short colour value does no more than
// fill a digit.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return 0;
}

// "color=" right after the name and one space; an optional quote and "#", then
// RRGGBB, where a digit missing before the tag's end counts as 0.
std::optional<QColor> parseColour(QStringView attributes) {
    constexpr std::u16string_view kColour = u" color=";
    if (!startsWithNoCase(attributes, 0, kColour))
        return std::nullopt;
    qsizetype at = qsizetype(kColour.size());
    if (at < attributes.size() && (attributes[at] == u'\'' || attributes[at] == u'"'))
        ++at;
    if (at < attributes.size() && attributes[at] == u'#')
        ++at;
    // Six digits are always taken: "#3FB5" reads as 3FB500, which is red 63, green 181, blue 0.
    int rgb = 0;
    for (int digit = 0; digit < 6; ++digit) {
        const qsizetype i = at + digit;
        rgb = rgb * 16 + (i < attributes.size() ? hexValue(attributes[i]) : 0);
    }
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

unsigned styleBit(Tag tag) {
    switch (tag) {
    case Tag::Bold: return MarkupBold;
    case Tag::Italic: return MarkupItalic;
    case Tag::Underline: return MarkupUnderline;
    case Tag::Superscript: return MarkupSuperscript;
    case Tag::Subscript: return MarkupSubscript;
    default: return 0;
    }
}

// Five style bits, 0x1 to 0x10, give 32 combinations, so each style value is its own index into
// the font table.
constexpr unsigned kStyleCount = 32;

// The fonts of the style combinations, made on first use within one call.
class StyleFonts {
public:
    explicit StyleFonts(const QFont& base) : m_base(base) {}
    const QFont& font(unsigned style) { return entry(style).font; }
    const QFontMetrics& metrics(unsigned style) { return entry(style).metrics; }
    /// Lines are as high as the caller's own font, whatever the pieces' styles.
    int lineHeight() const { return QFontMetrics(m_base).height(); }

private:
    struct Entry {
        QFont font;
        QFontMetrics metrics;
    };
    // Fills the slot on first use. The table has a fixed size and a filled slot is not replaced,
    // so references handed out stay valid as long as the StyleFonts object.
    Entry& entry(unsigned style) {
        auto& slot = m_entries[style % kStyleCount];
        if (!slot) {
            QFont f = MarkupFont(m_base, style);
            slot.emplace(Entry{f, QFontMetrics(f)});
        }
        return *slot;
    }
    QFont m_base;
    std::array<std::optional<Entry>, kStyleCount> m_entries;
};

bool isSpace(QChar c) { return c.isSpace(); }

// Walks the text once, with x as the place of the next piece. White space is only remembered in a
// flag and gets its width when a piece follows, so trailing blanks add nothing to the extent.
MarkupLayout layout(StyleFonts& fonts, QStringView text, int width, unsigned flags, const QColor& start) {
    MarkupLayout out;
    width = std::max(width, 0);
    const bool singleLine = flags & MarkupSingleLine;
    // Single line overrides word break when both flags are given.
    const bool wordBreak = (flags & MarkupWordBreak) && !singleLine;
    const int lineHeight = fonts.lineHeight();
    out.lineHeight = lineHeight;

    // The bottom entry is the starting colour, so an unmatched "</font>" has one to take.
    std::array<QColor, kColourStackSize> stack;
    stack.fill(start);
    int saved = 0;
    QColor colour = start;
    unsigned style = 0;
    int x = 0;
    int y = 0;
    bool space = false;
    bool firstPiece = true;
    const qsizetype n = text.size();
    qsizetype i = 0;

    while (true) {
        while (i < n && isSpace(text[i])) {
            space = true;
            ++i;
        }
        if (i >= n)
            break;
        // Tags count as pieces here, so a paragraph is first only when nothing but white space
        // stands before it.
        const bool first = firstPiece;
        firstPiece = false;

        qsizetype pieceEnd = 0;
        if (text[i] == u'<') {
            if (auto tag = parseTag(text, i)) {
                i = tag->next;
                switch (tag->tag) {
                case Tag::Font:
                    if (tag->end) {
                        // Entry 0 always holds the starting colour, because a save at depth 0
                        // happens only while that colour is current. With nothing saved, the end
                        // tag therefore returns to it.
                        colour = stack[saved > 0 ? --saved : 0];
                    } else if (auto c = parseColour(tag->attributes)) {
                        // A colour beyond the eighth open one still applies, but the colour before
                        // it is not kept.
                        if (saved < kColourStackSize)
                            stack[saved++] = colour;
                        colour = *c;
                    }
                    break;
                case Tag::Break:
                case Tag::Paragraph:
                    // With a line height of 16, "br" moves down 16 and "p" moves down 24. A
                    // paragraph that opens the text adds no space above it, and end tags break
                    // nothing. The pending blank is dropped so that the new line starts without a
                    // gap.
                    if (!tag->end && !singleLine && (tag->tag == Tag::Break || !first)) {
                        y += tag->tag == Tag::Break ? lineHeight : lineHeight + lineHeight / 2;
                        x = 0;
                        space = false;
                    }
                    // White space after the tag is skipped without setting the flag; otherwise the
                    // new line would begin with a gap.
                    while (i < n && isSpace(text[i]))
                        ++i;
                    break;
                default:
                    // Styles are bits without a nesting count, so a single "</b>" also ends a
                    // "<strong>" opened around it.
                    if (tag->end)
                        style &= ~styleBit(tag->tag);
                    else
                        style |= styleBit(tag->tag);
                    break;
                }
                continue;
            }
            // Not a tag of ours: the whole bracket is text.
            const qsizetype close = text.indexOf(u'>', i);
            // Blanks inside the bracket belong to the piece, so it stays in one run; without ">"
            // it reaches to the end of the text.
            pieceEnd = close < 0 ? n : close + 1;
        } else {
            // At least one character is taken, since text[i] is neither white space nor "<" here,
            // so the loop always moves on. "a<b>c" gives two pieces that touch.
            pieceEnd = i;
            while (pieceEnd < n && text[pieceEnd] != u'<' && !isSpace(text[pieceEnd]))
                ++pieceEnd;
        }

        const QStringView piece = text.mid(i, pieceEnd - i);
        i = pieceEnd;
        const QFontMetrics& fm = fonts.metrics(style);
        const int w = fm.horizontalAdvance(piece.toString());
        // A piece wider than the area widens it for the rest of the text too: a word of 60 in an
        // area of 50 makes it 60.
        if (w > width)
            width = w;
        bool gap = false;
        if (space) {
            space = false;
            const int spaceWidth = fm.horizontalAdvance(QLatin1Char(' '));
            const bool atLineStart = x == 0;
            x += spaceWidth;
            gap = true;
            // In an area of 100, with x at 70, a blank of 4 and a word of 30 end at 104. With word
            // break the word moves to x 0 on the next line and loses its gap; without it the area
            // grows to 104.
            if (x + w > width) {
                // At a line's start a break would only leave an empty line, so the area grows
                // instead.
                if (wordBreak && !atLineStart) {
                    x = 0;
                    y += lineHeight;
                    gap = false;
                } else {
                    width = x + w;
                }
            }
        } else if (x + w > width) {
            // Without white space before it a piece cannot start a new line, as in "un<b>do</b>",
            // so the area grows.
            width = x + w;
        }
        out.runs.push_back(MarkupRun{piece.toString(), style, colour, x, y, w,
                                     gap && (style & MarkupUnderline) != 0});
        x += w;
        out.widestX = std::max(out.widestX, x);
    }
    out.lastLineY = y;
    out.areaWidth = width;
    out.spaceWidth = fonts.metrics(0).horizontalAdvance(QLatin1Char(' '));
    return out;
}

}  // namespace

QFont MarkupFont(const QFont& base, unsigned style) {
    QFont f(base);
    // Weight, italic and underline are set both ways, so a bold base font still gives normal
    // weight where the style has no bold bit.
    f.setWeight((style & MarkupBold) ? QFont::Bold : QFont::Normal);
    f.setItalic(style & MarkupItalic);
    f.setUnderline(style & MarkupUnderline);
    if (style & (MarkupSuperscript | MarkupSubscript)) {
        // The pixel size is -1 for a font set in points, and then the point size is scaled. 20
        // pixels become 14, and the lower limit of 1 keeps a tiny font from reaching 0, which Qt
        // does not accept.
        if (base.pixelSize() > 0)
            f.setPixelSize(std::max(1, base.pixelSize() * 7 / 10));
        else
            f.setPointSizeF(base.pointSizeF() * 0.7);
    }
    return f;
}

MarkupLayout LayoutMarkupText(const QFont& font, QStringView text, int width, unsigned flags,
                              const QColor& colour) {
    StyleFonts fonts(font);
    return layout(fonts, text, width, flags, colour);
}

int RenderMarkupText(QPainter& painter, QStringView text, QRect* rect, unsigned flags) {
    return RenderMarkupText(painter, text, rect, flags, {});
}

int RenderMarkupText(QPainter& painter, QStringView text, QRect* rect, unsigned flags,
                     const MarkupColourMap& colours) {
    const QPoint origin = rect ? rect->topLeft() : QPoint(0, 0);
    int width = 0;
    if (rect)
        width = rect->width();
    else if (painter.device())
        width = painter.device()->width();

    StyleFonts fonts(painter.font());
    const MarkupLayout laid = layout(fonts, text, width, flags, painter.pen().color());

    if (!(flags & MarkupCalcRect)) {
        // Each run sets its own font and pen, so the caller's are put back at the end.
        painter.save();
        const bool singleLine = flags & MarkupSingleLine;
        for (const MarkupRun& run : laid.runs) {
            const QFontMetrics& fm = fonts.metrics(run.style);
            painter.setFont(fonts.font(run.style));
            painter.setPen(colours ? colours(run.colour) : run.colour);
            const int top = origin.y() + run.y;
            // Each run hangs from the top of its line by its own ascent, so the smaller
            // superscript font sits high. On a single line a subscript's descent ends at the
            // bottom instead: height 20 and descent 3 put its baseline at 17.
            const int baseline = (singleLine && (run.style & MarkupSubscript))
                                     ? top + laid.lineHeight - fm.descent()
                                     : top + fm.ascent();
            const int left = origin.x() + run.x;
            // The layout only left room for the blank; drawing one in the underlined font carries
            // the line across it.
            if (run.underlinedGap) {
                const int gap = fm.horizontalAdvance(QLatin1Char(' '));
                painter.drawText(QPoint(left - gap, baseline), QStringLiteral(" "));
            }
            painter.drawText(QPoint(left, baseline), run.text);
        }
        painter.restore();
    } else if (rect) {
        // The extent reaches to the last line's bottom, so empty text measures 0 wide and one line
        // high.
        rect->setWidth(laid.widestX);
        rect->setHeight(laid.lastLineY + laid.lineHeight);
    }
    return laid.lastLineY;
}
