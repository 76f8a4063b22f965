/*
 * Checks a dot-matrix text display by grabbing it offscreen and comparing it cell by cell with
 * glyph sheets that the tests recolour themselves. The fixture sets the colours, shows the display
 * and builds the matching sheet; a test then sets text, counts or attributes and compares. Since
 * the expected sheet is kept apart from the widget, a test that changes the colours must rebuild
 * it before comparing again. Further tests check line and attribute counts, repainting and
 * scrolling without the fixture, and the last group checks the embedded sheets on which the cell
 * arithmetic and the recolouring rest.
 */
#include "MatrixStatic.h"

#include "ConsoleTestSupport.h"
#include "MatrixTestSupport.h"

#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The three colours differ from each other and from those in the embedded sheet, so a swapped or
// skipped replacement shows up in the comparison.
const QColor kBackground(10, 20, 30);
const QColor kLit(250, 200, 0);
const QColor kUnlit(90, 60, 20);

constexpr int kPitchX = 11, kPitchY = 21;  // preset 2 with its gaps

// The embedded sheet with the display's colours, made here without the widget.
QImage expectedSheet(int id, QColor background, QColor lit, QColor unlit) {
    QImage sheet = QImage(QStringLiteral(":/res/0/bitmaps/%1.png").arg(id)).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            // Sets the alpha to 255, which qRgb() also gives, so that whole values can be
            // compared.
            const QRgb c = sheet.pixel(x, y) | 0xFF000000;
            // Each pixel is judged by the value read before any write, so a new colour that equals
            // another source colour is not replaced twice. Colours outside the three, such as the
            // white of the highlighted set, stay as they are.
            if (c == qRgb(63, 181, 255)) sheet.setPixel(x, y, lit.rgb());
            else if (c == qRgb(23, 64, 103)) sheet.setPixel(x, y, unlit.rgb());
            else if (c == qRgb(0, 0, 0)) sheet.setPixel(x, y, background.rgb());
        }
    }
    return sheet;
}

// The sheet has 32 cells to a row, with seven rows of plain cells above seven of highlighted ones.
// For example 'A' - 32 = 33 is row 1, column 1; at a pitch of 11 by 21 it starts at (11, 21), and
// its highlighted twin, in row 8, at (11, 168).
QImage cellOfSheet(const QImage& sheet, int index, bool highlighted, QSize pitch) {
    const int row = index / 32 + (highlighted ? 7 : 0);
    return sheet.copy((index % 32) * pitch.width(), row * pitch.height(), pitch.width(), pitch.height());
}

// Works on its own copy, so the caller's image keeps its colours.
QImage inverted(QImage image) {
    image.invertPixels();
    return image;
}

// A display shown offscreen, sized as the radio panel sizes its own: preset 2, 22
// columns, 6 lines, with colours of the test's own.
class MatrixTest : public testing::Test {
protected:
    void SetUp() override {
        display.SetColors(kBackground, kLit, kUnlit);
        // A fatal failure in SetUp keeps the test body from running against a display that never
        // appeared.
        ASSERT_TRUE(orca::test::showAsPanelDisplay(display));
        sheet = expectedSheet(154, kBackground, kLit, kUnlit);
    }

    QImage cellOnScreen(const QImage& grab, int row, int column) const {
        return grab.copy(CMatrixStatic::kFrameWidth + column * kPitchX,
                         CMatrixStatic::kFrameWidth + row * kPitchY, kPitchX, kPitchY);
    }

    // What a position without a character looks like. It is plain background, not the sheet's cell
    // for a space.
    QImage blankCell() const {
        QImage cell(kPitchX, kPitchY, QImage::Format_RGB32);
        cell.fill(kBackground);
        return cell;
    }

