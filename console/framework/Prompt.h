#pragma once

#include <QMessageBox>
#include <QString>

#include <optional>

class QWidget;

namespace orca {

/// Every modal question the console asks goes through one prompt, which the program
/// installs and tests replace, so that each dialog flow runs without a person.
class Prompt {
public:
    struct Message {
        QString text;
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        /// Console message boxes stay above the other windows of the desktop.
        bool topmost = true;
    };

    virtual ~Prompt() = default;
    /// Shows a message box and returns the button chosen.
    virtual QMessageBox::StandardButton ShowMessage(QWidget* parent, const Message& message) = 0;
    /// Asks for a folder (options as CBrowseFolder's); nullopt when none was chosen.
    virtual std::optional<QString> PickFolder(QWidget* parent, const QString& title, int options) = 0;
};

/// The prompt of the real program: QMessageBox.
class WidgetPrompt : public Prompt {
public:
    QMessageBox::StandardButton ShowMessage(QWidget* parent, const Message& message) override;
    std::optional<QString> PickFolder(QWidget* parent, const QString& title, int options) override;
};

/// The installed prompt, else the widget one.
Prompt& GetPrompt();
/// Installs a prompt (nullptr: back to the widget one). The caller keeps ownership.
void SetPrompt(Prompt* prompt);

}  // namespace orca
