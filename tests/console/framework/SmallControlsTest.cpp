/*
 * Drives the small controls of the console with simulated keys, mouse moves and clicks: an edit
 * that reports commits and cancels, a button glued to the side of another widget, a folder picker
 * and a link label. The tests use real windows and wait until these are active or exposed, because
 * focus, key handling and painting depend on it. Results are read from signal spies, widget
 * geometry and the pixels of grabbed images.
 */
#include "BrowseFolder.h"
#include "BuddyButton.h"
#include "ControlId.h"
#include "NoxEdit.h"
#include "NoxWebLink.h"

#include "ConsoleTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Committed carries this id as its first argument, which is how a receiver can tell edits apart.
constexpr int kEditId = 1003;

// A window with the edit under test and a second field to take the focus.
class EditTest : public testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        edit = new CNoxEdit(kEditId);
        other = new QLineEdit;
        layout->addWidget(edit);
        layout->addWidget(other);
        // The text is set before the focus arrives, so "old" is what Esc goes back to.
        edit->setText("old");
        window.show();
        window.activateWindow();
        // A widget in a window that is not active does not get the keyboard focus, so the tests
        // cannot go on without this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // This focus reason leaves the cursor at the end with nothing selected, so a typed X gives
        // "oldX". With a Tab reason QLineEdit would select the text and the X would replace it.
        edit->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(edit->hasFocus());
    }

    QWidget window;
    CNoxEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

// A sequence of operator actions with the number of signals it must raise and the text it must
// leave behind.
struct EditCase {
    const char* name;
    std::function<void(CNoxEdit*, QLineEdit*)> act;
    int commits;
    int cancels;
    const char* text;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditSequenceTest : public EditTest, public testing::WithParamInterface<EditCase> {};

TEST_P(EditSequenceTest, SignalsFollowWhatTheOperatorDid) {
    // The spies are connected after SetUp, so they count just what the sequence itself causes.
    QSignalSpy commits(edit, &CNoxEdit::Committed);
    QSignalSpy cancels(edit, &CNoxEdit::Cancelled);
    GetParam().act(edit, other);
    EXPECT_EQ(commits.size(), GetParam().commits);
    EXPECT_EQ(cancels.size(), GetParam().cancels);
    for (const auto& call : commits) EXPECT_EQ(call[0].toInt(), kEditId);
    EXPECT_EQ(edit->text(), GetParam().text);
}

void type(QWidget* w) { QTest::keyClicks(w, "X"); }
void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(w, k, m); }

