// Dialogs built from templates: languages, geometry in dialog units, tab order,
// radio groups, end codes and sizing, and the popup command state.
#include "AddressValidator.h"
#include "ControlId.h"
#include "NoxModuleDialog.h"
#include "UpDownControl.h"
#include "WindowFixtures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

using namespace orca::test;

// The fixture member is built before each test body and destroyed after it, so a test that opens
// one of the templates derives from here. The plain TESTs further down open no template and do
// without it.
class DialogTest : public testing::Test {
protected:
    WindowResources resources;
};

struct LanguageCase {
    const char* name;
    int language;
    const char* caption;
    const char* label;
    QStringList items;
    const char* cancel;
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of dumping the struct.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class DialogLanguage : public DialogTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(DialogLanguage, TextsAndItemsComeFromTheLanguage) {
    const LanguageCase& c = GetParam();
    // The language is set through a static call rather than on the dialog, so it has to be in
    // place before the dialog is constructed and created.
    CNoxModule::SetUiLanguage(c.language);
    CNoxModuleDialog dialog(kSettingsDialog);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.GetDlgItem(30000))->text(), QString::fromUtf8(c.label));
    auto* combo = qobject_cast<QComboBox*>(dialog.GetDlgItem(1002));
    ASSERT_NE(combo, nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(qobject_cast<QPushButton*>(dialog.GetDlgItem(2))->text(), QString::fromUtf8(c.cancel));
}

