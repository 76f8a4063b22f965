// Frames, MDI windows, dialog bars, document templates, property sheets and
// form views loaded from one resource ID or template in the UI language.
#include "ControlId.h"
#include "NoxModuleDialogBar.h"
#include "NoxModuleFormView.h"
#include "NoxModuleFrameWnd.h"
#include "NoxModuleMultiDocTemplate.h"
#include "NoxModulePropertySheet.h"
#include "WindowFixtures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

using namespace orca::test;

// WindowResources is a member, so it is built anew before each test body and outlives the windows
// that the body keeps as locals.
class FrameTest : public testing::Test {
protected:
    WindowResources resources;
};

TEST_F(FrameTest, LoadFrameGivesTitleMenuAndCommandTips) {
    CNoxModuleFrameWnd frame;
    int created = 0;
    frame.OnCommand(57600, [&] { ++created; });
    ASSERT_TRUE(frame.LoadFrame(kFrame));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orca frame"));
    const QList<QAction*> top = frame.menuBar()->actions();
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0]->text(), QStringLiteral("&File"));
    QMenu* file = top[0]->menu();
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&New\tCtrl+N"));
    // Both tips come from the command's one string: the part before the newline becomes the status
    // bar prompt, the part after it the tool tip.
    EXPECT_EQ(items[0]->statusTip(), QStringLiteral("Create a new document"));
    EXPECT_EQ(items[0]->toolTip(), QStringLiteral("New"));
    EXPECT_EQ(items[1]->statusTip(), QString());  // a string without a newline: no prompt
    EXPECT_EQ(frame.GetMessageString(57601), QString());
    EXPECT_EQ(frame.GetMessageString(57600), QStringLiteral("Create a new document"));

    // Emitting the signal by hand stands for opening the menu, which is when items are enabled or
    // greyed. The first item's command has a handler; the test registered none for the second.
    emit file->aboutToShow();
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    items[0]->trigger();
    EXPECT_EQ(created, 1);
}

TEST_F(FrameTest, AcceleratorsRunTheirCommands) {
    CNoxModuleFrameWnd frame;
    int created = 0;
    frame.OnCommand(57600, [&] { ++created; });
    ASSERT_TRUE(frame.LoadFrame(kFrame));
    QAction* accelerator = nullptr;
    // Accelerators are actions on the frame itself, apart from the menu items, whose texts carry
    // the keys only after a tab. Hence the search by shortcut.
    for (QAction* a : frame.actions())
        if (a->shortcut() == QKeySequence(QStringLiteral("Ctrl+N")))
            accelerator = a;
    ASSERT_NE(accelerator, nullptr);
    EXPECT_EQ(CCommandTarget::CommandId(accelerator), 57600);
    accelerator->trigger();
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(frame.LoadAccelTable(9999));
}

TEST_F(FrameTest, UnknownResourceLoadsNothing) {
    CNoxModuleFrameWnd frame;
    EXPECT_FALSE(frame.LoadFrame(9999));
    // A failed load must leave no half-built menu behind.
    EXPECT_TRUE(frame.menuBar()->actions().isEmpty());
}

TEST_F(FrameTest, MdiChildTakesItsTitleInTheFramesArea) {
    CNoxModuleMDIFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(kFrame));
    auto* child = new CNoxModuleMDIChildWnd;
    ASSERT_TRUE(child->LoadFrame(kFrame));
    // The area takes over the child created with new, so the test never deletes it.
    frame.MdiArea()->addSubWindow(child);
    EXPECT_EQ(child->windowTitle(), QStringLiteral("Orca frame"));
    EXPECT_EQ(frame.MdiArea()->subWindowList().size(), 1);
}

TEST_F(FrameTest, DialogBarHoldsItsTemplate) {
    CNoxModuleFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(kFrame));
    auto* bar = new CNoxModuleDialogBar;
    // Create docks the bar in the given area and stores the last argument as its control ID, which
    // GetControlId reads back below.
    ASSERT_TRUE(bar->Create(&frame, kBar, Qt::TopToolBarArea, 59393));
    EXPECT_EQ(frame.toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_EQ(bar->DefaultSize(), QSize(180, 33));
    EXPECT_EQ(qobject_cast<QLabel*>(bar->GetDlgItem(1301))->text(), QStringLiteral("Find:"));
    EXPECT_EQ(GetControlId(bar), 59393);
    frame.resize(320, 160);
    frame.show();
    // Lets the pending show and layout events run, so that the picture shows the finished frame.
    QApplication::processEvents();
    keepGrab(grab(frame), QStringLiteral("frame-with-dialog-bar"));
    // A local is enough here: declared after the frame, it is destroyed before it.
    CNoxModuleDialogBar missing;
    EXPECT_FALSE(missing.Create(&frame, kMissingDialog, Qt::TopToolBarArea, 1));
}

