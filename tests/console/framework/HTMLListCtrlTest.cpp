// The HTML list driven as the operator drives it: clicks, double clicks, keys
// and the wheel, with the notification codes in the order the list's owner sees them.
#include "ColourContrast.h"
#include "DialogTemplate.h"
#include "HTMLListCtrl.h"
#include "PlatformColours.h"
#include "TemplateBuilder.h"

#include "ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QSignalSpy>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Codes = std::vector<std::pair<int, int>>;  // (code, item ID)

// A list of three one-line items, shown on screen, that records the notifications it sends.
class HTMLListFixture : public testing::Test {
protected:
    void SetUp() override {
        list.resize(200, 120);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        for (const char* text : {"Alpha", "Beta", "Gamma"})
            list.InsertItem(QString::fromLatin1(text));
        // Connected only after the items are in, so the record starts with what the test itself
        // does.
        QObject::connect(&list, &CHTMLListCtrl::notify, [this](int code, int id, const QString&, quint32, int) {
            codes.emplace_back(code, id);
        });
        QApplication::processEvents();
    }

public:
    // Public because the actions in the input table are free lambdas, not members of a derived
    // class, and need these two to aim their clicks.
    QPoint centre(int id) { return list.GetItemRect(id).center(); }
    QWidget* vp() { return list.viewport(); }

protected:
    CHTMLListCtrl list;
    Codes codes;
};

// The action is given the list as a separate argument because the fixture keeps it protected.
struct InputCase {
    const char* name;
    unsigned style;
    std::function<void(HTMLListFixture&, CHTMLListCtrl&)> act;
    Codes codes;
    int selected;
};

// The fixture is already a testing::Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class HTMLListInput : public HTMLListFixture, public testing::WithParamInterface<InputCase> {};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

// The list is 120 high, and its three one-line items end well above 110.
const QPoint kBelowLast(100, 110);

