#include "IconHandle.h"
#include "NoxMenu.h"
#include "NoxMenuStyle.h"
#include "NoxModule.h"
#include "PlatformColours.h"

#include "ConsoleTestSupport.h"

#include <QAction>
#include <QBuffer>
#include <QMenuBar>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using orca::PlatformColour;
using orca::platformColour;

namespace {

// Colours as pixels hold them, 8 bits a channel.
QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000; }
QRgb at(const QImage& image, QPoint p) { return at(image, p.x(), p.y()); }

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray solidIcon(QColor colour) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return pngOf(image);
}

// Menu 128: a bar with popup "file" (an icon on Open, a checked item, a separator, a
// greyed item with an icon, the default item, and a popup "more"), and popup "view".
class MenuTest : public testing::Test {
protected:
    void SetUp() override {
        tree.write("0/menu-layouts.json", R"({"128": [
            {"popup": "file", "items": [
              {"id": 1100}, {"id": 1101, "style": ["checked"]}, {"separator": true},
              {"id": 1102, "style": ["grayed"]}, {"id": 1103, "style": ["default"]},
              {"popup": "more", "items": [{"id": 1104}]}]},
            {"popup": "view", "items": [{"id": 1105}]}],
            "129": [{"popup": "tools", "items": [
              {"id": 1100}, {"id": 1106}, {"id": 1107, "style": ["checked"]}, {"separator": true},
              {"id": 1108}]}]})");
        tree.write("1033/menus.json", R"({"128": {"file": "&File", "view": "&View",
            "1100": "&Open\tCtrl+O", "1101": "&Checked", "1102": "&Greyed", "1103": "&Default",
            "more": "&More", "1104": "&Inner", "1105": "&Plain"},
            "129": {"tools": "&Tools", "1100": "H&old", "1106": "H&ear", "1107": "He&lp", "1108": "H&ome"}})");
        tree.write("1045/menus.json", R"({"129": {"tools": "&Narzędzia", "1100": "H&asło", "1106": "H&istoria",
            "1107": "Ha&rmonogram", "1108": "Ho&st"}})");
        tree.write("0/icons/1100-16.png", solidIcon(Qt::red));
        tree.write("0/icons/1102-16.png", solidIcon(Qt::red));
        module = std::make_unique<CNoxModule>(tree.root());
        SetNoxModule(module.get());
        ASSERT_TRUE(menu.LoadMenu(128));
    }
    void TearDown() override {
        SetNoxModule(nullptr);
        CNoxModule::SetUiLanguage(orca::kLangEnglish);
    }

    // The "file" popup, owner-drawn with `flags`, shown offscreen.
    QMenu* showFile(int flags) {
        menu.MakeOwnerDraw(flags);
        QMenu* file = menu.GetSubMenu(0)->GetMenu();
        file->popup(QPoint(0, 0));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(file));
        return file;
    }
    QAction* action(int id) const { return menu.FindAction(id); }

    orca::test::ResourceTree tree;
    std::unique_ptr<CNoxModule> module;
    CNoxMenu menu;
};

int textWidth(const QMenu* m, const QString& text, bool bold = false) {
    QFont f = m->font();
    f.setBold(bold);
    return QFontMetrics(f).horizontalAdvance(text);
}

