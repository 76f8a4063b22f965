// The password question: its template, its answers, and its refusal of an empty field.
#include "document/PasswordDialog.h"

#include "ConsoleTestSupport.h"
#include "DocumentFixture.h"
#include "NoxModule.h"
#include "TextFit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using orca::test::TestPrompt;
using orca::test::whenModal;

// The member prompt is built before the constructor body hands out its address, and the destructor
// body clears the global pointer before the member goes, so the console is not left pointing at a
// dead prompt. GoogleTest makes a new fixture for each test, so messages starts empty each time.
class PasswordDialogTest : public testing::Test {
protected:
    PasswordDialogTest() { orca::SetPrompt(&prompt); }
    ~PasswordDialogTest() override { orca::SetPrompt(nullptr); }
    TestPrompt prompt;
};

// The static_cast is unchecked: the widget passed in must be a CPasswordDialog. The qobject_cast
// then gives null when the control is absent or of another class, which is why the first test
// checks these pointers before using them.
QLineEdit* field(QWidget* dialog) {
    return qobject_cast<QLineEdit*>(static_cast<CPasswordDialog*>(dialog)->GetDlgItem(CPasswordDialog::kPasswordEdit));
}
QCheckBox* saveBox(QWidget* dialog) {
    return qobject_cast<QCheckBox*>(static_cast<CPasswordDialog*>(dialog)->GetDlgItem(CPasswordDialog::kSaveBox));
}
QPushButton* button(QWidget* dialog, int id) {
    return qobject_cast<QPushButton*>(static_cast<CPasswordDialog*>(dialog)->GetDlgItem(id));
}

TEST_F(PasswordDialogTest, IsATopmostDialogWithAHiddenFieldAndOkAsItsDefault) {
    // Registered before Ask, because Ask returns after the dialog has closed. The callback works
    // on the open dialog and must end by closing it.
    whenModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Enter password");
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        // A failed ASSERT leaves the lambda, so the lines below can use the pointer.
        ASSERT_NE(field(dialog), nullptr);
        EXPECT_EQ(field(dialog)->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(field(dialog)->text().isEmpty());
        ASSERT_NE(saveBox(dialog), nullptr);
        EXPECT_FALSE(saveBox(dialog)->isChecked());
        EXPECT_EQ(saveBox(dialog)->text(), "Save password:  ");
        ASSERT_NE(button(dialog, CPasswordDialog::kOkButton), nullptr);
        EXPECT_TRUE(button(dialog, CPasswordDialog::kOkButton)->isDefault());
        // Set before the grab so the picture shows a masked entry. The text also makes the cancel
        // below meaningful: Ask gives nullopt although something was typed.
        field(dialog)->setText("secret");
        orca::test::keepGrab(orca::test::grab(*dialog), QStringLiteral("password-dialog"));
        button(dialog, CNoxModuleDialog::kIdCancel)->click();
    });
    EXPECT_EQ(CPasswordDialog::Ask(nullptr), std::nullopt);
}

// One way of answering the dialog. The name becomes the last part of the test's name, so it must
// be unique and made of letters and digits.
struct AnswerCase {
    const char* name;
    const char* typed;
    bool save;
    bool byEnter;
};

class PasswordAnswers : public PasswordDialogTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(PasswordAnswers, GiveTheTextAsTypedAndTheBox) {
    const AnswerCase& c = GetParam();
    whenModal([&c](QWidget* dialog) {
        // insert puts the text in at the cursor, as typing does, instead of replacing the content
        // as setText would.
        field(dialog)->insert(QString::fromUtf8(c.typed));
        saveBox(dialog)->setChecked(c.save);
        if (c.byEnter) {
            // The key goes to the field, not to the button, so this case passes only if Return in
            // the edit is taken as OK.
            QTest::keyClick(field(dialog), Qt::Key_Return);
        } else {
            button(dialog, CPasswordDialog::kOkButton)->click();
        }
    });
    const auto answer = CPasswordDialog::Ask(nullptr);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->password, QString::fromUtf8(c.typed));
    EXPECT_EQ(answer->save, c.save);
    // Three blanks count as an entered password: they come back untrimmed and raise no warning,
    // unlike the empty field tested below.
    EXPECT_TRUE(prompt.messages.empty());
}

// The last argument builds the suffix, so the first case runs as
// PasswordDialog/PasswordAnswers.GiveTheTextAsTypedAndTheBox/Saved.
INSTANTIATE_TEST_SUITE_P(PasswordDialog, PasswordAnswers,
                         testing::Values(AnswerCase{"Saved", "radio", true, false},
                                         AnswerCase{"NotSaved", "zażółć", false, false},
                                         AnswerCase{"BlanksAsTheyAre", "   ", false, false},
                                         AnswerCase{"EnterActsAsOk", "radio", true, true}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(PasswordDialogTest, OkWithAnEmptyFieldSaysSoAndStaysOpen) {
    bool stillOpen = false;
    whenModal([&](QWidget* dialog) {
        button(dialog, CPasswordDialog::kOkButton)->click();
        // Read between the two clicks, since the second one closes the dialog; the check itself
        // waits until Ask has returned.
        stillOpen = dialog->isVisible();
        field(dialog)->setText("radio");
        button(dialog, CPasswordDialog::kOkButton)->click();
    });
    const auto answer = CPasswordDialog::Ask(nullptr);
    EXPECT_TRUE(stillOpen);
    // Exactly one message for two clicks: the first was refused, the second, with "radio" in the
    // field, was accepted silently.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].caption, "No user password");
    EXPECT_EQ(prompt.messages[0].text, "User password has not been entered.");
    EXPECT_EQ(prompt.messages[0].icon, QMessageBox::Warning);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->password, "radio");
}

TEST_F(PasswordDialogTest, TextsFitTheirControlsInBothLanguages) {
    const std::pair<int, const char*> languages[] = {{1033, "Enter password"}, {1045, "Wprowadź hasło"}};
    for (const auto& entry : languages) {
        const int language = entry.first;
        const char* const caption = entry.second;
        // Set before Ask so that the dialog is created in this language. The setting is global,
        // which is why the test puts 1033 back at its end.
        CNoxModule::SetUiLanguage(language);
        whenModal([language, caption](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(caption));
            const QStringList misfits = orca::test::textsThatDoNotFit(*dialog, 4);
            EXPECT_TRUE(misfits.isEmpty()) << language << ": " << misfits.join(u'\n').toStdString();
            orca::test::keepGrab(orca::test::grab(*dialog), QStringLiteral("password-dialog-%1").arg(language));
            // Closing the window counts as a cancel, so Ask gives nullopt here too.
            dialog->close();
        });
        EXPECT_EQ(CPasswordDialog::Ask(nullptr), std::nullopt);
    }
    CNoxModule::SetUiLanguage(1033);
}

TEST_F(PasswordDialogTest, TheWidgetPromptAsksWithItOnceTheDocumentRegisteredIt) {
    orca::WidgetPrompt::SetPasswordDialog(&CPasswordDialog::Ask);
    // A prompt apart from the fixture's TestPrompt: its AskPassword goes through the function
    // registered above and opens a real dialog.
    orca::WidgetPrompt widgets;
    whenModal([](QWidget* dialog) {
        // Checked with dynamic_cast first, because field and button below cast without checking.
        ASSERT_NE(dynamic_cast<CPasswordDialog*>(dialog), nullptr);
        field(dialog)->setText("radio");
        button(dialog, CPasswordDialog::kOkButton)->click();
    });
    const auto answer = widgets.AskPassword(nullptr);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->password, "radio");
}

}  // namespace