// What the platform delivers for a double click: a click, then the double click.
void doubleClick(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

// Code 1 carries the selected item, or -1 when a click clears the selection, and comes again even
// if the item stays the same, as in UpAtTheTopStays. A left click then sends 2, a right click 3
// and a double click 4, each with -1; 6 follows only if the double click hit an item. Code 5
// carries the item whose check was toggled. SetSelectedItem sends nothing, which is why the rows
// for the space key start without a 1.
const std::vector<InputCase> kInputCases = {
    {"ClickOnAnItem", 0, [](auto& f, auto&) { QTest::mouseClick(f.vp(), Qt::LeftButton, {}, f.centre(1)); },
     {{1, 1}, {2, -1}}, 1},
    {"ClickBelowTheLast", 0, [](auto& f, auto&) { QTest::mouseClick(f.vp(), Qt::LeftButton, {}, kBelowLast); },
     {{1, -1}, {2, -1}}, -1},
    {"RightClickOnAnItem", 0, [](auto& f, auto&) { QTest::mouseClick(f.vp(), Qt::RightButton, {}, f.centre(2)); },
     {{1, 2}, {3, -1}}, 2},
    {"DoubleClickOnAnItem", 0,
     [](auto& f, auto&) { doubleClick(f.vp(), f.centre(0)); },
     {{1, 0}, {2, -1}, {4, -1}, {6, 0}}, 0},
    {"DoubleClickOnEmptySpace", 0,
     [](auto& f, auto&) { doubleClick(f.vp(), kBelowLast); },
     {{1, -1}, {2, -1}, {4, -1}}, -1},
    {"DownWithoutSelectionTakesTheLast", 0, [](auto&, auto& l) { QTest::keyClick(&l, Qt::Key_Down); },
     {{1, 2}}, 2},
    {"UpWithoutSelectionTakesTheFirst", 0, [](auto&, auto& l) { QTest::keyClick(&l, Qt::Key_Up); },
     {{1, 0}}, 0},
    {"UpAtTheTopStays", 0,
     [](auto&, auto& l) { QTest::keyClick(&l, Qt::Key_Up); QTest::keyClick(&l, Qt::Key_Up); },
     {{1, 0}, {1, 0}}, 0},
    {"DownMovesOn", 0,
     [](auto&, auto& l) { QTest::keyClick(&l, Qt::Key_Up); QTest::keyClick(&l, Qt::Key_Down); },
     {{1, 0}, {1, 1}}, 1},
    {"SpaceTogglesTheSelectedCheck", CHTMLListCtrl::CheckBoxes,
     [](auto&, auto& l) { l.SetSelectedItem(1); QTest::keyClick(&l, Qt::Key_Space); },
     {{5, 1}}, 1},
    {"SpaceWithoutCheckBoxesDoesNothing", 0,
     [](auto&, auto& l) { l.SetSelectedItem(1); QTest::keyClick(&l, Qt::Key_Space); }, {}, 1},
    {"ClickInTheCheckBox", CHTMLListCtrl::CheckBoxes,
     [](auto& f, auto& l) {
         // The box is 16 wide and starts 3 from the left, so 8 lies inside it. The toggle is
         // reported before the selection: 5, then 1, then 2.
         const QRect r = l.GetItemRect(2);
         QTest::mouseClick(f.vp(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
     },
     {{5, 2}, {1, 2}, {2, -1}}, 2},
    {"ClickBesideTheCheckBox", CHTMLListCtrl::CheckBoxes,
     [](auto& f, auto&) { QTest::mouseClick(f.vp(), Qt::LeftButton, {}, f.centre(2)); },
     {{1, 2}, {2, -1}}, 2},
};

// The style is set first and the events are processed, because check boxes change the layout and
// the actions aim by the items' rectangles.
TEST_P(HTMLListInput, SendsCodesInOrder) {
    const InputCase& c = GetParam();
    list.SetExtendedStyle(c.style);
    QApplication::processEvents();
    c.act(*this, list);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(list.GetSelectedItem(), c.selected);
}

INSTANTIATE_TEST_SUITE_P(Sequences, HTMLListInput, testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In the signal's arguments, index 2 is the item's text and index 4 the check state after the
// toggle. The single notification also shows that selecting from code is silent.
TEST_F(HTMLListFixture, CheckToggleReportsTheNewState) {
    list.SetExtendedStyle(CHTMLListCtrl::CheckBoxes);
    QApplication::processEvents();
    QSignalSpy spy(&list, &CHTMLListCtrl::notify);
    list.SetSelectedItem(0);
    QTest::keyClick(&list, Qt::Key_Space);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 5);
    EXPECT_EQ(spy[0][2].toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(spy[0][4].toInt(), 1);
    EXPECT_EQ(list.GetItemCheck(0), 1);
}

// With item 1 gone, Gamma moves from 2 to 1 and the selection goes with it. Deleting the selected
// item itself leaves no selection instead of passing it to a neighbour.
TEST_F(HTMLListFixture, DeletingRenumbersAndTheSelectionFollowsItsItem) {
    list.SetSelectedItem(2);
    EXPECT_TRUE(list.DeleteItem(1));
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(1), QStringLiteral("Gamma"));
    EXPECT_EQ(list.GetSelectedItem(), 1);
    EXPECT_TRUE(list.DeleteItem(1));
    EXPECT_EQ(list.GetSelectedItem(), -1);
    EXPECT_FALSE(list.DeleteItem(5));
    EXPECT_FALSE(list.DeleteItem(-1));
}

// Text and data travel together, and the selection stays with Alpha as it goes from 0 to 2. Index
// 3 is one past the last item, so that swap is refused.
TEST_F(HTMLListFixture, SwapExchangesPlacesAndTheSelectionFollows) {
    list.SetItemData(0, 10);
    list.SetItemData(2, 30);
    list.SetSelectedItem(0);
    EXPECT_TRUE(list.SwapItems(0, 2));
    EXPECT_EQ(list.GetItemText(0), QStringLiteral("Gamma"));
    EXPECT_EQ(list.GetItemData(0), 30u);
    EXPECT_EQ(list.GetItemText(2), QStringLiteral("Alpha"));
    EXPECT_EQ(list.GetSelectedItem(), 2);
    EXPECT_FALSE(list.SwapItems(0, 3));
}

// Getters answer an unknown ID with an empty or zero value and setters ignore it, so a caller
// holding an outdated ID does no harm to the list.
TEST_F(HTMLListFixture, UnknownIdsDoNothing) {
    EXPECT_EQ(list.GetItemText(7), QString());
    EXPECT_EQ(list.GetItemData(7), 0u);
    EXPECT_EQ(list.GetItemRect(7), QRect());
    list.SetItemText(7, QStringLiteral("x"), true);
    list.SetItemCheck(-1, 1);
    EXPECT_EQ(list.GetItemCount(), 3);
}

// The 20 added items make 23, so 22 is the last one.
TEST_F(HTMLListFixture, DeleteAllClearsSelectionAndScrollRange) {
    for (int i = 0; i < 20; ++i)
        list.InsertItem(QStringLiteral("More %1").arg(i));
    list.SetSelectedItem(4);
    list.EnsureVisible(22);
    // The list must really be scrolled here, or the zero position checked after the deletion would
    // prove nothing.
    ASSERT_GT(list.verticalScrollBar()->value(), 0);
    list.DeleteAllItems();
    QApplication::processEvents();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetSelectedItem(), -1);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_EQ(list.verticalScrollBar()->maximum(), 0);
}

// The padding is 10 in all. One line break in markup makes two lines, while a path stays on one
// line even when it is too long for the width. A height given by the caller is used as it is,
// without padding, and an item of an unknown kind gets a height of 0.
TEST_F(HTMLListFixture, HeightIsPaddingPlusTextHeight) {
    const int line = QFontMetrics(list.font()).height();
    EXPECT_EQ(list.font().pixelSize(), 11);
    EXPECT_EQ(list.GetItemHeight(0), 10 + line);
    const int markup = list.InsertItem(QStringLiteral("<b>Depot</b><br>admin@10.0.0.5:5555"), 0,
                                       CHTMLListCtrl::KindMarkup);
    EXPECT_EQ(list.GetItemHeight(markup), 10 + 2 * line);
    const int path = list.InsertItem(QStringLiteral("/a/very/long/path/that/does/not/fit/in/two/hundred/pixels.wav"),
                                     0, CHTMLListCtrl::KindPath);
    EXPECT_EQ(list.GetItemHeight(path), 10 + line);
    EXPECT_EQ(list.GetItemHeight(list.InsertItem(QStringLiteral("fixed"), 0, CHTMLListCtrl::KindText, 37)), 37);
    EXPECT_EQ(list.GetItemHeight(list.InsertItem(QStringLiteral("odd"), 0, 9)), 0);
}

TEST_F(HTMLListFixture, MeasuredOnceAndAgainWhenTheWidthChanges) {
    // A scroll bar coming or going changes the width too; keep it out of this test.
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QApplication::processEvents();
    const int line = QFontMetrics(list.font()).height();
    const int wrapped =
        list.InsertItem(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));
    const int fixed = list.InsertItem(QStringLiteral("fixed"), 0, CHTMLListCtrl::KindText, 30);
    // Taken after the inserts. Asking for a height, repainting and growing taller must all use the
    // stored heights, so the count has to stay here until the width changes.
    const int before = list.MeasureCount();
    const int tall = list.GetItemHeight(wrapped);
    EXPECT_GT(tall, 10 + line);
    list.viewport()->update();
    QApplication::processEvents();
    list.resize(200, 160);  // taller only: nothing to measure
    QApplication::processEvents();
    EXPECT_EQ(list.MeasureCount(), before);
    list.resize(600, 160);
    QApplication::processEvents();
    // Five items are in the list: Alpha, Beta, Gamma, the wrapped one and the fixed one. The new
    // width makes the first four be measured again.
    EXPECT_EQ(list.MeasureCount(), before + 4);  // every item but the fixed one
    // At 600 the twelve words fit on one line, so the item shrinks as well as grows with the
    // width.
    EXPECT_EQ(list.GetItemHeight(wrapped), 10 + line);
    EXPECT_EQ(list.GetItemHeight(fixed), 30);
}

// Adds items 3 to 39 to the three of the base fixture. All 40 are one line high, so positions can
// be worked out as multiples of one item height.
class HTMLListScrolling : public HTMLListFixture {
protected:
    void SetUp() override {
        HTMLListFixture::SetUp();
        for (int i = 3; i < 40; ++i)
            list.InsertItem(QStringLiteral("Item %1").arg(i));
        QApplication::processEvents();
        itemHeight = list.GetItemHeight(0);
    }
    QScrollBar* bar() { return list.verticalScrollBar(); }
    int itemHeight = 0;
};

// At the largest value the bottom of the last item meets the bottom of the viewport.
TEST_F(HTMLListScrolling, RangeIsTotalHeightLessThePage) {
    EXPECT_EQ(bar()->maximum(), 40 * itemHeight - list.viewport()->height());
}

// An item below the view is brought to its bottom edge: item 20 ends at 21 item heights, and
// taking off the viewport height gives the position. Item 19 is then visible already and nothing
// moves. An item above the view is brought to the top edge, so item 2 gives 2 item heights. An
// unknown ID leaves the position alone.
TEST_F(HTMLListScrolling, EnsureVisibleScrollsOnlyAsFarAsNeeded) {
    const int client = list.viewport()->height();
    list.EnsureVisible(20);
    EXPECT_EQ(bar()->value(), 21 * itemHeight - client);
    list.EnsureVisible(19);  // already inside
    EXPECT_EQ(bar()->value(), 21 * itemHeight - client);
    list.EnsureVisible(2);
    EXPECT_EQ(bar()->value(), 2 * itemHeight);
    list.EnsureVisible(99);
    EXPECT_EQ(bar()->value(), 2 * itemHeight);
}

TEST_F(HTMLListScrolling, WheelMovesFortyAndStopsAtTheEnds) {
    // A full notch of the wheel is 120, and a negative value scrolls down.
    auto wheel = [this](int delta) {
        QWheelEvent event(QPointF(50, 50), list.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &event);
    };
    wheel(-120);
    EXPECT_EQ(bar()->value(), 40);
    wheel(120);
    // The second notch up starts at 0 already and must stop there instead of going below.
    wheel(120);
    EXPECT_EQ(bar()->value(), 0);
    bar()->setValue(bar()->maximum() - 10);
    wheel(-120);
    EXPECT_EQ(bar()->value(), bar()->maximum());

    // Parts of a notch (a fine wheel, a touch pad) add up to one step of their own.
    bar()->setValue(0);
    // Three parts of 40 make 120, so one step of 40 pixels. The two that follow only reach 80 and
    // move nothing yet.
    for (int part = 0; part < 3; ++part)
        wheel(-40);
    EXPECT_EQ(bar()->value(), 40);
    wheel(-40);
    wheel(-40);
    EXPECT_EQ(bar()->value(), 40);
    // If the 80 left over from scrolling down were still counted, the two parts of 60 would come
    // to only 40 the other way and nothing would move. Dropped at the turn, they make a full notch
    // and the list returns to 0.
    wheel(60);  // turning back starts afresh
    wheel(60);
    EXPECT_EQ(bar()->value(), 0);
}

// A line and a page move by the same 50. On the way back the position goes from 100 to 50 to 0,
// and the last step has nowhere left to go.
TEST_F(HTMLListScrolling, LinesAndPagesMoveFifty) {
    bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar()->value(), 50);
    bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar()->value(), 100);
    bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(bar()->value(), 0);
}