// The Slovak row asks for 1051 and expects the same caption, label, items and button text as the
// 1033 row.
INSTANTIATE_TEST_SUITE_P(
    Languages, DialogLanguage,
    testing::Values(LanguageCase{"English", 1033, "Settings", "Name:", {"One", "Two", "Three"}, "Cancel"},
                    LanguageCase{"Polish", 1045, "Ustawienia", "Nazwa:", {"Jeden", "Dwa", "Trzy"}, "Anuluj"},
                    LanguageCase{"SlovakFallsBackToEnglish", 1051, "Settings", "Name:", {"One", "Two", "Three"},
                                 "Cancel"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, GeometryInDialogUnits) {
    CNoxModuleDialog dialog(kSettingsDialog);
    ASSERT_TRUE(dialog.Create());
    // The pixel sizes below hold at 96 dpi alone, so another density stops the test here instead
    // of producing a string of misleading mismatches.
    ASSERT_EQ(dialog.logicalDpiX(), 96);
    EXPECT_EQ(dialog.size(), QSize(680, 179));
    // [70, 5, 100, 12]: edges 105, 8 (8.125), 255, 28 (27.625).
    EXPECT_EQ(dialog.GetDlgItem(1001)->geometry(), QRect(105, 8, 150, 20));
    EXPECT_EQ(dialog.GetDlgItem(2)->geometry(), QRect(594, 146, 75, 23));
    EXPECT_EQ(dialog.font().pointSize(), 8);
    // The result is rounded once, at the end. At 96 dpi a unit is 1.5 pixels wide and 1.625 high,
    // and 144 dpi makes both half as large again: 453 * 1.5 * 1.5 = 1019.25 gives 1019. Scaling
    // the already rounded 680 would give 1020 instead.
    EXPECT_EQ(orca::DluToPixelsX(453, 144), 1019);
    EXPECT_EQ(orca::DluToPixelsY(110, 144), 268);
    keepGrab(grab(dialog), QStringLiteral("settings-dialog"));
}

TEST_F(DialogTest, TabOrderIsTemplateOrder) {
    CNoxModuleDialog dialog(kSettingsDialog);
    ASSERT_TRUE(dialog.Create());
    std::vector<int> chain;
    QWidget* w = dialog.GetDlgItem(1001);
    // Qt's focus chain is a ring, so the walk ends when it meets 1001 again. The limit of 40 steps
    // keeps a broken chain from looping forever.
    for (int i = 0; i < 40 && w; ++i) {
        // The chain also holds widgets nested inside controls, widgets without an id and widgets
        // that take no focus. Filtering them out leaves the dialog's own controls; 1004 stays in
        // the list because it still accepts focus by click.
        if (w->parentWidget() == &dialog && GetControlId(w) != 0 && w->focusPolicy() != Qt::NoFocus)
            chain.push_back(GetControlId(w));
        w = w->nextInFocusChain();
        if (w == dialog.GetDlgItem(1001))
            break;
    }
    EXPECT_EQ(chain, (std::vector<int>{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1010, 1, 2}));
    EXPECT_EQ(dialog.GetDlgItem(1004)->focusPolicy(), Qt::ClickFocus);  // no tab stop
}

// Qt by itself makes all radio buttons under one parent exclusive, and these three share the
// dialog as parent. Separate button groups are what let 1003 and 1005 be checked together, while
// 1004 clears 1003 and leaves 1005 alone.
TEST_F(DialogTest, RadiosFormOneSetPerTemplateGroup) {
    CNoxModuleDialog dialog(kSettingsDialog);
    ASSERT_TRUE(dialog.Create());
    dialog.show();
    auto radio = [&](int id) { return qobject_cast<QRadioButton*>(dialog.GetDlgItem(id)); };
    radio(1003)->click();
    radio(1005)->click();
    EXPECT_TRUE(radio(1003)->isChecked());
    EXPECT_TRUE(radio(1005)->isChecked());
    radio(1004)->click();
    EXPECT_FALSE(radio(1003)->isChecked());
    EXPECT_TRUE(radio(1004)->isChecked());
    EXPECT_TRUE(radio(1005)->isChecked());
    EXPECT_EQ(radio(1003)->group(), radio(1004)->group());
    EXPECT_NE(radio(1003)->group(), radio(1005)->group());
}

TEST_F(DialogTest, UpDownStepsItsBuddy) {
    CNoxModuleDialog dialog(kSettingsDialog);
    ASSERT_TRUE(dialog.Create());
    auto* updown = qobject_cast<CUpDownControl*>(dialog.GetDlgItem(1009));
    ASSERT_NE(updown, nullptr);
    auto* buddy = qobject_cast<QLineEdit*>(dialog.GetDlgItem(1008));
    EXPECT_EQ(updown->Buddy(), buddy);
    updown->SetRange(0, 10);
    updown->Step(1);
    EXPECT_EQ(buddy->text(), QStringLiteral("1"));
    // The text is changed behind the control's back, so the next step must start from what the
    // field shows. The first Up goes from 9 to 10, and the second stays at 10, the top of the
    // range, without wrapping to 0.
    buddy->setText(QStringLiteral("9"));
    QTest::keyClick(buddy, Qt::Key_Up);
    QTest::keyClick(buddy, Qt::Key_Up);
    EXPECT_EQ(buddy->text(), QStringLiteral("10"));
}

// Intermediate means that more typing can still complete the text, which lets a user clear the
// field or stop at \"10.0\". Invalid is for text that cannot become an address by adding to it,
// such as an octet above 255, a fifth octet, a letter or a four-digit octet.
TEST(DottedQuadValidator, TakesOnlyFourOctets) {
    CDottedQuadValidator v;
    struct Row {
        const char* text;
        QValidator::State state;
    };
    for (const Row& r : {Row{"10.0.0.5", QValidator::Acceptable}, Row{"255.255.255.255", QValidator::Acceptable},
                         Row{"10.0", QValidator::Intermediate}, Row{"", QValidator::Intermediate},
                         Row{"300.1.1.1", QValidator::Invalid}, Row{"1.2.3.4.5", QValidator::Invalid},
                         Row{"1a.2.3.4", QValidator::Invalid}, Row{"1234.1.1.1", QValidator::Invalid}}) {
        // validate takes its text and cursor position by non-const reference, so both need to be
        // variables.
        QString text = QString::fromLatin1(r.text);
        int pos = 0;
        EXPECT_EQ(v.validate(text, pos), r.state) << r.text;
    }
}

TEST_F(DialogTest, TemplateInNoLanguageShowsNothing) {
    CNoxModuleDialog dialog(kMissingDialog);
    // Failure to find the template is reported as -1, which differs from the codes 1 and 2 that OK
    // and Cancel give, and the call returns without waiting for a user.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.IsCreated());
    EXPECT_FALSE(dialog.Create());
    EXPECT_FALSE(dialog.CreateAsChild(nullptr));
}

// Runs `act` once the modal loop is up.
int runModal(CNoxModuleDialog& dialog, std::function<void()> act) {
    // The action must be queued before DoModal, which blocks until the dialog ends. Capturing
    // locals by reference in the action is fine for the same reason: they outlive the loop.
    QTimer::singleShot(0, &dialog, std::move(act));
    return dialog.DoModal();
}

TEST_F(DialogTest, EndCodes) {
    struct Row {
        const char* name;
        std::function<void(CNoxModuleDialog&)> act;
        int code;
    };
    const Row rows[] = {
        {"OkButton", [](CNoxModuleDialog& d) { qobject_cast<QPushButton*>(d.GetDlgItem(1))->click(); }, 1},
        {"Enter", [](CNoxModuleDialog& d) { QTest::keyClick(d.GetDlgItem(1001), Qt::Key_Return); }, 1},
        {"CancelButton", [](CNoxModuleDialog& d) { qobject_cast<QPushButton*>(d.GetDlgItem(2))->click(); }, 2},
        {"Escape", [](CNoxModuleDialog& d) { QTest::keyClick(d.GetDlgItem(1001), Qt::Key_Escape); }, 2},
        {"CloseBox", [](CNoxModuleDialog& d) { d.close(); }, 2},
    };
    for (const Row& r : rows) {
        // Each way of ending gets a new dialog, so no result or hidden state carries over from the
        // row before.
        CNoxModuleDialog dialog(kSettingsDialog);
        EXPECT_EQ(runModal(dialog, [&] { r.act(dialog); }), r.code) << r.name;
        EXPECT_FALSE(dialog.isVisible()) << r.name;
    }
}

// A modeless dialog whose Cancel may refuse to end it.
class ModelessProbe : public CNoxModuleDialog {
public:
    explicit ModelessProbe(bool ends) : CNoxModuleDialog(kSettingsDialog), ends(ends) {}
    bool ends;
    int cancels = 0;

protected:
    // Ending is left to the base class. When it is not called the dialog stays open, and close()
    // then returns false.
    void OnCancel() override {
        ++cancels;
        if (ends) CNoxModuleDialog::OnCancel();
    }
};

TEST_F(DialogTest, CloseBoxOfAModelessDialogTakesTheCancelRoadToItsEnd) {
    for (const bool ends : {true, false}) {
        auto* dialog = new ModelessProbe(ends);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        ASSERT_TRUE(dialog->Create());
        dialog->show();
        int finished = -1;
        QObject::connect(dialog, &QDialog::finished, [&](int code) { finished = code; });
        // With delete-on-close the raw pointer dangles once the dialog has ended, so the guarded
        // pointer is what tells whether it still exists.
        QPointer<ModelessProbe> alive(dialog);
        EXPECT_EQ(dialog->close(), ends);
        // Deletion on close is deferred to a posted event, and no event loop runs here to deliver
        // it, so the test sends it by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (ends) {
            EXPECT_EQ(finished, CNoxModuleDialog::kIdCancel);
            EXPECT_TRUE(alive.isNull());  // delete-on-close took place
        } else {
            // A refused close leaves the dialog alive and visible with one cancel counted. Nothing
            // else will delete it, so the test does.
            ASSERT_FALSE(alive.isNull());
            EXPECT_EQ(dialog->cancels, 1);
            EXPECT_TRUE(dialog->isVisible());
            delete dialog;
        }
    }
}

// Chooses its own first focus.
class FocusProbe : public CNoxModuleDialog {
public:
    FocusProbe() : CNoxModuleDialog(kSettingsDialog) {}

protected:
    // Returning false tells the dialog that the focus is already set. With true it would give the
    // focus to the first tab stop, 1001.
    bool OnInitDialog() override {
        GetDlgItem(1007)->setFocus();
        return false;
    }
};

TEST_F(DialogTest, FirstFocusIsTheFirstTabStopUnlessInitChoseOne) {
    CNoxModuleDialog plain(kSettingsDialog);
    ASSERT_TRUE(plain.Create());
    plain.show();
    // focusWidget() reports the focus child within the dialog, so the check does not depend on the
    // window being active.
    EXPECT_EQ(plain.focusWidget(), plain.GetDlgItem(1001));

    FocusProbe chosen;
    ASSERT_TRUE(chosen.Create());
    chosen.show();
    EXPECT_EQ(chosen.focusWidget(), chosen.GetDlgItem(1007));
}

TEST_F(DialogTest, FixedDialogCannotResizeAndResizableNotBelowItsFirstSize) {
    CNoxModuleDialog fixed(kSettingsDialog);
    ASSERT_TRUE(fixed.Create());
    EXPECT_EQ(fixed.minimumSize(), QSize(680, 179));
    EXPECT_EQ(fixed.maximumSize(), QSize(680, 179));
    EXPECT_TRUE(fixed.ResizeTemplate().IsModalFrame());

    CNoxModuleDialog sizeable(kResizableDialog);
    ASSERT_TRUE(sizeable.Create());
    const QSize first = sizeable.size();
    EXPECT_EQ(first, QSize(300, 163));
    EXPECT_EQ(sizeable.minimumSize(), first);
    EXPECT_GT(sizeable.maximumSize().width(), first.width());
    QSize track;
    EXPECT_TRUE(sizeable.ResizeTemplate().GetMinTrackSize(track));
    EXPECT_EQ(track, first);
    ASSERT_TRUE(sizeable.ResizeTemplate().AddItem(1020, CResizeTemplate::Stretch, CResizeTemplate::Keep));
    sizeable.show();
    // The request is below the minimum of 300 x 163 in both directions, so the size stays where it
    // was.
    sizeable.resize(100, 50);
    QApplication::processEvents();
    EXPECT_EQ(sizeable.size(), first);
    sizeable.resize(400, 200);
    QApplication::processEvents();
    // The item stretches across and keeps its height: widening the dialog from 300 to 400 adds 100
    // to its first width of 279.
    EXPECT_EQ(sizeable.GetDlgItem(1020)->width(), 279 + 100);
}

class InitProbe : public CNoxModuleDialog {
public:
    InitProbe() : CNoxModuleDialog(kSettingsDialog) {}
    int inits = 0;
    // Starts at -1 so that an init that never ran cannot be mistaken for an empty combo box.
    int itemsAtInit = -1;
    bool ownWidgetAtInit = false;

protected:
    bool OnInitDialog() override {
        ++inits;
        itemsAtInit = qobject_cast<QComboBox*>(GetDlgItem(1002))->count();
        ownWidgetAtInit = qobject_cast<QLabel*>(GetDlgItem(1001)) != nullptr;
        return true;
    }
    // Returning null leaves the control to the dialog's own creation, which is how combo box 1002
    // still arrives with its three items. A returned widget takes the control's place and is given
    // its id.
    QWidget* CreateControl(const orca::DialogControl& control, QWidget* parent) override {
        return control.id == 1001 ? new QLabel(QStringLiteral("display"), parent) : nullptr;
    }
};

TEST_F(DialogTest, InitRunsOnceWithControlsItemsAndOwnWidgets) {
    InitProbe dialog;
    EXPECT_EQ(runModal(dialog, [&] { dialog.done(7); }), 7);
    // The second run reuses the controls created by the first, so init is not repeated, yet it
    // returns its own end code.
    EXPECT_EQ(runModal(dialog, [&] { dialog.done(2); }), 2);
    EXPECT_EQ(dialog.inits, 1);
    EXPECT_EQ(dialog.itemsAtInit, 3);
    EXPECT_TRUE(dialog.ownWidgetAtInit);
    EXPECT_EQ(GetControlId(dialog.GetDlgItem(1001)), 1001);
}

TEST_F(DialogTest, ChildDialogTakesTheTemplateIdAndValue) {
    QWidget host;
    // Allocated on the heap because CreateAsChild makes the host its parent, and a Qt parent
    // deletes its children.
    CNoxModuleDialog* dialog = new CNoxModuleDialog(kResizableDialog);
    EXPECT_EQ(&dialog->SetDialogValue(42), dialog);
    ASSERT_TRUE(dialog->CreateAsChild(&host));
    EXPECT_EQ(dialog->parentWidget(), &host);
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_EQ(GetControlId(dialog), kResizableDialog);
    EXPECT_EQ(dialog->DialogValue(), 42u);
}

TEST_F(DialogTest, ButtonCommandsReachTheirHandlers) {
    CNoxModuleDialog dialog(kSettingsDialog);
    int pressed = 0;
    dialog.OnCommand(1, [&] { ++pressed; });  // a handler of its own replaces OK's ending
    ASSERT_TRUE(dialog.Create());
    qobject_cast<QPushButton*>(dialog.GetDlgItem(1))->click();
    EXPECT_EQ(pressed, 1);
    // The result is still at its initial 0: the handler ran and the dialog was not ended with 1.
    EXPECT_EQ(dialog.result(), 0);
}

TEST(PopupCommandState, HandlersDecideTheItems) {
    CCommandTarget target;
    int ran = 0;
    target.OnCommand(100, [&] { ++ran; });
    target.OnCommand(103, [] {});
    // Command 103 has a handler, which alone would enable it, so finding it disabled shows that
    // the update handler has the last word. Command 104 is the reverse: it has no handler and is
    // enabled by its update alone.
    target.OnUpdateCommand(103, [](QAction& a) { a.setChecked(true); a.setEnabled(false); });
    target.OnUpdateCommand(104, [](QAction& a) { a.setEnabled(true); a.setText(QStringLiteral("updated")); });
    QMenu popup;
    auto add = [&](QMenu& m, int id) {
        QAction* a = m.addAction(QString::number(id));
        a->setCheckable(true);
        CCommandTarget::SetCommandId(a, id);
        return a;
    };
    QAction* handled = add(popup, 100);
    QAction* unhandled = add(popup, 101);
    QAction* system = add(popup, 0xF060);
    system->setEnabled(false);
    QAction* updated = add(popup, 103);
    QAction* byUpdateOnly = add(popup, 104);
    // A submenu item follows its contents: this one holds the handled 100 and stays enabled, while
    // the next holds just the unhandled 101 and is disabled.
    QMenu sub(QStringLiteral("sub"));
    add(sub, 100);
    QAction* subItem = popup.addMenu(&sub);
    QMenu deadSub(QStringLiteral("dead"));
    add(deadSub, 101);
    QAction* deadItem = popup.addMenu(&deadSub);
    // Sets starting states that the update has to change or leave alone: 101 begins enabled and
    // must end disabled, while 0xF060 begins disabled and must not be touched.
    for (QAction* a : popup.actions())
        a->setEnabled(a != system);
    target.AttachPopup(&popup);
    // Emitting the signal by hand runs the update that AttachPopup hooked up, without opening the
    // menu.
    emit popup.aboutToShow();

    EXPECT_TRUE(handled->isEnabled());
    EXPECT_FALSE(unhandled->isEnabled());
    EXPECT_FALSE(system->isEnabled());  // left as it was
    EXPECT_TRUE(updated->isChecked());
    EXPECT_FALSE(updated->isEnabled());
    EXPECT_TRUE(byUpdateOnly->isEnabled());
    EXPECT_EQ(byUpdateOnly->text(), QStringLiteral("updated"));
    EXPECT_TRUE(subItem->isEnabled());
    EXPECT_FALSE(deadItem->isEnabled());
    handled->trigger();
    EXPECT_EQ(ran, 1);
}

TEST(PopupCommandState, AnUpdateThatRemovesItemsKeepsTheWalkInStep) {
    CCommandTarget target;
    QMenu popup;
    QAction* first = popup.addAction(QStringLiteral("first"));
    CCommandTarget::SetCommandId(first, 200);
    QAction* second = popup.addAction(QStringLiteral("second"));
    CCommandTarget::SetCommandId(second, 201);
    QAction* third = popup.addAction(QStringLiteral("third"));
    CCommandTarget::SetCommandId(third, 202);
    target.OnCommand(202, [] {});
    // The item is removed while the walk is at position 0, which moves the third item from
    // position 2 to 1. The walk must neither touch the removed item nor lose its place.
    // removeAction takes the action off the menu without deleting it.
    target.OnUpdateCommand(200, [&](QAction&) { popup.removeAction(second); });
    target.UpdatePopupState(popup);
    EXPECT_EQ(popup.actions().size(), 2);
    EXPECT_TRUE(third->isEnabled());
    // Having an update handler is not enough to enable an item: the one for 200 never touches its
    // action and there is no command handler, so it ends disabled.
    EXPECT_FALSE(first->isEnabled());
}

}  // namespace