TEST_F(MenuTest, ItemsAreMeasuredByTheirTextAcceleratorAndIconColumn) {
    QMenu* file = showFile(CNoxMenu::kDefault);
    // An item is as high as the menu bar, or as its icon and 4 when that is more.
    const int bar = NoxMenuStyle::MenuBarHeight(file->font());
    const int withIcon = std::max(bar, 16 + 4);
    // Every item of a menu with icons: text, the icon column and one more of its
    // width, which is the tallest row's height; a popup item one more; an accelerator
    // adds its width and 16; every item the platform's check-mark width.
    const int open = textWidth(file, "Open") + textWidth(file, "Ctrl+O") + 16 + 2 * withIcon;
    const int plain = textWidth(file, "Checked") + 2 * withIcon;
    const int bold = textWidth(file, "Default", true) + 2 * withIcon;
    const int more = textWidth(file, "More") + 3 * withIcon;
    const int column = std::max({open, plain, bold, more}) + NoxMenuStyle::kPlatformCheckWidth;
    EXPECT_EQ(file->actionGeometry(action(1100)).size(), QSize(column, withIcon));
    EXPECT_EQ(file->actionGeometry(action(1101)).size(), QSize(column, bar));
    QAction* separator = file->actions()[2];
    ASSERT_TRUE(separator->isSeparator());
    EXPECT_EQ(file->actionGeometry(separator).height(), 5);

    // Without icons and compact: six pixels instead of the column, no extra height.
    QMenu* view = menu.GetSubMenu(1)->GetMenu();
    menu.GetSubMenu(1)->MakeOwnerDraw(CNoxMenu::kDefault | CNoxMenu::kCompact);
    view->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    const int hv = NoxMenuStyle::MenuBarHeight(view->font());
    EXPECT_EQ(view->actionGeometry(action(1105)).size(),
              QSize(textWidth(view, "Plain") + 6 + NoxMenuStyle::kPlatformCheckWidth, hv));
}

TEST_F(MenuTest, PopupsAreDrawnWithColumnTickSelectionAndSeparator) {
    QMenu* file = showFile(CNoxMenu::kDefault);
    const QPalette pal = file->palette();
    const QColor shade = platformColour(PlatformColour::InactiveCaption, pal);
    const QColor frame = platformColour(PlatformColour::ActiveCaption, pal);
    const QColor back = platformColour(PlatformColour::Menu, pal);
    const QColor line = platformColour(PlatformColour::ButtonShadow, pal);

    file->setActiveAction(action(1101));
    QImage grab = orca::test::grab(*file);
    orca::test::keepGrab(grab, "menu-selected");
    const QRect open = file->actionGeometry(action(1100));
    const int h = open.height();
    // The column runs from the inactive caption colour into the menu colour.
    const QColor start = QColor(at(grab, open.left(), open.top() + 1));
    EXPECT_NEAR(start.red(), shade.red(), 8);
    EXPECT_NEAR(start.blue(), shade.blue(), 8);
    EXPECT_EQ(at(grab, open.left() + h + 4, open.top() + 1), back.rgb());
    // Open's icon in the middle of its column.
    EXPECT_EQ(at(grab, open.left() + h / 2, open.top() + h / 2), qRgb(255, 0, 0));

    // The selected item is filled and framed; its tick is in caption text, in the
    // middle of the column, which is as wide as the tallest row (Open, with its icon).
    const QRect checked = file->actionGeometry(action(1101));
    const int hc = checked.height();
    const int column = h;
    EXPECT_EQ(at(grab, checked.left(), checked.top()), frame.rgb());
    EXPECT_EQ(at(grab, checked.right() - 3, checked.top() + 2), shade.rgb());
    const QPoint tick(checked.left() + column / 2, checked.top() + hc / 2);
    const QRgb captionText = platformColour(PlatformColour::CaptionText, pal).rgb();
    EXPECT_EQ(at(grab, tick + QPoint(-3, -1)), captionText);
    EXPECT_EQ(at(grab, tick + QPoint(-1, 3)), captionText);
    EXPECT_EQ(at(grab, tick + QPoint(3, -3)), captionText);
    EXPECT_EQ(at(grab, tick + QPoint(3, 3)), shade.rgb());

    // The separator starts one pixel past the column of the item before it, at its
    // middle row.
    const QRect separator = file->actionGeometry(file->actions()[2]);
    const int y = separator.top() + separator.height() / 2;
    EXPECT_EQ(at(grab, separator.left() + column + 1, y), line.rgb());
    EXPECT_NE(at(grab, separator.left() + column - 1, y), line.rgb());

    // A selected greyed item shows neither the selection nor its icon.
    file->setActiveAction(action(1102));
    grab = orca::test::grab(*file);
    orca::test::keepGrab(grab, "menu-greyed");
    const QRect greyed = file->actionGeometry(action(1102));
    EXPECT_EQ(at(grab, greyed.right() - 3, greyed.top() + 2), back.rgb());
    EXPECT_NE(at(grab, greyed.left() + greyed.height() / 2, greyed.top() + greyed.height() / 2),
              qRgb(255, 0, 0));
}

