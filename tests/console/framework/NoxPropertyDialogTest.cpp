// The property dialog with three fixture pages: which page shows, the order of
// activation, Apply following the pages' marks, OK and Cancel, resizing, and a
// page marked from a worker thread.
#include "ControlId.h"
#include "NoxPropertyDialog.h"
#include "PageCaptionDelegate.h"
#include "WindowFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace {

using namespace orca::test;

using Log = std::vector<std::string>;

// Writes each call it gets from the dialog into a log such as "activate 610", so tests can compare
// whole sequences. The log belongs to the test and is held by reference, so it must outlive the
// page.
class LoggingPage : public CNoxPropertyPage {
public:
    // With appliesCleanly false the page keeps its modified mark after Apply, as a page would
    // whose settings could not be applied.
    LoggingPage(int id, Log& log, bool appliesCleanly = true)
        : CNoxPropertyPage(id, icon(id), QStringLiteral("Page %1").arg(id)), m_log(log), m_clean(appliesCleanly) {}
    static QIcon icon(int id) {
        QPixmap pixmap(48, 48);
        // Neighbouring pages get different hues: 610 % 3 is 1 and gives 120, 611 gives 240 and 612
        // gives 0.
        pixmap.fill(QColor::fromHsv((id % 3) * 120, 200, 220));
        return QIcon(pixmap);
    }
    void OnInitialUpdate() override {
        // Each page's template has its own edit control: page 610 has 1201 and page 612 has 1203.
        // Anchored at the top left and top right, it widens with the page, which the resize test
        // relies on.
        AddControl(1200 + PageId() - kFirstPage + 1, ANCHOR_TOP_LEFT, ANCHOR_TOP_RIGHT);
        RegisterControls();
        CNoxPropertyPage::OnInitialUpdate();
    }
    void OnActivate() override { note("activate"); }
    void OnDeactivate() override { note("deactivate"); }
    void Apply() override {
        note("apply");
        // Clearing the mark is how a page reports success; the dialog goes by the mark when it
        // decides whether Apply stays enabled.
        if (m_clean)
            SetModified(false);
    }
    void Cancel() override { note("cancel"); }

private:
    void note(const char* what) { m_log.push_back(std::string(what) + " " + std::to_string(PageId())); }
    Log& m_log;
    bool m_clean;
};

class FixtureDialog : public CNoxPropertyDialog {
public:
    FixtureDialog(Log& log, bool secondFailsToApply = false)
        : CNoxPropertyDialog(kPropertyDialog), m_log(log), m_secondFails(secondFailsToApply) {}
    // The cast holds because OnInitDialog below adds nothing but LoggingPage objects.
    LoggingPage* page(int n) const { return static_cast<LoggingPage*>(Page(kFirstPage + n)); }

protected:
    bool OnInitDialog() override {
        const bool result = CNoxPropertyDialog::OnInitDialog();
        // On a resize the list keeps its width and grows in height, the frame takes up the rest in
        // both directions, and the buttons move along with the bottom right corner.
        ResizeTemplate().AddItem(kIdPageList, CResizeTemplate::Keep, CResizeTemplate::Stretch);
        ResizeTemplate().AddItem(kIdPageFrame, CResizeTemplate::Stretch, CResizeTemplate::Stretch);
        for (int button : {kIdOkButton, kIdCancelButton, kIdApplyButton})
            ResizeTemplate().AddItem(button, CResizeTemplate::Move, CResizeTemplate::Move);
        // Adds pages 610 to 612 in this order. Only the middle one, 611, can be told to stay
        // modified.
        for (int n = 0; n < 3; ++n)
            AddPage(new LoggingPage(kFirstPage + n, m_log, !(m_secondFails && n == 1)));
        return result;
    }

private:
    Log& m_log;
    bool m_secondFails;
};

class PropertyDialogTest : public testing::Test {
protected:
    void SetUp() override {
        // Create runs OnInitDialog, so the pages exist from here on. The log is cleared last, so
        // that tests see only the calls they cause themselves.
        ASSERT_TRUE(dialog.Create());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        log.clear();
    }
    bool applyEnabled() { return dialog.ApplyButton()->isEnabled(); }
    void click(int id) { qobject_cast<QPushButton*>(dialog.GetDlgItem(id))->click(); }