TEST_F(FrameTest, DocumentTemplateLoadsAndMakesDocumentFrameAndView) {
    // The three functions build the document, then a frame for it, then a view inside that frame.
    // The view must use the frame it is handed as parent, because the check below compares the
    // two.
    CNoxModuleMultiDocTemplate docs(
        kFrame, [] { return std::make_unique<QObject>(); },
        [](QObject&) { return new CNoxModuleMDIChildWnd; },
        [](QObject&, QWidget* frame) { return new QWidget(frame); });
    docs.LoadTemplate();
    // The frame's string splits into fields. The first is the same title that LoadFrame puts on a
    // window made from kFrame.
    EXPECT_EQ(docs.DocStrings(), (QStringList{"Orca frame", "Server", "Servers"}));
    ASSERT_TRUE(docs.Menu().has_value());
    EXPECT_EQ(docs.Accelerators().size(), 1u);
    CNoxModuleMultiDocTemplate::Opened opened = docs.OpenNewDocument();
    ASSERT_NE(opened.document, nullptr);
    ASSERT_NE(opened.frame, nullptr);
    EXPECT_EQ(opened.view->parentWidget(), opened.frame);
    // The view is a child of the frame and goes with it.
    delete opened.frame;
}

// Records how often the tab hook runs and how many tabs it sees. The count starts at -1, so a hook
// that never ran differs from one that ran on an empty control.
class SheetProbe : public CNoxModulePropertySheet {
public:
    SheetProbe() : CNoxModulePropertySheet(QStringLiteral("Sheet"), nullptr) {}
    int tabInits = 0;
    int tabsAtInit = -1;

protected:
    void OnInitTabControl(QTabWidget* tabs) override {
        ++tabInits;
        tabsAtInit = tabs->count();
    }
};

TEST_F(FrameTest, PropertySheetShowsTemplatePagesAsTabs) {
    SheetProbe sheet;
    ASSERT_TRUE(sheet.AddPage(new CNoxModulePropertyPage(kFirstPage)));
    // The three extra IDs supply the tab caption, header title and subtitle checked below. The
    // first page passes none and still gets a tab text.
    auto* second = new CNoxModulePropertyPage(kFirstPage + 1, 30100, 30101, 30102);
    ASSERT_TRUE(sheet.AddPage(second));
    EXPECT_EQ(second->HeaderTitle(), QStringLiteral("Header"));
    EXPECT_EQ(second->HeaderSubtitle(), QStringLiteral("Subheader"));
    // A page whose template cannot be found is refused and adds no tab, so the count below stays
    // at two.
    EXPECT_FALSE(sheet.AddPage(new CNoxModulePropertyPage(kMissingDialog)));
    QTabWidget* tabs = sheet.TabControl();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Second caption"));
    // DoModal blocks, so the key press has to be queued first; the zero timer fires once the modal
    // loop runs. Escape ends the sheet with 2, accept with 1.
    QTimer::singleShot(0, &sheet, [&] { QTest::keyClick(&sheet, Qt::Key_Escape); });
    EXPECT_EQ(sheet.DoModal(), 2);
    QTimer::singleShot(0, &sheet, [&] { sheet.accept(); });
    EXPECT_EQ(sheet.DoModal(), 1);
    // Two modal runs, one hook call: the tabs are set up once, with both pages already in.
    EXPECT_EQ(sheet.tabInits, 1);
    EXPECT_EQ(sheet.tabsAtInit, 2);
    keepGrab(grab(sheet), QStringLiteral("property-sheet"));
}

TEST_F(FrameTest, MissingPageTemplateEndsThePageWithMinusOne) {
    CNoxModulePropertyPage page(kMissingDialog);
    EXPECT_FALSE(page.Create(nullptr));
    EXPECT_EQ(page.EndCode(), -1);
}

TEST_F(FrameTest, ResizableFormViewFollowsItsAnchors) {
    QWidget host;
    host.resize(600, 400);
    auto* view = new CResizableFormView(kAnchoredView);
    ASSERT_TRUE(view->Create(&host, QRect(), 77));
    // An empty rectangle was passed to Create, so the view takes its size from the template.
    EXPECT_EQ(view->size(), QSize(300, 163));
    EXPECT_EQ(GetControlId(view), 77);
    // Two anchors tie the control's top left and bottom right corners separately, so it can grow.
    // Here both are at the top, so only the width follows the view.
    view->AddControl(1101, ANCHOR_TOP_LEFT, ANCHOR_TOP_RIGHT);
    view->AddControl(1102, ANCHOR_TOP_LEFT, ANCHOR_BOTTOM_RIGHT);
    // With a single anchor both corners move alike: the control shifts and keeps its size.
    view->AddControl(1103, ANCHOR_BOTTOM_RIGHT);
    view->AddControl(4242, ANCHOR_TOP_LEFT);  // no such control: ignored
    view->RegisterControls();
    EXPECT_EQ(view->Anchors().Items().size(), 3u);
    // The geometries are taken at 300 by 163. The later resize to 400 by 263 adds 100 each way,
    // which is where the offsets of 100 in the checks come from.
    const QRect edit = view->GetDlgItem(1101)->geometry();
    const QRect list = view->GetDlgItem(1102)->geometry();
    const QRect button = view->GetDlgItem(1103)->geometry();
    view->OnInitialUpdate();
    EXPECT_TRUE(view->IsViewInitialized());
    host.show();
    view->resize(400, 263);
    QApplication::processEvents();
    EXPECT_EQ(view->GetDlgItem(1101)->geometry(), edit.adjusted(0, 0, 100, 0));
    EXPECT_EQ(view->GetDlgItem(1102)->geometry(), list.adjusted(0, 0, 100, 100));
    EXPECT_EQ(view->GetDlgItem(1103)->geometry(), button.translated(100, 100));
    keepGrab(grab(*view), QStringLiteral("form-view-resized"));

    CResizableFormView missing(kMissingDialog);
    EXPECT_FALSE(missing.Create(&host, QRect(), 78));
}

}  // namespace
