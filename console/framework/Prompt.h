#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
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

    /// A server's password, and whether the operator wants it kept.
    struct PasswordAnswer {
        QString password;
        bool save = false;
    };

    /// A file to save or open.
    struct FileQuestion {
        QString title;
        /// The folder and name offered first.
        QString initialPath;
        /// Qt's form: "Audio WAVE files (*.wav);;All files (*.*)".
        QString filter;
        /// Added to a name typed without one ("wav").
        QString defaultSuffix;
    };

    /// An unknown gateway certificate, to be trusted from now on or not.
    struct CertificateQuestion {
        QString caption;
        /// The whole question, naming the server, its address and the fingerprint.
        QString text;
        QString serverName;
        /// "a.b.c.d:port"
        QString address;
        /// SHA-256, hex pairs joined by colons.
        QString fingerprint;
    };

    virtual ~Prompt() = default;
    /// Shows a message box and returns the button chosen.
    virtual QMessageBox::StandardButton ShowMessage(QWidget* parent, const Message& message) = 0;
    /// Asks for a folder (options as CBrowseFolder's); nullopt when none was chosen.
    virtual std::optional<QString> PickFolder(QWidget* parent, const QString& title, int options) = 0;
    /// Asks for a server's password; nullopt when cancelled. The base asks nobody.
    virtual std::optional<PasswordAnswer> AskPassword(QWidget* parent);
    /// A file to write, an existing one confirmed first; nullopt when cancelled.
    virtual std::optional<QString> PickSaveFile(QWidget* parent, const FileQuestion& question);
    /// An existing file to read; nullopt when cancelled.
    virtual std::optional<QString> PickOpenFile(QWidget* parent, const FileQuestion& question);
    /// Whether the operator trusts the certificate; the base trusts nothing.
    virtual bool AskTrustCertificate(QWidget* parent, const CertificateQuestion& question);
};

/// The prompt of the real program: QMessageBox.
class WidgetPrompt : public Prompt {
public:
    QMessageBox::StandardButton ShowMessage(QWidget* parent, const Message& message) override;
    std::optional<QString> PickFolder(QWidget* parent, const QString& title, int options) override;
    /// Runs the password dialog the application registered; cancelled without one.
    std::optional<PasswordAnswer> AskPassword(QWidget* parent) override;
    std::optional<QString> PickSaveFile(QWidget* parent, const FileQuestion& question) override;
    std::optional<QString> PickOpenFile(QWidget* parent, const FileQuestion& question) override;
    /// A topmost Yes/No box whose default is No.
    bool AskTrustCertificate(QWidget* parent, const CertificateQuestion& question) override;

    /// The password dialog lives with the application's resources; it registers here.
    using PasswordDialog = std::function<std::optional<PasswordAnswer>(QWidget* parent)>;
    static void SetPasswordDialog(PasswordDialog dialog);
};

/// A file filter of pairs "description|patterns|...|" (ending "||") in Qt's form
/// "description (patterns);;..."; a description that names its patterns already keeps
/// its text. Empty for an empty or unpaired filter.
QString qtFileFilter(const QString& pairs);

/// The installed prompt, else the widget one.
Prompt& GetPrompt();
/// Installs a prompt (nullptr: back to the widget one). The caller keeps ownership.
void SetPrompt(Prompt* prompt);

}  // namespace orca
