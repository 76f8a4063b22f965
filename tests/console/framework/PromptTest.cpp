/*
 * Opens the Qt message boxes and file pickers behind the prompt interface, checks how they are set
 * up and answers them from code. A modal call does not return until its dialog closes, so a test
 * first hands whenModal the checks and the closing action and then makes the call. The remaining
 * tests need no dialog: they cover the password question, the conversion of file filters and the
 * swapping of the global prompt.
 */
#include "Prompt.h"

#include "ConsoleTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using orca::test::whenModal;

TEST(WidgetPrompt, MessagesAreTopmostBoxesAndAnswerWithTheButtonChosen) {
    orca::WidgetPrompt prompt;
    orca::Prompt::Message message;
    message.text = "Language settings will be applied after program restart.";
    message.caption = "Nox Orca Link";
    message.buttons = QMessageBox::Yes | QMessageBox::No;
    message.defaultButton = QMessageBox::No;
    whenModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Language settings will be applied after program restart.");
        EXPECT_EQ(box->windowTitle(), "Nox Orca Link");
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        // The cast gives both sides the same pointer type, as defaultButton returns a QPushButton
        // and button a QAbstractButton.
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
        // Clicks the button that is not the default, so a Yes from ShowMessage can come only from
        // the click.
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(prompt.ShowMessage(nullptr, message), QMessageBox::Yes);
}

TEST(WidgetPrompt, AFolderPickerThatIsCancelledGivesNoFolder) {
    orca::WidgetPrompt prompt;
    whenModal([](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Recordings folder");
        dialog->reject();
    });
    EXPECT_FALSE(prompt.PickFolder(nullptr, "Recordings folder", 0));
}

TEST(WidgetPrompt, TheCertificateQuestionIsATopmostYesNoBoxWhoseDefaultIsNo) {
    orca::WidgetPrompt prompt;
    orca::Prompt::CertificateQuestion question;
    question.caption = "Unknown gateway certificate";
    question.text = "Trust AB:CD?";
    // Both buttons are tried because the answer is a plain bool: Yes must give true and No false.
    for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        whenModal([answer](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), "Trust AB:CD?");
            EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
            box->button(answer)->click();
        });
        EXPECT_EQ(prompt.AskTrustCertificate(nullptr, question), answer == QMessageBox::Yes);
    }
}

TEST(WidgetPrompt, FilePickersOfferTheQuestionsFileAndGiveNothingWhenCancelled) {
    orca::WidgetPrompt prompt;
    orca::Prompt::FileQuestion question;
    question.title = "Record";
    question.initialPath = QDir::tempPath() + "/depot.wav";
    question.filter = "Audio WAVE files (*.wav);;All files (*.*)";
    question.defaultSuffix = "wav";
    // The same question goes through the save and the open picker; only the accept mode may differ
    // between them.
    for (const bool save : {true, false}) {
        whenModal([save](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            EXPECT_EQ(dialog->defaultSuffix(), "wav");
            // Qt splits the filter at ";;", so the one string yields two entries.
            EXPECT_EQ(dialog->nameFilters(), QStringList({"Audio WAVE files (*.wav)", "All files (*.*)"}));
            dialog->reject();
        });
        EXPECT_FALSE(save ? prompt.PickSaveFile(nullptr, question) : prompt.PickOpenFile(nullptr, question));
    }
}

TEST(WidgetPrompt, WithoutARegisteredPasswordDialogThePasswordQuestionIsCancelled) {
    // The password dialog is registered for the class, not for one prompt, so it is cleared first
    // in case another has been set.
    orca::WidgetPrompt::SetPasswordDialog(nullptr);
    orca::WidgetPrompt prompt;
    EXPECT_FALSE(prompt.AskPassword(nullptr));
}

TEST(Prompt, FileFiltersOfPairsBecomeQtFilters) {
    // Input is description and pattern in turn, separated by "|". "Upgrade files|*.bin;*.img||"
    // gets its patterns appended in brackets with a space for the semicolon, while a description
    // that already ends in its pattern is kept as it is. The closing "||" may be missing, but an
    // unpaired part or an empty description turns the whole result into an empty string.
    const std::pair<QString, QString> cases[] = {
        {"Audio WAVE files (*.wav)|*.wav|All files (*.*)|*.*||", "Audio WAVE files (*.wav);;All files (*.*)"},
        {"Upgrade files|*.bin;*.img||", "Upgrade files (*.bin *.img)"},
        {"Upgrade files|*.bin", "Upgrade files (*.bin)"},
        {"", ""},
        {"Unpaired|*.bin|Other||", ""},
        {"|*.bin||", ""},
    };
    for (const auto& [pairs, qt] : cases) EXPECT_EQ(orca::qtFileFilter(pairs), qt) << pairs.toStdString();
}

TEST(Prompt, AnInstalledPromptReplacesTheWidgetOne) {
    orca::WidgetPrompt mine;
    orca::SetPrompt(&mine);
    EXPECT_EQ(&orca::GetPrompt(), &mine);
    // Uninstalls the local object before it goes out of scope; after this GetPrompt falls back to
    // a widget prompt of its own.
    orca::SetPrompt(nullptr);
    EXPECT_NE(&orca::GetPrompt(), &mine);
    EXPECT_NE(dynamic_cast<orca::WidgetPrompt*>(&orca::GetPrompt()), nullptr);
}

}  // namespace