// A commit needs a change made by the operator since the last commit or cancel; Enter, Tab or
// moving the focus away then reports it once. Esc takes the change back and reports a cancel
// instead.
INSTANTIATE_TEST_SUITE_P(
    Sequences, EditSequenceTest,
    testing::Values(
        EditCase{"UntouchedEnter", [](CNoxEdit* e, QLineEdit*) { key(e, Qt::Key_Return); }, 0, 0, "old"},
        EditCase{"TypeEnter",
                 [](CNoxEdit* e, QLineEdit*) {
                     type(e);
                     key(e, Qt::Key_Return);
                     key(e, Qt::Key_Enter);  // nothing left to commit
                 },
                 1, 0, "oldX"},
        EditCase{"TypeEscTwice",
                 [](CNoxEdit* e, QLineEdit*) {
                     type(e);
                     key(e, Qt::Key_Escape);
                     // The first Esc has already put back "old", so this one has nothing to cancel
                     // and the count stays at 1.
                     key(e, Qt::Key_Escape);
                 },
                 0, 1, "old"},
        EditCase{"TypeTab",
                 [](CNoxEdit* e, QLineEdit* o) {
                     type(e);
                     key(e, Qt::Key_Tab);
                     EXPECT_TRUE(o->hasFocus());
                 },
                 1, 0, "oldX"},
        EditCase{"TypeFocusOut",
                 [](CNoxEdit* e, QLineEdit* o) {
                     type(e);
                     o->setFocus(Qt::MouseFocusReason);
                     // Goes back in and out again without typing: the first leaving commits, the
                     // second finds no new change.
                     e->setFocus(Qt::MouseFocusReason);
                     o->setFocus(Qt::MouseFocusReason);
                 },
                 1, 0, "oldX"},
        EditCase{"ArrowsAndShiftOnly",
                 [](CNoxEdit* e, QLineEdit* o) {
                     // These keys move the cursor or select but leave the text alone, so neither
                     // Enter nor leaving the field counts as a commit.
                     key(e, Qt::Key_Left);
                     key(e, Qt::Key_Home, Qt::ShiftModifier);
                     key(e, Qt::Key_Shift);
                     key(e, Qt::Key_Return);
                     o->setFocus(Qt::MouseFocusReason);
                 },
                 0, 0, "old"},
        EditCase{"PasteFocusOut",
                 [](CNoxEdit* e, QLineEdit* o) {
                     QApplication::clipboard()->setText("new");
                     // Selects "old" so that the paste replaces it. The change comes from the
                     // clipboard and not from a typed character, yet it must still be committed on
                     // leaving.
                     key(e, Qt::Key_A, Qt::ControlModifier);
                     key(e, Qt::Key_V, Qt::ControlModifier);
                     o->setFocus(Qt::MouseFocusReason);
                 },
                 1, 0, "new"},
        EditCase{"ContextMenuIsNoLeaving",
                 [](CNoxEdit* e, QLineEdit*) {
                     type(e);
                     // Imitates the event Qt sends when a popup menu takes the focus. The operator
                     // is still editing, so the typed X stays in the field without being reported.
                     QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
                     QApplication::sendEvent(e, &out);
                 },
                 0, 0, "oldX"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditTest, EscPutsBackTheTextOfWhenTheFocusCame) {
    // The field was first focused with "old" and gets the focus again with "second". After typing,
    // "secondX" must return to "second", which shows that the text to restore is taken anew when
    // the focus comes.
    other->setFocus(Qt::MouseFocusReason);
    edit->setText("second");  // set while the field had no focus
    edit->setFocus(Qt::MouseFocusReason);
    type(edit);
    key(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), "second");
}

// In a dialog, the Enter that commits and the Esc that cancels stay with the edit; an
// untouched Enter still presses the default button.
TEST(NoxEditInDialog, CommittingEnterAndCancellingEscDoNotEndTheDialog) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new CNoxEdit(kEditId);
    auto* ok = new QPushButton("OK");
    ok->setDefault(true);
    // Makes the default button close the dialog, so an Enter that slips through the edit shows up
    // as an accept.
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(edit);
    layout->addWidget(ok);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QSignalSpy commits(edit, &CNoxEdit::Committed);
    QSignalSpy cancels(edit, &CNoxEdit::Cancelled);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();

    // Here Enter and Esc have a pending change to deal with, so the edit uses them up and the
    // dialog stays open.
    type(edit);
    key(edit, Qt::Key_Return);
    EXPECT_EQ(commits.size(), 1);
    type(edit);
    key(edit, Qt::Key_Escape);
    EXPECT_EQ(cancels.size(), 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(accepted.size(), 0);
    EXPECT_EQ(rejected.size(), 0);

    // Nothing is pending after the Esc, so this Enter passes on to the dialog and presses OK.
    key(edit, Qt::Key_Return);
    EXPECT_EQ(accepted.size(), 1);
}

// A framed label 200 x 24 with a 20-pixel "..." button glued to its right edge.
class BuddyTest : public testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 100);
        host = new QLabel("C:/recordings", &window);
        // The one-pixel frame makes the contents smaller than the widget, 198 x 22 instead of 200
        // x 24, so the tests can tell whether the button stays inside the frame.
        host->setFrameStyle(QFrame::Box | QFrame::Plain);
        host->setLineWidth(1);
        host->setGeometry(10, 10, 200, 24);
        button = new QPushButton("...", &window);
        button->resize(20, 24);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    QLabel* host = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(BuddyTest, TheButtonTakesAStripOfTheHostAndFollowsItsResizes) {
    const QRect before = host->contentsRect();
    ASSERT_EQ(AttachBuddyButton(host, button, kBuddyRight), BuddyError::None);
    // The contents shrink from 198 to 178 pixels and end at x = 178, as QRect::right is the last
    // column inside. The button therefore starts at 179 and fills the 20 columns up to the frame.
    const QRect after = host->contentsRect();
    EXPECT_EQ(after.width(), before.width() - 20);
    EXPECT_EQ(after.left(), before.left());
    // The button becomes a child of the host, so its geometry below is in the host's coordinates.
    EXPECT_EQ(button->parentWidget(), host);
    EXPECT_EQ(button->geometry(), QRect(after.right() + 1, after.top(), 20, after.height()));

    // At 300 x 30 the contents are 278 wide and 28 high; the button moves to x = 279 and grows to
    // the new height.
    host->resize(300, 30);
    QCoreApplication::processEvents();
    const QRect grown = host->contentsRect();
    EXPECT_EQ(button->geometry(), QRect(grown.right() + 1, grown.top(), 20, grown.height()));
    orca::test::keepGrab(orca::test::grab(window), "buddy");

    // The click lands at right + 10, in the middle of the strip that runs from right + 1 to right
    // + 20.
    QSignalSpy clicked(button, &QPushButton::clicked);
    // Through the window, as a click of the operator's: the strip's pixel finds the button.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      host->mapTo(&window, QPoint(grown.right() + 10, host->height() / 2)));
    EXPECT_EQ(clicked.size(), 1);

    auto* second = new QPushButton("x", &window);
    // A host takes one button. The free left side makes no difference, and the refused call must
    // not shrink the contents again.
    EXPECT_EQ(AttachBuddyButton(host, second, kBuddyLeft), BuddyError::AlreadyAttached);
    EXPECT_EQ(host->contentsRect(), grown);
}

