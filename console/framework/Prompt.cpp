/*
 * Answers the console's modal questions, through an installed prompt or, without one, through Qt
 * dialogs. The base class's default answers equal a cancel or a No, so a replacement has to
 * implement just ShowMessage and PickFolder. Two process-wide settings are kept here: the
 * installed prompt, an atomic pointer, and the password dialog, guarded by a mutex.
 */
#include "Prompt.h"

#include "BrowseFolder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace orca {
namespace {
// Not owned: an installed prompt must stay alive until another one, or nullptr, is set.
std::atomic<Prompt*> gPrompt{nullptr};

std::mutex gPasswordDialogMutex;
WidgetPrompt::PasswordDialog gPasswordDialog;

std::optional<QString> runFileDialog(QWidget* parent, const Prompt::FileQuestion& question,
                                     QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, question.title, question.initialPath, question.filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(question.defaultSuffix);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The path is split so that the dialog opens in the folder with the name filled in:
    // "/rec/a.wav" gives "/rec" and "a.wav".
    if (!question.initialPath.isEmpty()) {
        const QFileInfo info(question.initialPath);
        dialog.setDirectory(info.path());
        dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace

std::optional<Prompt::PasswordAnswer> Prompt::AskPassword(QWidget*) { return std::nullopt; }

std::optional<QString> Prompt::PickSaveFile(QWidget*, const FileQuestion&) { return std::nullopt; }

std::optional<QString> Prompt::PickOpenFile(QWidget*, const FileQuestion&) { return std::nullopt; }

bool Prompt::AskTrustCertificate(QWidget*, const CertificateQuestion&) { return false; }

QMessageBox::StandardButton WidgetPrompt::ShowMessage(QWidget* parent, const Message& message) {
    QMessageBox box(message.icon, message.caption, message.text, message.buttons, parent);
    if (message.defaultButton != QMessageBox::NoButton) box.setDefaultButton(message.defaultButton);
    if (message.topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> WidgetPrompt::PickFolder(QWidget* parent, const QString& title, int options) {
    CBrowseFolder picker(parent, title, options);
    if (picker.DoModal() != CBrowseFolder::kOk) return std::nullopt;
    return picker.GetFolderPath();
}

std::optional<Prompt::PasswordAnswer> WidgetPrompt::AskPassword(QWidget* parent) {
    PasswordDialog dialog;
    {
        // The function is copied under the lock and run after its release. A modal dialog can stay
        // open for long, and holding the mutex would block SetPasswordDialog meanwhile, or
        // deadlock if the dialog itself called it.
        std::lock_guard hold(gPasswordDialogMutex);
        dialog = gPasswordDialog;
    }
    if (!dialog) return std::nullopt;
    return dialog(parent);
}

void WidgetPrompt::SetPasswordDialog(PasswordDialog dialog) {
    std::lock_guard hold(gPasswordDialogMutex);
    gPasswordDialog = std::move(dialog);
}

std::optional<QString> WidgetPrompt::PickSaveFile(QWidget* parent, const FileQuestion& question) {
    return runFileDialog(parent, question, QFileDialog::AcceptSave);
}

std::optional<QString> WidgetPrompt::PickOpenFile(QWidget* parent, const FileQuestion& question) {
    return runFileDialog(parent, question, QFileDialog::AcceptOpen);
}

bool WidgetPrompt::AskTrustCertificate(QWidget* parent, const CertificateQuestion& question) {
    Message message;
    message.caption = question.caption;
    message.text = question.text;
    message.icon = QMessageBox::Warning;
    message.buttons = QMessageBox::Yes | QMessageBox::No;
    message.defaultButton = QMessageBox::No;
    // Only an explicit Yes grants trust; any other result of the box counts as a refusal.
    return ShowMessage(parent, message) == QMessageBox::Yes;
}

// For example "Audio|*.wav;*.mp3||" splits into "Audio", "*.wav;*.mp3" and two empty parts, which
// are dropped, and comes out as "Audio (*.wav *.mp3)".
QString qtFileFilter(const QString& pairs) {
    QStringList parts = pairs.split(u'|');
    while (!parts.isEmpty() && parts.constLast().isEmpty()) parts.removeLast();
    if (parts.isEmpty() || parts.size() % 2 != 0) return {};
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString& description = parts.at(i);
        const QString patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts).join(u' ');
        // One incomplete pair discards the whole filter, not just that pair.
        if (description.isEmpty() || patterns.isEmpty()) return {};
        // Qt reads the patterns from the parentheses, so a description that has its own is passed
        // on unchanged and its listed patterns are not used.
        filters << (description.contains(u'(') ? description : QStringLiteral("%1 (%2)").arg(description, patterns));
    }
    return filters.join(QStringLiteral(";;"));
}

Prompt& GetPrompt() {
    if (Prompt* p = gPrompt.load()) return *p;
    // Built on the first call that finds no installed prompt, and kept until the program ends; C++
    // makes this initialisation safe between threads.
    static WidgetPrompt widgets;
    return widgets;
}

void SetPrompt(Prompt* prompt) { gPrompt = prompt; }

}  // namespace orca