// With nothing selected, the down key goes to the last item, far below the view, so the list has
// to scroll to its end.
TEST_F(HTMLListScrolling, ArrowKeysKeepTheSelectionInView) {
    QTest::keyClick(&list, Qt::Key_Down);  // the last item
    EXPECT_EQ(list.GetSelectedItem(), 39);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    const QRect r = list.GetItemRect(39);
    EXPECT_LE(r.bottom(), list.viewport()->height());
}

// The pixel of `row` that stands out most from `background` among those `wanted` picks.
double bestContrast(const QImage& image, const QRect& row, const QColor& background,
                    const std::function<bool(const QColor&)>& wanted) {
    // A ratio of 1 is the lowest there is. If no pixel is picked the result stays 1, and a check
    // for 4.5 fails instead of passing on an empty search.
    double best = 1;
    for (int x = row.left(); x <= row.right(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (const QColor c = image.pixelColor(x, y); wanted(c))
                best = std::max(best, orca::contrastRatio(c, background));
    return best;
}

// Red must lead both other channels by more than 40, so white, grey and black text does not count
// as red.
bool reddish(const QColor& c) { return c.red() > c.green() + 40 && c.red() > c.blue() + 40; }

struct SelectedCase {
    const char* grabName;
    const char* text;
};

void PrintTo(const SelectedCase& c, std::ostream* os) { *os << c.grabName; }

class HTMLListSelected : public HTMLListFixture, public testing::WithParamInterface<SelectedCase> {};

// Draws a selected markup item and judges the text by its pixels: both the ordinary text and the
// red run must stand out from the selection colour.
TEST_P(HTMLListSelected, SelectedItemIsReadableColouredRunsToo) {
    list.SetExtendedStyle(CHTMLListCtrl::GridLines);
    list.InsertItem(QString::fromUtf8(GetParam().text), 0, CHTMLListCtrl::KindMarkup);
    // The fixture's items are 0 to 2, so the inserted one is 3.
    list.SetSelectedItem(3);
    QApplication::processEvents();
    const QImage image = list.viewport()->grab().toImage();
    orca::test::keepGrab(image, QString::fromLatin1(GetParam().grabName));
    const QPalette pal = list.palette();
    const QRect selected = list.GetItemRect(3);
    const QRect plain = list.GetItemRect(0);
    // Two pixels from the top lies within the padding, where there is no text, so this pixel shows
    // the bare selection colour.
    const QColor fill = image.pixelColor(selected.right() - 2, selected.top() + 2);
    EXPECT_EQ(fill, list.selectionColour());
    EXPECT_EQ(image.pixel(plain.right() - 2, plain.top() + 2),
              orca::platformColour(orca::PlatformColour::Window, pal).rgb());
    EXPECT_EQ(image.pixelColor(plain.left(), plain.top() + 3), QColor(200, 200, 200));  // grid line
    // The row's text and its red run, as drawn, read on the selection.
    const QRect text = selected.adjusted(5, 5, -1, -1);
    EXPECT_GE(bestContrast(image, text, fill, [](const QColor& c) { return !reddish(c); }), 4.5);
    EXPECT_GE(bestContrast(image, text, fill, reddish), 4.5);
    // The selection keeps the palette's highlight hue.
    const QColor highlight = orca::platformColour(orca::PlatformColour::Highlight, pal);
    // Only the hue is held to the palette's; the lightness is left free. The tolerance of 3 allows
    // for rounding to whole colour values.
    EXPECT_NEAR(fill.hslHue(), highlight.hslHue(), 3);
}

// The names come from the index because the grab names contain hyphens, which GoogleTest does not
// allow in test names.
INSTANTIATE_TEST_SUITE_P(
    Languages, HTMLListSelected,
    testing::Values(
        SelectedCase{"html-list", "<b>Depot</b><br>admin@10.0.0.5:5555 <font color=#FF0000>(SSL)</font>"},
        SelectedCase{"html-list-pl",
                     "<b>Zajezdnia Łódź</b><br>dyspozytor@10.0.0.5:5555 <font color=#FF0000>(bez połączenia)</font>"}),
    [](const auto& info) { return info.index == 0 ? std::string("English") : std::string("Polish"); });

// The same control is built from a template with and without the border style, so the frame is
// shown to come from the style and not to be there anyway.
TEST(HTMLListFrame, ATemplateBorderGivesAFrame) {
    for (const bool border : {false, true}) {
        QJsonObject control{{"id", 1200}, {"kind", "custom"}, {"class", "HTMLListCtrl"},
                            {"rect", QJsonArray{5, 5, 100, 60}}};
        if (border) control.insert("style", QJsonArray{"border"});
        const auto layout = orca::DialogTemplate::fromLayout(
            1, QJsonObject{{"size", QJsonArray{120, 80}}, {"controls", QJsonArray{control}}});
        ASSERT_TRUE(layout);
        QWidget host;
        const orca::BuiltTemplate built = orca::BuildTemplate(&host, *layout);
        // The cast gives null if the template built some other kind of widget for this class name.
        auto* list = qobject_cast<CHTMLListCtrl*>(built.byId.value(1200));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->frameWidth() > 0, border) << border;
        if (border) {
            host.show();
            list->InsertItem(QStringLiteral("Framed"));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            orca::test::keepGrab(orca::test::grab(*list), QStringLiteral("html-list-border"));
        }
    }
}

TEST_F(HTMLListFixture, CheckBoxImageAndTextEachHaveTheirColumn) {
    std::vector<QPixmap> images(2, QPixmap(16, 16));
    images[0].fill(Qt::red);
    images[1].fill(Qt::blue);
    list.SetImageList(&images);
    list.SetExtendedStyle(CHTMLListCtrl::CheckBoxes | CHTMLListCtrl::ItemImages);
    // Item 1 takes the second image, blue. Item 0 is given none and must show the first, red.
    list.SetItemImage(1, 1);
    list.SetItemCheck(1, 1);
    QApplication::processEvents();
    const QImage image = list.viewport()->grab().toImage();
    orca::test::keepGrab(image, QStringLiteral("html-list-checks"));
    const QRect item = list.GetItemRect(1);
    const int middle = item.top() + item.height() / 2;
    // Check box at left + 3 (16 wide), the image 5 further right, the text 10 after it.
    EXPECT_EQ(image.pixelColor(item.left() + 16 + 5 + 8, middle), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(list.GetItemRect(0).left() + 16 + 5 + 8, list.GetItemRect(0).center().y()),
              QColor(Qt::red));
    // Counts the pixels that differ from the background along one row through the box. Its exact
    // look depends on the style, so some ink is enough.
    int boxInk = 0;
    for (int x = item.left() + 3; x < item.left() + 19; ++x)
        boxInk += image.pixelColor(x, middle) != list.palette().color(QPalette::Base) ? 1 : 0;
    EXPECT_GT(boxInk, 4);
    // The text starts at 21 + 16 + 10 = 47 from the left. Only dark pixels count as ink.
    int textInk = 0;
    for (int x = item.left() + 21 + 16 + 10; x < item.left() + 90; ++x)
        for (int y = item.top(); y <= item.bottom(); ++y)
            textInk += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    EXPECT_GT(textInk, 10);
    // Measured narrower by the check-box margin and the image column.
    EXPECT_EQ(list.GetItemHeight(1), 10 + QFontMetrics(list.font()).height());
}

// The placeholder is found by its noxControlId property, and the list takes over its rectangle and
// its ID. An ID that no child carries gives null.
TEST(HTMLListReplace, TakesTheControlsPlace) {
    QWidget host;
    auto* placeholder = new QWidget(&host);
    placeholder->setGeometry(10, 20, 150, 90);
    placeholder->setProperty("noxControlId", 1234);
    CHTMLListCtrl* list = CHTMLListCtrl::ReplaceControl(&host, 1234);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->geometry(), QRect(10, 20, 150, 90));
    EXPECT_EQ(list->ControlId(), 1234);
    EXPECT_EQ(CHTMLListCtrl::ReplaceControl(&host, 99), nullptr);
}

}  // namespace