TEST_F(BuddyTest, LeftSide) {
    const QRect before = host->contentsRect();
    ASSERT_EQ(AttachBuddyButton(host, button, kBuddyLeft), BuddyError::None);
    // On this side the contents start 20 pixels later and the button takes the place where they
    // began.
    EXPECT_EQ(host->contentsRect().left(), before.left() + 20);
    EXPECT_EQ(button->geometry().left(), before.left());
}

TEST_F(BuddyTest, FailuresLeaveTheHostAsItWas) {
    // Taken before the failing calls and compared after them: arguments must be checked before the
    // margins or the button's parent are touched.
    const QMargins margins = host->contentsMargins();
    EXPECT_EQ(AttachBuddyButton(host, button, 3), BuddyError::InvalidData);
    // The results are compared as plain numbers here, which fixes the values 13 and 1400 for
    // callers that use them as such.
    EXPECT_EQ(static_cast<int>(AttachBuddyButton(host, button, 0)), 13);
    EXPECT_EQ(static_cast<int>(AttachBuddyButton(nullptr, button, kBuddyRight)), 1400);
    EXPECT_EQ(AttachBuddyButton(host, nullptr, kBuddyRight), BuddyError::InvalidWindow);
    EXPECT_EQ(host->contentsMargins(), margins);
    EXPECT_EQ(button->parentWidget(), &window);
}

TEST_F(BuddyTest, ByControlIdsOfTheWindow) {
    SetControlId(host, 1166);
    SetControlId(button, 1012);
    // Both ids are valid here, so the error can come only from the side. The next two calls have a
    // good side and fail on the button's id.
    EXPECT_EQ(AttachBuddyButtonById(&window, 1166, 1012, 3), BuddyError::InvalidData);
    EXPECT_EQ(AttachBuddyButtonById(&window, 1166, 1013, kBuddyRight), BuddyError::InvalidWindow);
    EXPECT_EQ(AttachBuddyButtonById(&window, 1166, 1166, kBuddyRight), BuddyError::InvalidWindow);  // no button
    EXPECT_EQ(button->parentWidget(), &window);
    ASSERT_EQ(AttachBuddyButtonById(&window, 1166, 1012, kBuddyRight), BuddyError::None);
    EXPECT_EQ(button->parentWidget(), host);
}

TEST(BuddyOnEdit, AnEditGivesUpTheStripToo) {
    QLineEdit edit;
    edit.resize(150, 22);
    QPushButton button("...");
    button.resize(20, 22);
    // Measured before attaching, because the edit's own margins depend on the style; only the loss
    // of 20 pixels is fixed.
    const int width = edit.contentsRect().width();
    ASSERT_EQ(AttachBuddyButton(&edit, &button, kBuddyRight), BuddyError::None);
    EXPECT_EQ(edit.contentsRect().width(), width - 20);
    button.setParent(nullptr);  // the stack object must not be deleted by the edit
}

// Runs `drive` on the picker's dialog once it is up.
void whenPickerUp(std::function<void(QFileDialog*)> drive) {
    // The callable is moved into the closure because it runs later, inside DoModal, when this
    // function has already returned.
    orca::test::whenModal([drive = std::move(drive)](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        drive(dialog);
    });
}

