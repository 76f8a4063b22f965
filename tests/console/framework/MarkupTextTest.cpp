// Markup layout and drawing: pieces, styles, colours and line breaks as the
// server list and every other user of the markup rely on them.
#include "MarkupText.h"

#include "ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <ostream>
#include <vector>

namespace {

constexpr int kAny = -1000;  // a position the row does not pin

// One piece the layout must report. Only x may be kAny; y is compared in each row. The colour is
// text in the form QColor::name() gives, "#rrggbb" in lower case, so an upper-case digit here
// would fail.
struct ExpectedRun {
    const char* text;
    unsigned style;
    const char* colour;
    int x;
    int y;
};

// One row of the layout table. The name becomes part of the test's name, so it has to be unique
// and made of letters, digits or underscores. The result is the top of the last line and not a
// height: two lines of 13 give 13, not 26.
struct LayoutCase {
    const char* name;
    const char* markup;
    unsigned flags;
    int width;
    std::vector<ExpectedRun> runs;
    int result;
};

// DejaVu Sans at 11 pixels: line height 13, space 3, "a" and "b" 7.
const QColor kStart(0x10, 0x20, 0x30);
constexpr unsigned B = MarkupBold, I = MarkupItalic, U = MarkupUnderline, SUP = MarkupSuperscript,
                   SUB = MarkupSubscript;
// kStart as QColor::name() spells it; the two must change together. It is the expected colour
// wherever no font tag has set another.
constexpr const char* kS = "#102030";

// Nine openings against eight saved colours. Openings one to eight save the colour they replace
// (start, 1 to 7), while the ninth still sets its own colour but saves nothing. The first closing
// tag therefore goes back to 7 and colour 8 does not return; the eighth gives the start colour,
// and the ninth finds nothing saved and gives it again.
const char kNineFonts[] =
    "<font color=#000001>1<font color=#000002>2<font color=#000003>3<font color=#000004>4"
    "<font color=#000005>5<font color=#000006>6<font color=#000007>7<font color=#000008>8"
    "<font color=#000009>9</font>a</font>b</font>c</font>d</font>e</font>f</font>g</font>h</font>i";

// Positions follow from the font's widths: "aaa" is 20 wide, so after a space of 3 "bbb" starts at
// 23 and ends at 44. That is past a width of 40, hence the wrap. A paragraph moves down 13 * 3 / 2
// = 19, truncated. With width 30, "bbb" in bold stays at 20 although it does not fit, because no
// white space comes before it.
const std::vector<LayoutCase> kCases = {
    {"ParagraphFirstPieceStartsNoLine", "<p>One", 0, 200, {{"One", 0, kS, 0, 0}}, 0},
    {"EachStyleTag", "<b>B</b> <i>I</i> <u>U</u> <sup>S</sup><sub>s</sub> <strong>T</strong> <em>E</em>", 0, 200,
     {{"B", B, kS, 0, 0}, {"I", I, kS, 11, 0}, {"U", U, kS, 17, 0}, {"S", SUP, kS, 27, 0},
      {"s", SUB, kS, 31, 0}, {"T", B, kS, 39, 0}, {"E", I, kS, 50, 0}}, 0},
    {"BreakStartsALine", "a<br>b", 0, 200, {{"a", 0, kS, 0, 0}, {"b", 0, kS, 0, 13}}, 13},
    {"ParagraphStartsOneAndAHalfLines", "a<p>b", 0, 200, {{"a", 0, kS, 0, 0}, {"b", 0, kS, 0, 19}}, 19},
    {"SingleLineIgnoresBreaks", "a<br>b<p>c", MarkupSingleLine, 200,
     {{"a", 0, kS, 0, 0}, {"b", 0, kS, 7, 0}, {"c", 0, kS, 14, 0}}, 0},
    {"WordBreakWrapsAfterWhiteSpace", "aaa bbb ccc", MarkupWordBreak, 40,
     {{"aaa", 0, kS, 0, 0}, {"bbb", 0, kS, 0, 13}, {"ccc", 0, kS, 0, 26}}, 26},
    {"WithoutWordBreakTheLineGrows", "aaa bbb ccc", 0, 40,
     {{"aaa", 0, kS, 0, 0}, {"bbb", 0, kS, 23, 0}, {"ccc", 0, kS, 47, 0}}, 0},
    {"NoBreakInsideAWordAcrossTags", "aaa<b>bbb</b>", MarkupWordBreak, 30,
     {{"aaa", 0, kS, 0, 0}, {"bbb", B, kS, 20, 0}}, 0},
    {"LongerNameIsText", "<bold>x</bold>", 0, 200,
     {{"<bold>", 0, kS, 0, 0}, {"x", 0, kS, 42, 0}, {"</bold>", 0, kS, 49, 0}}, 0},
    {"BreakWithSlashIsText", "a<br/>b", 0, 200, {{"a", 0, kS, 0, 0}, {"<br/>", 0, kS, 7, 0}, {"b", 0, kS, 41, 0}}, 0},
    {"UpperCaseTags", "<B>x</B><BR>y", 0, 200, {{"x", B, kS, 0, 0}, {"y", 0, kS, 0, 13}}, 13},
    {"ColourWithHashAndQuoted", "<font color=#FF0000>r</font> <font color='00ff00'>g</font>", 0, 200,
     {{"r", 0, "#ff0000", 0, 0}, {"g", 0, "#00ff00", 8, 0}}, 0},
    {"ColourTagCutOffAtTheEnd", "x<font color=#F", 0, 200, {{"x", 0, kS, 0, 0}}, 0},
    {"MissingColourDigitsCountAsZero", "<font color=#F>y", 0, 200, {{"y", 0, "#f00000", 0, 0}}, 0},
    {"NonHexDigitCountsAsZero", "<font color=#FFzz00>y", 0, 200, {{"y", 0, "#ff0000", 0, 0}}, 0},
    {"FontWithoutColourKeepsColour", "<font size=3>y</font>z", 0, 200, {{"y", 0, kS, 0, 0}, {"z", 0, kS, 7, 0}}, 0},
    {"UnmatchedEndFontTakesStartColour", "a</font>b", 0, 200, {{"a", 0, kS, 0, 0}, {"b", 0, kS, 7, 0}}, 0},
    {"NineNestedFontsSaveEight", kNineFonts, 0, 400,
     {{"1", 0, "#000001", kAny, 0}, {"2", 0, "#000002", kAny, 0}, {"3", 0, "#000003", kAny, 0},
      {"4", 0, "#000004", kAny, 0}, {"5", 0, "#000005", kAny, 0}, {"6", 0, "#000006", kAny, 0},
      {"7", 0, "#000007", kAny, 0}, {"8", 0, "#000008", kAny, 0}, {"9", 0, "#000009", kAny, 0},
      {"a", 0, "#000007", kAny, 0}, {"b", 0, "#000006", kAny, 0}, {"c", 0, "#000005", kAny, 0},
      {"d", 0, "#000004", kAny, 0}, {"e", 0, "#000003", kAny, 0}, {"f", 0, "#000002", kAny, 0},
      {"g", 0, "#000001", kAny, 0}, {"h", 0, kS, kAny, 0}, {"i", 0, kS, kAny, 0}}, 0},
    {"ServerLineTwoLinesNameBold", "<b>Depot</b><br>admin@10.0.0.5:5555 (SSL)</font>", MarkupWordBreak, 300,
     {{"Depot", B, kS, 0, 0}, {"admin@10.0.0.5:5555", 0, kS, 0, 13}, {"(SSL)", 0, kS, 125, 13}}, 13},
    {"UnderlineAfterSpaceUnderlinesTheGap", "a <u>b</u>", 0, 200, {{"a", 0, kS, 0, 0}, {"b", U, kS, 10, 0}}, 0},
    // One space, in the font of the piece it comes before (bold: 4).
    {"TagSpaceIsOneSpace", "a <b> c</b>", 0, 200, {{"a", 0, kS, 0, 0}, {"c", B, kS, 11, 0}}, 0},
    {"NegativeWidthCountsAsZero", "ab", 0, -5, {{"ab", 0, kS, 0, 0}}, 0},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. Without it a failure would print the bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class MarkupLayoutTest : public testing::TestWithParam<LayoutCase> {};

QFont listFont() {
    QFont f(QStringLiteral("DejaVu Sans"));
    // Sized in pixels and not points, so the widths in the table do not vary with the screen's
    // resolution.
    f.setPixelSize(11);
    return f;
}

TEST_P(MarkupLayoutTest, PlacesPiecesInStyleAndColour) {
    const LayoutCase& c = GetParam();
    const MarkupLayout laid = LayoutMarkupText(listFont(), QString::fromUtf8(c.markup), c.width, c.flags, kStart);
    // Fatal on purpose: the loop indexes laid.runs by the expected count and would read past its
    // end if pieces were missing.
    ASSERT_EQ(laid.runs.size(), c.runs.size());
    for (size_t i = 0; i < c.runs.size(); ++i) {
        const MarkupRun& run = laid.runs[i];
        const ExpectedRun& want = c.runs[i];
        // Adds the piece's number and text to any failure below, since one table row checks many
        // pieces.
        SCOPED_TRACE(testing::Message() << "piece " << i << " \"" << want.text << "\"");
        EXPECT_EQ(run.text.toStdString(), want.text);
        EXPECT_EQ(run.style, want.style);
        EXPECT_EQ(run.colour.name().toStdString(), want.colour);
        if (want.x != kAny) {
            EXPECT_EQ(run.x, want.x);
        }
        EXPECT_EQ(run.y, want.y);
    }
    EXPECT_EQ(laid.lastLineY, c.result);
}

INSTANTIATE_TEST_SUITE_P(Markup, MarkupLayoutTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The flag needs both an underlined piece and white space before it. "b" has both, "c" follows "b"
// directly, and "d" has the space but no underline.
TEST(MarkupLayout, UnderlinedGapOnlyAfterWhiteSpace) {
    const MarkupLayout laid = LayoutMarkupText(listFont(), u"a <u>b</u><u>c</u> d", 200, 0, kStart);
    ASSERT_EQ(laid.runs.size(), 4u);
    EXPECT_TRUE(laid.runs[1].underlinedGap);
    EXPECT_FALSE(laid.runs[2].underlinedGap);
    EXPECT_FALSE(laid.runs[3].underlinedGap);  // "d" is not underlined
}

TEST(MarkupLayout, SubscriptAndSuperscriptAreSevenTenthsHigh) {
    const QFont base = listFont();
    // 11 * 7 / 10 is 7.7, truncated to 7. The bold bit in the next check must not change that
    // size.
    EXPECT_EQ(MarkupFont(base, MarkupSubscript).pixelSize(), 7);
    EXPECT_EQ(MarkupFont(base, MarkupSuperscript | MarkupBold).pixelSize(), 7);
    EXPECT_EQ(MarkupFont(base, MarkupBold).weight(), QFont::Bold);
    EXPECT_EQ(MarkupFont(base, 0).pixelSize(), 11);
}

TEST(RenderMarkupText, CalcRectGivesTheExtentAndDrawsNothing) {
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(listFont());
    // The height of 0 shows that the extent is written back: left and top stay, while width and
    // height are replaced.
    QRect rect(10, 5, 150, 0);
    const int y = RenderMarkupText(painter, u"<b>Depot</b><br>admin@10.0.0.5:5555", &rect,
                                   MarkupWordBreak | MarkupCalcRect);
    // Finishes the painter before the image is read back.
    painter.end();
    EXPECT_EQ(y, 13);
    // The width is that of the second line, the wider one, and not the 150 passed in. The height
    // is 2 * 13 = 26, whereas the return value is 13, the top of the last line.
    EXPECT_EQ(rect, QRect(10, 5, 122, 26));
    for (int py = 0; py < image.height(); ++py)
        for (int px = 0; px < image.width(); ++px)
            ASSERT_EQ(image.pixel(px, py), qRgb(255, 255, 255)) << px << "," << py;
}

// Counts pixels in a column range that are clearly of one hue.
int countPixels(const QImage& image, int x0, int x1, bool (*test)(QColor)) {
    // Scans the full height; x1 itself is not counted. The columns must lie inside the image.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x1; ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

TEST(RenderMarkupText, DrawsRedTextWhereTheLayoutPutsIt) {
    QImage image(160, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(listFont());
    painter.setPen(Qt::black);
    const QString text = QStringLiteral("plain <font color=#FF0000>red</font> plain");
    QRect area(4, 4, 150, 20);
    RenderMarkupText(painter, text, &area, 0);
    painter.end();
    orca::test::keepGrab(image, QStringLiteral("markup-red"));

    // Repeats the layout with the font, text, width, flags and pen colour used for the drawing, so
    // its positions hold for the pixels.
    const MarkupLayout laid = LayoutMarkupText(listFont(), text, 150, 0, Qt::black);
    ASSERT_EQ(laid.runs.size(), 3u);
    // Layout positions count from the area's left edge, so the area's offset of 4 is added to get
    // image columns.
    const int redLeft = 4 + laid.runs[1].x;
    const int redRight = redLeft + laid.runs[1].width;
    // The limits leave out the pale edge pixels that antialiasing mixes with the white ground;
    // only strongly coloured ones count.
    auto red = [](QColor c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; };
    auto dark = [](QColor c) { return c.red() < 100 && c.green() < 100 && c.blue() < 100; };
    EXPECT_GT(countPixels(image, redLeft, redRight, red), 10);
    EXPECT_EQ(countPixels(image, redLeft, redRight, dark), 0);
    // The column just left of the red piece is left out, as is the one at redRight below, because
    // a glyph's edge may spill over by a pixel.
    EXPECT_EQ(countPixels(image, 0, redLeft - 1, red), 0);
    EXPECT_GT(countPixels(image, 0, redLeft - 1, dark), 10);
    EXPECT_EQ(countPixels(image, redRight + 1, image.width(), red), 0);
}

TEST(RenderMarkupText, WithoutRectangleUsesTheDeviceWidth) {
    QImage image(50, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(listFont());
    // "aaa bbb" is 44 wide: within 50 it stays on one line.
    EXPECT_EQ(RenderMarkupText(painter, u"aaa bbb", nullptr, MarkupWordBreak), 0);
    // "ccc" would start at 47 and end beyond 50, so it moves to a second line, whose top is 13.
    EXPECT_EQ(RenderMarkupText(painter, u"aaa bbb ccc", nullptr, MarkupWordBreak), 13);
}

}  // namespace