    // The order matters: members are built from top to bottom and destroyed in reverse, so the
    // resources and the log are there before the dialog and its pages and go after them.
    WindowResources resources;
    Log log;
    FixtureDialog dialog{log};
};

TEST_F(PropertyDialogTest, FirstPageIsShownInInsertionOrder) {
    ASSERT_EQ(dialog.Pages().size(), 3u);
    EXPECT_EQ(dialog.CurrentPageId(), kFirstPage);
    // isVisible is true only when the parents are shown too, so this check depends on SetUp having
    // shown the dialog.
    EXPECT_TRUE(dialog.page(0)->isVisible());
    EXPECT_FALSE(dialog.page(1)->isVisible());
    EXPECT_FALSE(dialog.page(2)->isVisible());
    EXPECT_TRUE(dialog.page(0)->IsInitialized());
    QListWidget* list = dialog.PageList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Page 612"));
    // Each list item carries its page's ID as user data, which ties a row to a page independently
    // of its position.
    EXPECT_EQ(list->item(2)->data(Qt::UserRole).toInt(), 612);
    EXPECT_EQ(list->iconSize(), QSize(48, 48));
    EXPECT_EQ(list->viewMode(), QListView::IconMode);
    EXPECT_FALSE(applyEnabled());
    dialog.SetCaption(QStringLiteral("Server"));
    // The title joins the caption that was set and the caption of the current page.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Server - Page 610"));
    keepGrab(grab(dialog), QStringLiteral("property-dialog"));
}

TEST_F(PropertyDialogTest, ClicksAndArrowsSwitchPagesDeactivatingFirst) {
    QListWidget* list = dialog.PageList();
    // Items are painted on the viewport and are not widgets, so the click goes to the viewport at
    // the centre of the item's rectangle.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(dialog.CurrentPageId(), 612);
    EXPECT_TRUE(dialog.page(2)->isVisible());
    EXPECT_FALSE(dialog.page(0)->isVisible());
    list->setFocus();
    // Up moves from row 2 to row 1, page 611, so the keyboard reaches the same switch as the
    // mouse.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(dialog.CurrentPageId(), 611);
    EXPECT_EQ(log, (Log{"deactivate 610", "activate 612", "deactivate 612", "activate 611"}));
    log.clear();
    // An unknown ID must leave the current page alone: not even a deactivate may be logged.
    dialog.ShowPage(999);
    EXPECT_TRUE(log.empty());
    dialog.ShowPage(611);  // the current one again
    // Showing the current page again is not skipped; it goes through the full deactivate and
    // activate pair.
    EXPECT_EQ(log, (Log{"deactivate 611", "activate 611"}));
}

TEST_F(PropertyDialogTest, ApplyFollowsThePagesMarks) {
    dialog.page(0)->SetModified(true);
    EXPECT_TRUE(applyEnabled());
    dialog.page(1)->SetModified(true);
    dialog.page(0)->SetModified(false);
    EXPECT_TRUE(applyEnabled());  // another page is still modified
    dialog.page(1)->SetModified(false);
    EXPECT_FALSE(applyEnabled());
    // The second argument keeps the page from notifying the dialog, so the button stays as it was
    // although the mark is set.
    dialog.page(2)->SetModified(true, false);  // marked without telling
    EXPECT_FALSE(applyEnabled());
}

TEST_F(PropertyDialogTest, ApplyStepAppliesModifiedPagesOnly) {
    dialog.page(2)->SetModified(true);
    // Goes through the button, which the mark has just enabled; clicking a disabled one would do
    // nothing.
    click(CNoxPropertyDialog::kIdApplyButton);
    EXPECT_EQ(log, (Log{"apply 612"}));
    EXPECT_FALSE(applyEnabled());
    EXPECT_FALSE(dialog.IsModified());
}

