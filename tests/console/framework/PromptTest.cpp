#include "Prompt.h"

#include "ConsoleTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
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
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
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

TEST(Prompt, AnInstalledPromptReplacesTheWidgetOne) {
    orca::WidgetPrompt mine;
    orca::SetPrompt(&mine);
    EXPECT_EQ(&orca::GetPrompt(), &mine);
    orca::SetPrompt(nullptr);
    EXPECT_NE(&orca::GetPrompt(), &mine);
    EXPECT_NE(dynamic_cast<orca::WidgetPrompt*>(&orca::GetPrompt()), nullptr);
}

}  // namespace