    // Each cell of the grab against the cell of `expected` (-1: background only).
    void expectCells(const std::vector<std::vector<int>>& expected, quint32 attribute = 0) {
        // A single grab serves all cells, so they are compared in the same state of the display.
        const QImage grab = orca::test::grab(display);
        for (std::size_t r = 0; r < expected.size(); ++r) {
            for (std::size_t c = 0; c < expected[r].size(); ++c) {
                const int index = expected[r][c];
                // The attribute only selects the expected picture, for all rows alike; it is not
                // set on the display. Positions with -1 are expected as plain background even when
                // it asks for inversion.
                QImage want = index < 0 ? blankCell()
                                        : cellOfSheet(sheet, index, attribute & CMatrixStatic::kHighlight,
                                                      {kPitchX, kPitchY});
                if (index >= 0 && (attribute & CMatrixStatic::kInvert)) want = inverted(want);
                EXPECT_EQ(cellOnScreen(grab, int(r), int(c)), want) << "row " << r << " column " << c;
            }
        }
    }

    CMatrixStatic display;
    // The expected sheet in the display's present colours.
    QImage sheet;
};

TEST_F(MatrixTest, PresetTwoFitsTwentyTwoColumnsAndSixLines) {
    // 22 columns of 11 and 6 lines of 21 give contents of 242 by 126; the frame adds 4 each way.
    EXPECT_EQ(display.size(), QSize(246, 130));
    EXPECT_EQ(display.contentsRect().size(), QSize(242, 126));
    EXPECT_EQ(display.BitmapId(), 154);
}

struct CellCase {
    const char* name;
    QString text;
    // Columns past the end of this list are not checked.
    std::vector<int> firstRow;  // cell indices of row 0 from column 0
};

void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

// Joins the shown display of MatrixTest with a table of texts.
class MatrixCellTest : public MatrixTest, public testing::WithParamInterface<CellCase> {};

TEST_P(MatrixCellTest, CharactersShowTheirCodePageCells) {
    display.SetText(GetParam().text);
    expectCells({GetParam().firstRow});
    orca::test::keepGrab(orca::test::grab(display), QStringLiteral("led-") + GetParam().name);
}

// A cell index is the character's code less 32. U+0105 has the code 0xB9, as in Windows-1250, so
// its cell is 153. The tab takes cell 0, that of the space; 136 and 137 go through as codes of
// their own, and a character without a code becomes a question mark.
INSTANTIATE_TEST_SUITE_P(
    Characters, MatrixCellTest,
    testing::Values(CellCase{"Letter", "A", {'A' - 32}},
                    CellCase{"PolishLetter", QString(QChar(0x0105)), {0xB9 - 32}},
                    CellCase{"ControlCharacter", QString("a\tb"), {'a' - 32, 0, 'b' - 32}},
                    CellCase{"SymbolCode", QString(QChar(136)) + QChar(137), {136 - 32, 137 - 32}},
                    CellCase{"NotInTheCodePage", QString(QChar(0x263A)), {'?' - 32}}),
    [](const auto& info) { return std::string(info.param.name); });

// 132 characters fill 6 rows of 22; characters beyond them are not shown.
TEST_F(MatrixTest, TextRunsOverTheLinesAndStopsAfterTheLast) {
    display.SetCharsPerLine(22);
    display.SetLineCount(6);
    QString text;
    // Runs through the codes 33 to 122 and so holds no space; neighbouring cells always differ,
    // and text shifted by one place would be noticed.
    for (int i = 0; i < 150; ++i) text += QChar('!' + i % 90);
    display.SetText(text.left(132));
    std::vector<std::vector<int>> rows(6, std::vector<int>(22));
    for (int i = 0; i < 132; ++i) rows[i / 22][i % 22] = CMatrixStatic::CellIndex(text[i]);
    expectCells(rows);
    orca::test::keepGrab(orca::test::grab(display), "led-132");

    // Now with all 150 characters: the last 18 must neither appear nor move the first 132.
    display.SetText(text);
    expectCells(rows);
}

