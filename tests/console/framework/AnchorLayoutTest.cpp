// Anchored form-view controls and the dialog resize template: where each
// control lands after the window grows or shrinks.
#include "AnchorLayout.h"
#include "ControlId.h"
#include "ResizeTemplate.h"

#include "ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QTest>

#include <ostream>

namespace {

// The control's ID is what the layouts look it up by. Filling the background is needed for the
// palette colour to be painted at all, which the test that reads pixels from a grabbed view
// depends on. The parent owns the frame.
QFrame* addControl(QWidget* parent, int id, QRect rect, QColor colour = Qt::gray) {
    auto* frame = new QFrame(parent);
    frame->setGeometry(rect);
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, colour);
    frame->setPalette(pal);
    SetControlId(frame, id);
    return frame;
}

// The two anchors belong to the control's top-left and bottom-right corners. Each corner moves by
// its anchor's share of the growth.
struct AnchorCase {
    const char* name;
    QRect control;
    Anchor topLeft;
    Anchor bottomRight;
    QSize resized;  // from 200 x 150
    QRect expected;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

// Growing from 200 x 150 to 300 x 200 gains 100 across and 50 down. A right edge anchored to the
// right goes from 60 to 160, so a width of 50 becomes 150; a centred control moves by 50 and 25.
// At a width of 301 half of the gain is 50.5, cut to 50, and both edges get the same shift, so the
// width stays 40. With ANCHOR_NONE as the second anchor the control keeps its size. Below the
// template size nothing shrinks or moves.
const AnchorCase kAnchorCases[] = {
    {"StretchesWithTheWidth", {10, 10, 50, 20}, ANCHOR_TOP_LEFT, ANCHOR_TOP_RIGHT, {300, 200}, {10, 10, 150, 20}},
    {"MovesDownByTheHeightGain", {10, 100, 50, 20}, ANCHOR_BOTTOM_LEFT, ANCHOR_NONE, {300, 200}, {10, 150, 50, 20}},
    {"CentreMovesByHalfTheGain", {50, 50, 40, 20}, ANCHOR_CENTER, ANCHOR_CENTER, {300, 200}, {100, 75, 40, 20}},
    {"EachProductTruncatedOnItsOwn", {50, 10, 40, 20}, ANCHOR_TOP_CENTER, ANCHOR_TOP_CENTER, {301, 150},
     {100, 10, 40, 20}},
    {"FillsBothWays", {10, 10, 50, 20}, ANCHOR_TOP_LEFT, ANCHOR_BOTTOM_RIGHT, {250, 170}, {10, 10, 100, 40}},
    {"SmallerKeepsTheTemplateRectangle", {150, 100, 40, 40}, ANCHOR_BOTTOM_RIGHT, ANCHOR_BOTTOM_RIGHT, {100, 80},
     {150, 100, 40, 40}},
    {"SmallerNeverNarrower", {10, 10, 150, 100}, ANCHOR_TOP_LEFT, ANCHOR_BOTTOM_RIGHT, {120, 90},
     {10, 10, 150, 100}},
};

class AnchorLayoutTable : public testing::TestWithParam<AnchorCase> {};

// The view has its template size and the control its template rectangle before the layout is
// created, because every later position is worked out from those two.
TEST_P(AnchorLayoutTable, PlacesTheControl) {
    const AnchorCase& c = GetParam();
    QWidget view;
    view.resize(200, 150);
    QFrame* control = addControl(&view, 1001, c.control);
    auto* layout = new CAnchorLayout(&view);
    ASSERT_TRUE(layout->AddControl(1001, c.topLeft, c.bottomRight));
    layout->RegisterControls();
    layout->SetActive(true);
    view.show();
    view.resize(c.resized);
    // Lets the resize be handled before the geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(control->geometry(), c.expected);
    view.resize(200, 150);  // and back to the template
    QApplication::processEvents();
    // The exact rectangle has to come back, so no shift or rounding from the larger size may be
    // left behind.
    EXPECT_EQ(control->geometry(), c.control);
}

INSTANTIATE_TEST_SUITE_P(Anchors, AnchorLayoutTable, testing::ValuesIn(kAnchorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused control must not leave an entry behind that RegisterControls would pick up later.
TEST(AnchorLayout, UnknownControlRecordsNothing) {
    QWidget view;
    auto* layout = new CAnchorLayout(&view);
    EXPECT_FALSE(layout->AddControl(4242, ANCHOR_TOP_LEFT, ANCHOR_TOP_RIGHT));
    layout->RegisterControls();
    EXPECT_TRUE(layout->Items().empty());
}

// Until SetActive(true) a resize leaves the controls alone. Activation then lays them out at once,
// with no event processing in between, and still counts the gain from the template width of 200:
// 300 - 200 = 100, so 50 becomes 150.
TEST(AnchorLayout, NothingMovesBeforeTheViewIsReady) {
    QWidget view;
    view.resize(200, 150);
    QFrame* control = addControl(&view, 1001, {10, 10, 50, 20});
    auto* layout = new CAnchorLayout(&view);
    layout->AddControl(1001, ANCHOR_TOP_LEFT, ANCHOR_TOP_RIGHT);
    layout->RegisterControls();
    view.show();
    view.resize(300, 150);
    QApplication::processEvents();
    EXPECT_EQ(control->geometry(), QRect(10, 10, 50, 20));
    layout->SetActive(true);
    EXPECT_EQ(control->geometry(), QRect(10, 10, 150, 20));
}

// Checks the painted pixels instead of the geometry. The white background and one colour per
// control make a control in the wrong place, or of the wrong size, show up at its corners.
TEST(AnchorLayout, GrabbedViewShowsControlsWhereExpected) {
    QWidget view;
    view.resize(200, 150);
    QPalette pal = view.palette();
    pal.setColor(QPalette::Window, Qt::white);
    view.setPalette(pal);
    view.setAutoFillBackground(true);
    addControl(&view, 1, {10, 10, 50, 20}, Qt::red);
    addControl(&view, 2, {10, 100, 50, 20}, Qt::green);
    addControl(&view, 3, {80, 50, 40, 20}, Qt::blue);
    addControl(&view, 4, {140, 120, 50, 20}, Qt::magenta);
    auto* layout = new CAnchorLayout(&view);
    layout->AddControl(1, ANCHOR_TOP_LEFT, ANCHOR_TOP_RIGHT);
    layout->AddControl(2, ANCHOR_BOTTOM_LEFT, ANCHOR_NONE);
    layout->AddControl(3, ANCHOR_CENTER, ANCHOR_CENTER);
    layout->AddControl(4, ANCHOR_BOTTOM_RIGHT, ANCHOR_NONE);
    layout->RegisterControls();
    layout->SetActive(true);
    view.show();
    // The grab needs a view that is really on screen, so the test stops here if it never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.resize(300, 250);
    QApplication::processEvents();
    const QImage image = view.grab().toImage();
    orca::test::keepGrab(image, QStringLiteral("anchor-view"));
    struct Probe {
        QRect rect;
        QColor colour;
    };
    // Both sides gain 100. The first control widens to 150, the second moves down from 100 to 200,
    // the centred one moves by 50 each way, and the last moves by the full 100 each way.
    for (const Probe& p : {Probe{{10, 10, 150, 20}, Qt::red}, Probe{{10, 200, 50, 20}, Qt::green},
                           Probe{{130, 100, 40, 20}, Qt::blue}, Probe{{240, 220, 50, 20}, Qt::magenta}}) {
        SCOPED_TRACE(p.colour.name().toStdString());
        // QRect::bottomRight() is still inside the rectangle. Both corners must therefore show the
        // control's colour, and the pixel one step further out diagonally must be background.
        EXPECT_EQ(image.pixelColor(p.rect.topLeft()), p.colour);
        EXPECT_EQ(image.pixelColor(p.rect.bottomRight()), p.colour);
        EXPECT_EQ(image.pixelColor(p.rect.topLeft() - QPoint(1, 1)), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(p.rect.bottomRight() + QPoint(1, 1)), QColor(Qt::white));
    }
}

// The two modes are independent, one for each axis.
struct ModeCase {
    const char* name;
    int horizontal;
    int vertical;
    QRect expected;  // control (10, 20, 50, 30) in 200 x 100, resized to 300 x 150
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// The gain is 100 across and 50 down. Stretch adds it to the size (50 to 150, 30 to 80), Move adds
// it to the position (10 to 110, 20 to 70), and Fill starts at 0 and takes the whole length of the
// axis, whatever margins the control had.
const ModeCase kModeCases[] = {
    {"KeepKeep", CResizeTemplate::Keep, CResizeTemplate::Keep, {10, 20, 50, 30}},
    {"StretchKeep", CResizeTemplate::Stretch, CResizeTemplate::Keep, {10, 20, 150, 30}},
    {"MoveKeep", CResizeTemplate::Move, CResizeTemplate::Keep, {110, 20, 50, 30}},
    {"FillKeep", CResizeTemplate::Fill, CResizeTemplate::Keep, {0, 20, 300, 30}},
    {"KeepStretch", CResizeTemplate::Keep, CResizeTemplate::Stretch, {10, 20, 50, 80}},
    {"KeepMove", CResizeTemplate::Keep, CResizeTemplate::Move, {10, 70, 50, 30}},
    {"KeepFill", CResizeTemplate::Keep, CResizeTemplate::Fill, {10, 0, 50, 150}},
    {"MoveStretch", CResizeTemplate::Move, CResizeTemplate::Stretch, {110, 20, 50, 80}},
};

class ResizeTemplateTable : public testing::TestWithParam<ModeCase> {};

// Unlike CAnchorLayout, this layout has no registering or activating step here: an added item
// follows the next resize.
TEST_P(ResizeTemplateTable, PlacesByModePerAxis) {
    const ModeCase& c = GetParam();
    QWidget dialog;
    dialog.resize(200, 100);
    QFrame* control = addControl(&dialog, 1001, {10, 20, 50, 30});
    auto* layout = new CResizeTemplate(&dialog);
    ASSERT_TRUE(layout->AddItem(1001, c.horizontal, c.vertical));
    dialog.show();
    dialog.resize(300, 150);
    QApplication::processEvents();
    EXPECT_EQ(control->geometry(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, ResizeTemplateTable, testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The distance on the right is 300 - 10 - 270 = 20, so at a width of 500 the right edge belongs at
// 480. OnSize is called directly and the dialog itself stays 300 wide, so the result must come
// from the width passed in.
TEST(ResizeTemplate, StretchKeepsTheDistanceToTheRightEdge) {
    QWidget dialog;
    dialog.resize(300, 100);
    QFrame* control = addControl(&dialog, 1001, {10, 10, 270, 20});  // b = 20
    auto* layout = new CResizeTemplate(&dialog);
    layout->AddItem(1001, CResizeTemplate::Stretch, CResizeTemplate::Keep);
    EXPECT_EQ(layout->Items().front().a, 10);
    EXPECT_EQ(layout->Items().front().b, 20);
    layout->OnSize(500, 100);
    EXPECT_EQ(control->x(), 10);
    EXPECT_EQ(control->x() + control->width(), 480);
}

// The same call is made three times. Only the last one, with neither condition in force, may move
// the control, which shows that the two conditions held it back before.
TEST(ResizeTemplate, ModalFrameAndMinimisedAreNeverRelaid) {
    QWidget dialog;
    dialog.resize(200, 100);
    QFrame* control = addControl(&dialog, 1001, {10, 20, 50, 30});
    auto* layout = new CResizeTemplate(&dialog);
    layout->AddItem(1001, CResizeTemplate::Fill, CResizeTemplate::Fill);
    layout->SetModalFrame(true);
    layout->OnSize(300, 150);
    EXPECT_EQ(control->geometry(), QRect(10, 20, 50, 30));
    layout->SetModalFrame(false);
    dialog.setWindowState(Qt::WindowMinimized);
    layout->OnSize(300, 150);
    EXPECT_EQ(control->geometry(), QRect(10, 20, 50, 30));
    dialog.setWindowState(Qt::WindowNoState);
    layout->OnSize(300, 150);
    EXPECT_EQ(control->geometry(), QRect(0, 0, 300, 150));
}

TEST(ResizeTemplate, UnknownControlIsRefused) {
    QWidget dialog;
    auto* layout = new CResizeTemplate(&dialog);
    EXPECT_FALSE(layout->AddItem(77, CResizeTemplate::Keep, CResizeTemplate::Keep));
    EXPECT_TRUE(layout->Items().empty());
}

// Both dimensions must be set: 300 x 0 still counts as no minimum. Disabling the layout hides a
// minimum that has been set.
TEST(ResizeTemplate, MinimumTrackSizeOnlyWhenEnabledAndSet) {
    QWidget dialog;
    auto* layout = new CResizeTemplate(&dialog);
    QSize size(1, 1);
    EXPECT_FALSE(layout->GetMinTrackSize(size));
    layout->SetMinTrackSize({300, 0});
    EXPECT_FALSE(layout->GetMinTrackSize(size));
    layout->SetMinTrackSize({300, 200});
    EXPECT_TRUE(layout->GetMinTrackSize(size));
    EXPECT_EQ(size, QSize(300, 200));
    layout->SetEnabled(false);
    EXPECT_FALSE(layout->GetMinTrackSize(size));
}

}  // namespace