TEST(BrowseFolder, AFolderChosenInTheDialogIsReturned) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("recordings"));
    CBrowseFolder picker(nullptr, "Recordings folder", CBrowseFolder::kNoNewFolder);
    EXPECT_EQ(picker.Dialog().fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(picker.Dialog().testOption(QFileDialog::ShowDirsOnly));
    // The kNoNewFolder flag becomes Qt's ReadOnly option, which takes away the means to create a
    // folder in the dialog.
    EXPECT_TRUE(picker.Dialog().testOption(QFileDialog::ReadOnly));
    // The test looks for a child widget by name, and such children exist only in Qt's own dialog,
    // not in the platform's.
    EXPECT_TRUE(picker.Dialog().testOption(QFileDialog::DontUseNativeDialog));
    // The name typed below is relative, so the picker has to stand in the folder that holds it.
    picker.Dialog().setDirectory(dir.path());
    whenPickerUp([](QFileDialog* d) {
        orca::test::keepGrab(orca::test::grab(*d), "folder-picker");
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, "recordings");
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(picker.DoModal(), CBrowseFolder::kOk);
    EXPECT_EQ(picker.GetFolderPath(), dir.filePath("recordings"));
}

TEST(BrowseFolder, CancelGivesTwo) {
    CBrowseFolder picker(nullptr, "Recordings folder");
    // Without the flag, creating folders stays allowed.
    EXPECT_FALSE(picker.Dialog().testOption(QFileDialog::ReadOnly));
    whenPickerUp([](QFileDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(picker.DoModal(), CBrowseFolder::kCancel);
    // A cancelled picker leaves the path empty, so callers can see that nothing was chosen.
    EXPECT_EQ(picker.GetFolderPath(), "");
}

// The leftmost column of the grab that holds a pixel `matches` takes, or -1.
int firstColumn(const QImage& image, const std::function<bool(QColor)>& matches) {
    // Columns form the outer loop, so the first match is the leftmost one whatever its row.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (matches(image.pixelColor(x, y))) return x;
    return -1;
}

int firstColumnOf(const QImage& image, QColor colour) {
    // Needs the exact colour: the blended pixels at the edge of smoothed glyphs do not count, just
    // those the text covers fully.
    return firstColumn(image, [&](QColor c) { return c == colour; });
}

TEST(NoxWebLink, TextAfterTheIconInTheHoverColourWhileHovered) {
    QWidget window;
    window.resize(200, 60);
    auto* link = new CNoxWebLink("Link", &window);
    link->setGeometry(10, 10, 120, 24);
    // With -1 as the vertical part the alignment still reads as vertically centred.
    link->SetAlignment(Qt::AlignLeft, -1);
    EXPECT_EQ(link->Alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    link->SetTextColor(QColor(0, 0, 255));
    link->SetHoverColor(QColor(255, 0, 0));
    // An opaque white ground and a plain green icon leave the text as the remaining colour, so its
    // first column can be found by exclusion.
    link->SetTransparent(false);
    link->SetBackgroundColor(Qt::white);
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::green);
    link->SetIcons(QIcon(QPixmap::fromImage(icon)), QIcon(), {16, 16});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    QImage grab = orca::test::grab(*link);
    orca::test::keepGrab(grab, "weblink");
    // The icon starts in the very corner; centred in the 24-pixel height, its 16 rows would begin
    // at row 4.
    EXPECT_EQ(grab.pixelColor(0, 0), QColor(Qt::green));
    // Ink of the text: anything but the background and the icon.
    const int text = firstColumn(grab, [](QColor c) { return c != QColor(Qt::white) && c != QColor(Qt::green); });
    // The text must start after the icon's 16 columns and the gap.
    EXPECT_GE(text, 16 + CNoxWebLink::kIconGap);
    EXPECT_LE(text, 16 + CNoxWebLink::kIconGap + 2);  // the glyph's own side bearing
    // Not hovered yet, so the text colour is present and the hover colour is absent; the second
    // grab expects the reverse.
    EXPECT_NE(firstColumnOf(grab, QColor(0, 0, 255)), -1);
    EXPECT_EQ(firstColumnOf(grab, QColor(255, 0, 0)), -1);

    // The point lies inside the 120 x 24 link, and the events must run before the hover state and
    // the new colour can be seen.
    QTest::mouseMove(link, QPoint(60, 12));
    QCoreApplication::processEvents();
    ASSERT_TRUE(link->IsHovering());
    grab = orca::test::grab(*link);
    orca::test::keepGrab(grab, "weblink-hover");
    EXPECT_EQ(firstColumnOf(grab, QColor(0, 0, 255)), -1);
    EXPECT_NE(firstColumnOf(grab, QColor(255, 0, 0)), -1);

    // Still inside the window but outside the link, which ends at x = 129 and y = 33, so leaving
    // the link alone must end the hover.
    QTest::mouseMove(&window, QPoint(190, 55));
    QCoreApplication::processEvents();
    EXPECT_FALSE(link->IsHovering());
}

}  // namespace