TEST_F(MatrixTest, OneLineShowsOnlyItsCharacters) {
    display.SetLineCount(1);
    display.SetCharsPerLine(10);
    display.SetText("ABCDEFGHIJKLMNO");
    // Only ten of the 22 columns are used. The rest of the row and the whole second row must stay
    // background, so K to O are dropped and not wrapped.
    std::vector<int> row(22, -1);
    for (int i = 0; i < 10; ++i) row[i] = 'A' - 32 + i;
    expectCells({row, std::vector<int>(22, -1)});
}

TEST_F(MatrixTest, HighlightedAndInvertedLines) {
    display.SetCharsPerLine(3);
    display.SetLineCount(3);
    display.SetLineAttribute(0, 0);
    display.SetLineAttribute(1, CMatrixStatic::kHighlight);
    display.SetLineAttribute(2, CMatrixStatic::kInvert);
    display.SetText("ABCDEFGHI");
    const QImage grab = orca::test::grab(display);
    orca::test::keepGrab(grab, "led-attributes");
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(cellOnScreen(grab, 0, c), cellOfSheet(sheet, 'A' - 32 + c, false, {kPitchX, kPitchY}));
        EXPECT_EQ(cellOnScreen(grab, 1, c), cellOfSheet(sheet, 'D' - 32 + c, true, {kPitchX, kPitchY}));
        EXPECT_EQ(cellOnScreen(grab, 2, c),
                  inverted(cellOfSheet(sheet, 'G' - 32 + c, false, {kPitchX, kPitchY})));
    }
    // The cell's bottom left pixel belongs to the background around the glyph. It must be inverted
    // too, to (245, 235, 225), so the inversion covers the gaps as well as the dots.
    EXPECT_EQ(cellOnScreen(grab, 2, 0).pixelColor(0, kPitchY - 1),
              QColor(255 - kBackground.red(), 255 - kBackground.green(), 255 - kBackground.blue()));
}

TEST_F(MatrixTest, TheInitialColoursReproduceTheSheet) {
    display.SetColors(CMatrixStatic::kInitialBackground, CMatrixStatic::kInitialLit,
                      CMatrixStatic::kInitialUnlit);
    // Taken without any recolouring, since with the initial colours the display must match the
    // embedded bitmap itself.
    sheet = QImage(":/res/0/bitmaps/154.png").convertToFormat(QImage::Format_RGB32);
    const QString text = QString::fromUtf8("ZAŻÓŁĆ gęślą jaźń");
    display.SetText(text);
    std::vector<int> row;
    for (QChar c : text) row.push_back(CMatrixStatic::CellIndex(c));
    expectCells({row});
    orca::test::keepGrab(orca::test::grab(display), "led-polish");
}

TEST_F(MatrixTest, ColoursChangeTheCachedSheet) {
    display.SetText("H");
    // Also makes the display paint once in the old colours, so that the checks after the change
    // would catch a stale sheet.
    expectCells({{'H' - 32}});
    // This call takes the unlit colour first and the lit one second, the reverse of SetColors().
    display.SetDotColors(QColor(1, 2, 3), QColor(200, 10, 10));
    sheet = expectedSheet(154, kBackground, QColor(200, 10, 10), QColor(1, 2, 3));
    expectCells({{'H' - 32}});
    display.SetBackgroundColor(QColor(40, 40, 40));
    sheet = expectedSheet(154, QColor(40, 40, 40), QColor(200, 10, 10), QColor(1, 2, 3));
    // Compares the whole sheet, highlighted half included, and not just the cells on screen.
    EXPECT_EQ(display.RecolouredSheet(), sheet);
}

// Counts paint events of the display.
class CountingDisplay : public CMatrixStatic {
public:
    int paints = 0;

protected:
    // Counts and then passes the event on, so the display still paints as usual.
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        CMatrixStatic::paintEvent(e);
    }
};

TEST(MatrixStatic, TheSameTextTwiceRepaintsOnce) {
    CountingDisplay display;
    ASSERT_TRUE(orca::test::showAsPanelDisplay(display, 1));
    // Handles paints still pending from the showing, which would otherwise be counted against
    // SetText().
    QCoreApplication::processEvents();
    const int before = display.paints;
    display.SetText("STATION 1");
    QCoreApplication::processEvents();
    EXPECT_EQ(display.paints, before + 1);
    display.SetText("STATION 1");
    QCoreApplication::processEvents();
    EXPECT_EQ(display.paints, before + 1);
}