TEST(PropertyDialogApply, APageThatStaysModifiedKeepsApply) {
    WindowResources resources;
    Log log;
    // Builds its own dialog because the fixture's is made without the failing second page.
    FixtureDialog dialog(log, true);
    ASSERT_TRUE(dialog.Create());
    log.clear();
    dialog.page(0)->SetModified(true);
    dialog.page(1)->SetModified(true);
    dialog.ApplyChanges();
    // Page 612 was not marked and is left out. Page 610 then clears its mark and 611 does not,
    // which is enough to keep the button enabled.
    EXPECT_EQ(log, (Log{"apply 610", "apply 611"}));
    EXPECT_TRUE(dialog.ApplyButton()->isEnabled());
    EXPECT_TRUE(dialog.IsModified());
}

TEST(PropertyDialogEnd, OkAppliesModifiedPagesThenEndsWithOne) {
    WindowResources resources;
    Log log;
    FixtureDialog dialog(log);
    // Queued before DoModal, which blocks until the dialog ends. The body runs inside the modal
    // loop, when the pages already exist; reaching for page(1) before that would find none.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.page(1)->SetModified(true);
        // Drops the calls logged while the dialog opened, so only the effect of OK is left.
        log.clear();
        qobject_cast<QPushButton*>(dialog.GetDlgItem(CNoxPropertyDialog::kIdOkButton))->click();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(log, (Log{"apply 611"}));
}