// The leftmost ink of a row's text, right of the icon column.
int textLeft(const QImage& grab, const QRect& row, int column) {
    for (int x = row.left() + column + 1; x < row.right(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (QColor(at(grab, x, y)).lightness() < 64) return x;
    return -1;
}

// Texts that all start with H, whose stem gives every row the same first ink.
class MenuFrame : public MenuTest, public testing::WithParamInterface<int> {};

TEST_P(MenuFrame, PopupsKeepTheFrameAndOneTextEdge) {
    CNoxModule::SetUiLanguage(GetParam());
    // A plain popup of the same style, for its border.
    QMenu plain;
    plain.addAction(QStringLiteral("Hold"));
    plain.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    const QRgb border = at(orca::test::grab(plain), 0, 0);

    CNoxMenu tools;
    ASSERT_TRUE(tools.LoadMenu(129));
    tools.MakeOwnerDraw(CNoxMenu::kDefault);
    QMenu* popup = tools.GetSubMenu(0)->GetMenu();
    popup->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    popup->setActiveAction(tools.FindAction(1100));
    const QImage grab = orca::test::grab(*popup);
    orca::test::keepGrab(grab, GetParam() == orca::kLangPolish ? "menu-frame-pl" : "menu-frame");
    const int w = grab.width() - 1;
    const int h = grab.height() - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
        EXPECT_EQ(at(grab, corner), border) << corner.x() << "," << corner.y();
    EXPECT_EQ(at(grab, w / 2, 0), border);

    // Rows with and without an icon differ in height, not in where their text starts.
    popup->setActiveAction(nullptr);
    const QImage rows = orca::test::grab(*popup);
    const QRect withIcon = popup->actionGeometry(tools.FindAction(1100));
    ASSERT_GT(withIcon.height(), popup->actionGeometry(tools.FindAction(1106)).height());
    const int column = withIcon.height();
    const int first = textLeft(rows, withIcon, column);
    EXPECT_GT(first, column);
    for (const int id : {1106, 1107, 1108})
        EXPECT_EQ(textLeft(rows, popup->actionGeometry(tools.FindAction(id)), column), first) << id;
    // And every text ends inside its row, before the right margin: none is cut.
    for (const int id : {1100, 1106, 1107, 1108}) {
        QAction* a = tools.FindAction(id);
        const QRect row = popup->actionGeometry(a);
        const int end = row.left() + 2 * column + 2 + textWidth(popup, QString(a->text()).remove(u'&'));
        EXPECT_LE(end, row.right() - 10 + 1) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuFrame, testing::Values(orca::kLangEnglish, orca::kLangPolish),
                         [](const auto& info) { return info.param == orca::kLangPolish ? "Polish" : "English"; });

TEST_F(MenuTest, CompactPopupsHaveNoColumn) {
    QMenu* file = showFile(CNoxMenu::kDefault | CNoxMenu::kCompact);
    const QImage grab = orca::test::grab(*file);
    orca::test::keepGrab(grab, "menu-compact");
    const QRect checked = file->actionGeometry(action(1101));
    EXPECT_EQ(at(grab, checked.left(), checked.top() + 1),
              platformColour(PlatformColour::Menu, file->palette()).rgb());
    // The icon takes the square before the text, whole.
    const QRect open = file->actionGeometry(action(1100));
    EXPECT_EQ(at(grab, open.left() + 2, open.top() + open.height() / 2), qRgb(255, 0, 0));
    EXPECT_EQ(at(grab, open.left() + open.height() - 3, open.top() + open.height() / 2), qRgb(255, 0, 0));
}

TEST_F(MenuTest, TheBarStaysPlainWhileItsPopupsAreDrawn) {
    menu.MakeOwnerDraw(CNoxMenu::kDefault | CNoxMenu::kKeepLevel | CNoxMenu::kCompact);
    QMenuBar bar;
    menu.FillMenuBar(&bar);
    ASSERT_EQ(bar.actions().size(), 2);
    EXPECT_EQ(bar.actions()[0]->text(), "&File");
    EXPECT_NE(bar.style(), NoxMenuStyle::instance());
    EXPECT_NE(menu.GetMenu()->style(), NoxMenuStyle::instance());
    QMenu* file = bar.actions()[0]->menu();
    EXPECT_EQ(file->style(), NoxMenuStyle::instance());
    // Popups lose the bar's flag but keep the others.
    EXPECT_EQ(menu.GetSubMenu(0)->Flags(), CNoxMenu::kDefault | CNoxMenu::kCompact);
    EXPECT_EQ(file->actions()[5]->menu()->style(), NoxMenuStyle::instance());
    EXPECT_FALSE(action(1100)->icon().isNull());
    EXPECT_TRUE(action(1101)->icon().isNull());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    orca::test::keepGrab(orca::test::grab(bar), "menu-bar");
}

TEST_F(MenuTest, NoIconsFlagLoadsNone) {
    menu.MakeOwnerDraw(CNoxMenu::kDefault | CNoxMenu::kNoIcons);
    EXPECT_TRUE(action(1100)->icon().isNull());
    EXPECT_FALSE(menu.GetSubMenu(0)->GetMenu()->property(NoxMenuStyle::kHasIconsProperty).toBool());
}

TEST_F(MenuTest, WrappersCommandsAndItemChanges) {
    EXPECT_EQ(menu.GetSubMenu(0), menu.GetSubMenu(0));
    EXPECT_EQ(menu.GetSubMenu(5), nullptr);
    EXPECT_TRUE(action(1103)->font().bold() || menu.GetSubMenu(0)->GetMenu()->defaultAction() == action(1103));
    EXPECT_TRUE(action(1101)->isChecked());
    EXPECT_FALSE(action(1102)->isEnabled());

    QSignalSpy commands(&menu, &CNoxMenu::Command);
    action(1104)->trigger();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0][0].toInt(), 1104);

    menu.MakeOwnerDraw(CNoxMenu::kDefault);
    EXPECT_TRUE(menu.ModifyItem(1105, 1106, "&Other"));
    EXPECT_EQ(action(1105), nullptr);
    EXPECT_EQ(action(1106)->text(), "&Other");
    EXPECT_TRUE(menu.DeleteItem(1106));
    EXPECT_EQ(action(1106), nullptr);
    EXPECT_FALSE(menu.DeleteItem(1106));

    CNoxMenu missing;
    EXPECT_FALSE(missing.LoadMenu(999));

    // Loading again replaces the popups instead of keeping the old ones beside them.
    ASSERT_TRUE(menu.LoadMenu(128));
    EXPECT_EQ(menu.GetMenu()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 2);
}

QIcon iconOf(const QImage& image) { return QIcon(QPixmap::fromImage(image, Qt::NoOpaqueDetection)); }

QRgb firstPixel(const CIconHandle& h) {
    return h.GetHandle().pixmap(h.GetSize()).toImage().convertToFormat(QImage::Format_ARGB32).pixel(0, 0);
}

struct GreyCase {
    const char* name;
    QRgb source;
    bool alpha;
    int fade;
    bool grey;
    QRgb expected;
};

void PrintTo(const GreyCase& c, std::ostream* os) { *os << c.name; }

class GreyIconTest : public testing::TestWithParam<GreyCase> {};

TEST_P(GreyIconTest, PixelsTakeIntegerGreyWeightsAndTheFade) {
    const GreyCase& c = GetParam();
    QImage image(16, 16, c.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(QColor::fromRgba(c.source));
    CIconHandle h;
    ASSERT_TRUE(c.grey ? h.CreateGrayscale(iconOf(image), c.fade) : h.CreateFaded(iconOf(image), c.fade));
    EXPECT_EQ(h.GetSize(), QSize(16, 16));
    const QRgb got = firstPixel(h);
    EXPECT_EQ(qAlpha(got), qAlpha(c.expected));
    // A pixmap keeps its colours premultiplied: a faded pixel reads back within one.
    const int slack = qAlpha(c.expected) == 255 ? 0 : 1;
    EXPECT_NEAR(qRed(got), qRed(c.expected), slack);
    EXPECT_NEAR(qGreen(got), qGreen(c.expected), slack);
    EXPECT_NEAR(qBlue(got), qBlue(c.expected), slack);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, GreyIconTest,
    testing::Values(GreyCase{"Red", qRgba(255, 0, 0, 255), true, 0, true, qRgba(76, 76, 76, 255)},
                    GreyCase{"Blue", qRgba(0, 0, 255, 255), true, 0, true, qRgba(29, 29, 29, 255)},
                    GreyCase{"Grey128Stays", qRgba(128, 128, 128, 255), true, 0, true,
                             qRgba(128, 128, 128, 255)},
                    GreyCase{"FadeHalvesAlpha", qRgba(0, 255, 0, 255), true, 50, true,
                             qRgba(149, 149, 149, 127)},
                    GreyCase{"NoAlphaIsGreyUnfaded", qRgb(255, 0, 0), false, 50, true, qRgb(76, 76, 76)},
                    GreyCase{"FadedKeepsColour", qRgba(200, 100, 50, 255), true, 50, false,
                             qRgba(200, 100, 50, 127)},
                    GreyCase{"FadedWithoutAlphaIsACopy", qRgb(200, 100, 50), false, 50, false,
                             qRgb(200, 100, 50)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IconHandle, NoSourceNoIcon) {
    CIconHandle h;
    EXPECT_FALSE(h.CreateGrayscale(QIcon(), 0));
    EXPECT_TRUE(h.IsNull());
    EXPECT_FALSE(h.Load(16, 16, 424242));
}

struct AlignCase {
    int alignment;
    QPoint expected;
};

void PrintTo(const AlignCase& c, std::ostream* os) { *os << "alignment " << c.alignment; }

class AlignedIconTest : public testing::TestWithParam<AlignCase> {};

// A 16 x 16 icon in the rectangle (10, 20) 41 x 31.
TEST_P(AlignedIconTest, EachBitPlacesTheIcon) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    CIconHandle h;
    h.Attach(iconOf(image), {16, 16});
    const QRect rect(10, 20, 41, 31);
    EXPECT_EQ(h.AlignedPosition(rect, GetParam().alignment), GetParam().expected);
    QImage canvas(80, 80, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        h.DrawAligned(p, rect, GetParam().alignment);
    }
    EXPECT_EQ(canvas.pixelColor(GetParam().expected), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(GetParam().expected + QPoint(15, 15)), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(GetParam().expected + QPoint(16, 16)), QColor(Qt::white));
}

INSTANTIATE_TEST_SUITE_P(
    Bits, AlignedIconTest,
    testing::Values(AlignCase{0, {10, 20}}, AlignCase{CIconHandle::kCenter, {10 + 20 - 8, 20}},
                    AlignCase{CIconHandle::kRight, {51 - 16, 20}},
                    AlignCase{CIconHandle::kVCenter, {10, 20 + 15 - 8}},
                    AlignCase{CIconHandle::kBottom, {10, 51 - 16}},
                    AlignCase{CIconHandle::kRight | CIconHandle::kBottom, {35, 35}},
                    AlignCase{CIconHandle::kCenter | CIconHandle::kVCenter, {22, 27}}));

}  // namespace