TEST(MatrixStatic, LineCountKeepsOldAttributesAndZeroesNewOnes) {
    CMatrixStatic display;
    EXPECT_EQ(display.LineCount(), 1);
    EXPECT_EQ(display.CharsPerLine(), 0);
    // There is one attribute more than there are lines; the extra entry belongs to no shown line.
    EXPECT_EQ(display.AttributeCount(), 2);
    display.SetLineCount(2);
    display.SetLineAttribute(0, 1);
    display.SetLineAttribute(1, 2);
    display.SetLineAttribute(2, 3);   // the spare entry: stored, never shown
    display.SetLineAttribute(3, 9);   // beyond: ignored
    display.SetLineAttribute(-1, 9);  // ignored
    EXPECT_EQ(display.LineAttribute(2), 3u);
    display.SetLineCount(6);
    EXPECT_EQ(display.AttributeCount(), 7);
    EXPECT_EQ(display.LineAttribute(0), 1u);
    EXPECT_EQ(display.LineAttribute(1), 2u);
    // Entry 2 held 3 as the spare entry, yet it starts at 0 once it belongs to a shown line.
    // Growing keeps just the attributes of the two former lines.
    for (int i = 2; i <= 6; ++i) EXPECT_EQ(display.LineAttribute(i), 0u) << i;
}

TEST(MatrixStatic, LineCountZeroFollowsTheText) {
    CMatrixStatic display;
    display.SetCharsPerLine(4);
    display.SetText("ABCDEFGHIJ");
    display.SetLineCount(0);
    // The rest, "IJ", gets no line of its own.
    EXPECT_EQ(display.LineCount(), 2);  // 10 / 4, truncated
    CMatrixStatic fresh;
    fresh.SetText("ABCDE");
    EXPECT_EQ(fresh.CharsPerLine(), 5);  // no count yet: the text's length
    EXPECT_EQ(fresh.LineCount(), 1);
}

// A text shorter than one line gives no line count at all: it runs on in one row.
TEST_F(MatrixTest, NoLineCountRunsOnInOneRow) {
    display.SetCharsPerLine(3);
    display.SetText("AB");
    display.SetLineCount(0);
    // 2 / 3 truncates to 0, which leaves only the spare attribute.
    EXPECT_EQ(display.LineCount(), 0);
    EXPECT_EQ(display.AttributeCount(), 1);
    display.SetCharsPerLine(1);  // the text is now longer than a line
    // Had the text wrapped at one character per line, "B" would stand at the start of the second
    // row; it stays beside "A".
    expectCells({{'A' - 32, 'B' - 32, -1}, {-1, -1}});
}

TEST(MatrixStatic, ANegativeCountPerLineGivesNoLines) {
    CMatrixStatic display;
    display.SetText("ABCDEF");
    // Replaces the count of 6 that the text gave. 6 / -2 would be -3, but the display must report
    // 0 lines and keep the spare attribute.
    display.SetCharsPerLine(-2);
    display.SetLineCount(0);
    EXPECT_EQ(display.LineCount(), 0);
    EXPECT_EQ(display.AttributeCount(), 1);
    display.grab();  // paints without reading past the attributes
}

TEST(MatrixStatic, ScrollTimerStartsOnceAndStops) {
    CMatrixStatic display;
    display.StartScroll(50, 1);
    EXPECT_TRUE(display.IsScrolling());
    // A second start while scrolling must not leave another timer behind: the single stop below
    // has to end it. Which of the two sets of arguments applies is not checked.
    display.StartScroll(10, 2);
    display.StopScroll();
    EXPECT_FALSE(display.IsScrolling());
}