TEST(PropertyDialogEnd, OkWithNothingModifiedAppliesNothing) {
    WindowResources resources;
    Log log;
    FixtureDialog dialog(log);
    QTimer::singleShot(0, &dialog, [&] {
        log.clear();
        qobject_cast<QPushButton*>(dialog.GetDlgItem(CNoxPropertyDialog::kIdOkButton))->click();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    // OK with no marks still ends with 1, but calls Apply on no page.
    EXPECT_TRUE(log.empty());
}

TEST(PropertyDialogEnd, CancelAndEscapeCancelEveryPage) {
    WindowResources resources;
    for (bool escape : {false, true}) {
        Log log;
        FixtureDialog dialog(log);
        QTimer::singleShot(0, &dialog, [&] {
            // Only one page is marked, yet the log below must show a cancel for all three: unlike
            // Apply, Cancel does not look at the marks.
            dialog.page(2)->SetModified(true);
            log.clear();
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                qobject_cast<QPushButton*>(dialog.GetDlgItem(CNoxPropertyDialog::kIdCancelButton))->click();
        });
        EXPECT_EQ(dialog.DoModal(), 2) << escape;
        EXPECT_EQ(log, (Log{"cancel 610", "cancel 611", "cancel 612"})) << escape;
    }
}

TEST_F(PropertyDialogTest, EveryPageLiesOnTheFrameAfterResizes) {
    QWidget* frame = dialog.GetDlgItem(CNoxPropertyDialog::kIdPageFrame);
    const QRect before = frame->geometry();
    // The frame starts at its template rectangle, converted from dialog units to pixels.
    EXPECT_EQ(before, orca::DluToPixels(QRect(70, 5, 225, 120)));
    for (QSize size : {QSize(700, 400), QSize(520, 300), QSize(900, 600)}) {
        dialog.resize(size);
        QApplication::processEvents();
        // The dialog starts at its minimum width, so whatever a size adds to that goes to the
        // frame: a dialog 100 pixels wider than the minimum has a frame 100 pixels wider than
        // before.
        EXPECT_EQ(frame->width(), before.width() + size.width() - dialog.minimumWidth());
        // Covers the two hidden pages as well, which must already have the new size when they are
        // shown. The trace adds the page's ID to a failure message.
        for (CNoxPropertyPage* page : dialog.Pages()) {
            SCOPED_TRACE(page->PageId());
            EXPECT_EQ(page->parentWidget(), frame);
            EXPECT_EQ(page->geometry(), frame->rect());
        }
    }
    // And the pages' own anchored controls follow: the edit stretches with the page,
    // a hidden page's as soon as it shows.
    const int rightGap = orca::DluToPixelsX(225) - orca::DluToPixelsX(157);
    // In the template the edit's right edge is at 157 units in a page 225 wide. The distance
    // between them, 68 units, is what the anchors must keep at any size. Each edge is converted on
    // its own, so rounding matches that of the controls.
    QWidget* edit = dialog.page(0)->GetDlgItem(1201);
    EXPECT_EQ(edit->x() + edit->width(), frame->width() - rightGap);
    // Page 612 was hidden during the resizes, so its controls are measured only after it has been
    // shown and the pending events have run.
    dialog.ShowPage(612);
    QApplication::processEvents();
    edit = dialog.page(2)->GetDlgItem(1203);
    EXPECT_EQ(edit->x() + edit->width(), frame->width() - rightGap);
    keepGrab(grab(dialog), QStringLiteral("property-dialog-resized"));
}

TEST_F(PropertyDialogTest, RemovingTheShownPageShowsTheFirstRemaining) {
    dialog.ShowPage(611);
    log.clear();
    EXPECT_TRUE(dialog.RemovePage(610));  // not shown: just goes
    EXPECT_EQ(dialog.PageList()->count(), 2);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(dialog.RemovePage(611));
    // The page being removed is still told to deactivate before the next one is activated. With
    // 610 already gone, the first remaining page is 612.
    EXPECT_EQ(log, (Log{"deactivate 611", "activate 612"}));
    EXPECT_EQ(dialog.CurrentPageId(), 612);
    ASSERT_EQ(dialog.PageList()->count(), 1);
    EXPECT_EQ(dialog.PageList()->item(0)->data(Qt::UserRole).toInt(), 612);
    EXPECT_FALSE(dialog.RemovePage(611));
}

// The mark leaves together with its page: the dialog has to look at the marks again on removal, or
// Apply would stay enabled with nothing to apply.
TEST_F(PropertyDialogTest, RemovingAModifiedPageLetsApplyGo) {
    dialog.page(1)->SetModified(true);
    EXPECT_TRUE(applyEnabled());
    dialog.RemovePage(611);
    EXPECT_FALSE(applyEnabled());
}

TEST(PropertyDialogFrame, WithoutTheFrameNoPageIsAdded) {
    WindowResources resources;
    // This template has no page frame control for pages to lie on, so AddPage must refuse and keep
    // no entry.
    CNoxPropertyDialog dialog(kSettingsDialog);
    ASSERT_TRUE(dialog.Create());
    Log log;
    EXPECT_FALSE(dialog.AddPage(new LoggingPage(kFirstPage, log)));
    EXPECT_TRUE(dialog.Pages().empty());
}

}  // namespace

namespace {

using namespace orca::test;

// A page with a chosen caption and no logging; it borrows the coloured icon from LoggingPage.
class CaptionPage : public CNoxPropertyPage {
public:
    CaptionPage(int id, const QString& caption) : CNoxPropertyPage(id, LoggingPage::icon(id), caption) {}
};

// Takes its captions as arguments, so the same dialog can be checked in several languages. They
// are stored first because the pages are only built later, in OnInitDialog.
class TwoPageDialog : public CNoxPropertyDialog {
public:
    TwoPageDialog(QString first, QString second)
        : CNoxPropertyDialog(kPropertyDialog), m_first(std::move(first)), m_second(std::move(second)) {}

protected:
    bool OnInitDialog() override {
        const bool result = CNoxPropertyDialog::OnInitDialog();
        AddPage(new CaptionPage(kFirstPage, m_first));
        AddPage(new CaptionPage(kFirstPage + 1, m_second));
        return result;
    }

private:
    QString m_first, m_second;
};

// The captions are UTF-8 bytes and are converted with fromUtf8 where they are used.
struct CaptionCase {
    const char* name;
    int language;
    const char* captions[2];
    int lines[2];  ///< each caption's lines in the list
};
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class PageCaptions : public testing::TestWithParam<CaptionCase> {
protected:
    WindowResources resources;
};

// Whether `band` of `image` holds text ink: dark pixels, or light ones on a selection.
bool hasInk(const QImage& image, const QRect& band, bool light) {
    // QRect's bottom and right still belong to the rectangle, hence <= in both loops. Lightness
    // runs from 0 to 255; the values from 100 to 200 count as neither kind of ink, which leaves
    // out half-tones at letter edges. The band must lie inside the image.
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (light ? image.pixelColor(x, y).lightness() > 200 : image.pixelColor(x, y).lightness() < 100)
                return true;
    return false;
}

TEST_P(PageCaptions, CaptionsWrapOntoTwoLinesBeforeTheyAreCut) {
    const CaptionCase& c = GetParam();
    // Set before Create, so that the dialog loads its texts in the case's language.
    CNoxModule::SetUiLanguage(c.language);
    TwoPageDialog dialog(QString::fromUtf8(c.captions[0]), QString::fromUtf8(c.captions[1]));
    ASSERT_TRUE(dialog.Create());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    keepGrab(grab(dialog), QStringLiteral("property-dialog-two-pages-") + QString::fromLatin1(c.name));
    QListWidget* list = dialog.PageList();
    // The grab and visualRect both use viewport coordinates, so a cell's rectangle can be looked
    // up in the image directly.
    const QImage image = list->viewport()->grab().toImage();
    const int lineHeight = list->fontMetrics().lineSpacing();
    // The caption starts below the icon, with one gap above the icon and one under it.
    const int captionTop = CNoxPropertyDialog::kIconSize + 2 * orca::PageCaptionDelegate::kIconGap;
    for (int row = 0; row < 2; ++row) {
        const QString caption = QString::fromUtf8(c.captions[row]);
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        const QRect firstLine(cell.left(), cell.top() + captionTop, cell.width(), lineHeight);
        // The first page is selected: its caption is light on the selection.
        const bool light = row == 0;
        EXPECT_TRUE(hasInk(image, firstLine, light)) << row;
        // Works both ways: a caption of two lines must leave ink in the second band, and one of a
        // single line, such as Users, must leave that band empty.
        EXPECT_EQ(hasInk(image, firstLine.translated(0, lineHeight), light), c.lines[row] == 2) << row;
        // What the cell shows is the whole caption.
        const QStringList lines = orca::WrapCaption(caption, list->font(), cell.width() - 2, 2);
        EXPECT_EQ(lines.size(), c.lines[row]) << row;
        // Joining with spaces gives back the caption only if the breaks fell between words and
        // nothing was cut.
        EXPECT_EQ(lines.join(u' '), caption) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PageCaptions,
                         testing::Values(CaptionCase{"en", orca::kLangEnglish, {"Users", "Radio channels"}, {1, 2}},
                                         CaptionCase{"pl", orca::kLangPolish, {"Użytkownicy", "Grupy rozmówców"},
                                                     {1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WrapCaption, WordsThenLettersAndOnlyTheLastLineIsElided) {
    QFont font(QApplication::font());
    // The width is measured in the font in use, so the test does not depend on which font is
    // installed: Serwery fits with 2 pixels to spare, and two words never fit on one line.
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("Serwery")) + 2;
    EXPECT_EQ(orca::WrapCaption(QStringLiteral("Serwery"), font, width, 2), QStringList{"Serwery"});
    EXPECT_EQ(orca::WrapCaption(QStringLiteral("Lista serwery"), font, width, 2),
              (QStringList{"Lista", "serwery"}));
    const QStringList three = orca::WrapCaption(QStringLiteral("Serwery serwery serwery"), font, width, 2);
    ASSERT_EQ(three.size(), 2);
    EXPECT_EQ(three[0], QStringLiteral("Serwery"));
    // Three words on two lines: the first line stays whole, and the second ends in an ellipsis,
    // U+2026, because the rest has no line to go to.
    EXPECT_TRUE(three[1].endsWith(QChar(0x2026))) << three[1].toStdString();
    EXPECT_TRUE(orca::WrapCaption(QString(), font, width, 2).isEmpty());
    // A word wider than the line is broken inside, not cut.
    const int wordWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("Użytkownicy"));
    // Two thirds of the word's width is too little for one line but enough for two: a word of 90
    // pixels on lines of 60 leaves about 30 for the second.
    const QStringList broken = orca::WrapCaption(QStringLiteral("Użytkownicy"), font, wordWidth * 2 / 3, 2);
    ASSERT_EQ(broken.size(), 2);
    // Joined without a space this time, because the break lies inside the word; equality shows
    // that no letter was lost and no hyphen or ellipsis added.
    EXPECT_EQ(broken.join(QString()), QStringLiteral("Użytkownicy"));
}

}  // namespace