// One embedded sheet with its full size and the size of one cell, gaps included. The sheet is 32
// cells wide and 14 high: bitmap 154 has 32 * 11 = 352 by 14 * 21 = 294 pixels.
struct SheetCase {
    int id;
    QSize size;
    QSize pitch;
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << "bitmap " << c.id; }

class GlyphSheetTest : public testing::TestWithParam<SheetCase> {};

TEST_P(GlyphSheetTest, LayoutColoursAndSymbols) {
    const SheetCase& c = GetParam();
    const QImage raw(QStringLiteral(":/res/0/bitmaps/%1.png").arg(c.id));
    ASSERT_FALSE(raw.isNull());
    EXPECT_EQ(raw.size(), c.size);
    EXPECT_EQ(raw.size(), QSize(32 * c.pitch.width(), 14 * c.pitch.height()));
    const QImage sheet = raw.convertToFormat(QImage::Format_RGB32);
    const QRgb lit = qRgb(63, 181, 255), unlit = qRgb(23, 64, 103), black = qRgb(0, 0, 0),
               white = qRgb(255, 255, 255);
    QSet<QRgb> colours;
    // Height of the plain set and so the distance from a plain pixel to its highlighted twin, 147
    // for bitmap 154.
    const int half = 7 * c.pitch.height();
    for (int y = 0; y < half; ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            const QRgb top = sheet.pixel(x, y), bottom = sheet.pixel(x, y + half);
            colours << top << bottom;
            // The highlighted set is the plain one with white for its lit dots.
            ASSERT_EQ(bottom, top == lit ? white : top) << x << "," << y;
            // White marks lit dots in the highlighted set only; a white pixel in the plain set
            // would make the two look alike there.
            ASSERT_NE(top, white);
        }
    }
    // Exactly these four and no blended shades: the recolouring compares whole colour values, so
    // any other shade would stay unchanged on the display.
    EXPECT_EQ(colours, (QSet<QRgb>{lit, unlit, black, white}));

    // Sixteen distinct, non-blank status pictograms and two distinct triangles.
    QSet<QByteArray> cells;
    const QImage blank = cellOfSheet(sheet, 0, false, c.pitch);
    std::vector<int> symbols;
    for (int code = 128; code <= 135; ++code) symbols.push_back(code);
    for (int code = 144; code <= 151; ++code) symbols.push_back(code);
    symbols.push_back(136);
    symbols.push_back(137);
    for (int code : symbols) {
        const QImage cell = cellOfSheet(sheet, code - 32, false, c.pitch);
        EXPECT_NE(cell, blank) << code;
        // Copies the pixels, because the cell image is gone after this pass. The set drops
        // duplicates, so its size tells how many cells differ.
        cells << QByteArray(reinterpret_cast<const char*>(cell.constBits()), cell.sizeInBytes());
    }
    // Two runs of eight codes and the two triangles; a smaller number means that two of them look
    // the same.
    EXPECT_EQ(cells.size(), 18);
    // A triangle pointing right has its base, and so more of its dots, on the left
    // than one pointing left.
    const auto litLeftMinusRight = [&](int code) {
        const QImage cell = cellOfSheet(sheet, code - 32, false, c.pitch);
        int balance = 0;
        // Counts lit pixels as +1 in the left half and -1 in the right. With a width of 11 the
        // left half has five columns and the right six, a bias both triangles share, so only their
        // balances are compared and not their signs.
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x)
                if (cell.pixel(x, y) == lit) balance += x < cell.width() / 2 ? 1 : -1;
        return balance;
    };
    EXPECT_GT(litLeftMinusRight(136), litLeftMinusRight(137));
}

INSTANTIATE_TEST_SUITE_P(Sheets, GlyphSheetTest,
                         testing::Values(SheetCase{152, {704, 420}, {22, 30}},
                                         SheetCase{153, {512, 308}, {16, 22}},
                                         SheetCase{154, {352, 294}, {11, 21}}),
                         [](const auto& info) { return std::to_string(info.param.id); });

}  // namespace
