/*
 * Runs a firmware upgrade from file choice to the gateway's answer. Browsing checks only the head,
 * logs what it found and marks the page modified; Apply reads the file afresh, asks for
 * confirmation and hands the image to a worker. The worker reaches the page only through posted
 * calls, onSaveBegin and then onSaveEnd. The connection's busy mark spans both roads, and
 * whichever branch ends one early has to clear it.
 */
#include "UpgradePropertyPage.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <chrono>
#include <vector>

#include "IconHandle.h"
#include "NoxModule.h"
#include "Prompt.h"
#include "ServerConnection.h"
#include "UpgradeFile.h"

namespace orca::admin {

namespace {

constexpr int kBrowseIconSize = 16;
constexpr int kGreyFade = 0;
// 1024 * 1024, so an image of 3145728 bytes is logged as 3.00.
constexpr double kBytesPerMegabyte = 1048576.0;

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

CUpgradePropertyPage::CUpgradePropertyPage(CServerConnection& connection)
    : CAdminPropertyPage(connection, kTemplateId, kListIconId, kCaptionId) {}

// A control that is missing or of another type leaves its pointer null; the methods that use m_log
// and m_path test for that.
void CUpgradePropertyPage::OnInitialUpdate() {
    AddControl(kIdLog, ANCHOR_TOP_LEFT, ANCHOR_BOTTOM_RIGHT);
    AddControl(kIdLogLabel, ANCHOR_TOP_LEFT, ANCHOR_TOP_RIGHT);
    AddControl(kIdPath, ANCHOR_BOTTOM_LEFT, ANCHOR_BOTTOM_RIGHT);
    AddControl(kIdPathLabel, ANCHOR_BOTTOM_LEFT, ANCHOR_BOTTOM_RIGHT);
    AddControl(kIdBrowse, ANCHOR_BOTTOM_RIGHT);
    CAdminPropertyPage::OnInitialUpdate();
    RegisterControls();

    m_log = qobject_cast<QPlainTextEdit*>(GetDlgItem(kIdLog));
    if (m_log) {
        QFont mono(QStringLiteral("Monospace"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(kLogFontPixels);
        mono.setWeight(QFont::Normal);
        m_log->setFont(mono);
        m_log->setReadOnly(true);
        m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    }
    m_path = qobject_cast<QLineEdit*>(GetDlgItem(kIdPath));
    if (m_path)
        m_path->setReadOnly(true);
    if (auto* browse = qobject_cast<QPushButton*>(GetDlgItem(kIdBrowse))) {
        const QIcon normal = GetNoxModule().LoadLangIcon(kBrowseIconId, kBrowseIconSize, kBrowseIconSize);
        QIcon icon = normal;
        CIconHandle grey;
        // The grey pixmap is added for the disabled state only when it could be made; otherwise Qt
        // derives the disabled look from the normal icon.
        if (grey.CreateGrayscale(normal, kGreyFade))
            icon.addPixmap(grey.GetHandle().pixmap(kBrowseIconSize, kBrowseIconSize), QIcon::Disabled);
        browse->setIcon(icon);
        connect(browse, &QPushButton::clicked, this, &CUpgradePropertyPage::onBrowse);
    }
}

QString CUpgradePropertyPage::LogText() const { return m_log ? m_log->toPlainText() : QString(); }
QString CUpgradePropertyPage::Path() const { return m_path ? m_path->text() : QString(); }

void CUpgradePropertyPage::log(const QString& line) {
    if (!m_log)
        return;
    // The lines end in their own line feeds: appended as they are, not as paragraphs.
    QTextCursor end(m_log->document());
    // This cursor belongs to the document, not to the widget, so appending leaves the user's own
    // cursor and selection alone.
    end.movePosition(QTextCursor::End);
    end.insertText(line);
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

void CUpgradePropertyPage::logWithName(int stringId, const QString& path) {
    log(GetNoxModule().LoadLangString(stringId).arg(fileNameOf(path)));
}

void CUpgradePropertyPage::showError(int captionId, int textId) {
    Prompt::Message message;
    message.text = GetNoxModule().LoadLangString(textId);
    message.caption = GetNoxModule().LoadLangString(captionId);
    message.icon = QMessageBox::Critical;
    GetPrompt().ShowMessage(this, message);
}

void CUpgradePropertyPage::enableFileControls(bool enable) {
    for (const int id : {int(kIdPath), int(kIdBrowse)})
        if (QWidget* control = GetDlgItem(id))
            control->setEnabled(enable);
}

// Checks the head only; the image is not read until Apply. Every return after the busy mark is set
// has to clear it.
void CUpgradePropertyPage::onBrowse() {
    if (IsWorking())
        return;
    CServerConnection& connection = Connection();
    // The keep-alive stays away from the link while a file is chosen and checked.
    connection.setBusy(true);
    Prompt::FileQuestion question;
    question.filter = qtFileFilter(GetNoxModule().LoadLangString(kFileFilter));
    question.initialPath = Path();
    const std::optional<QString> chosen = GetPrompt().PickOpenFile(this, question);
    if (!chosen || chosen->isEmpty()) {
        connection.setBusy(false);
        return;
    }
    const QString path = *chosen;
    // The path is shown before the file is checked, so the field can name a file that was then
    // refused. Apply must not take a filled field as proof of a good file.
    if (m_path)
        m_path->setText(path);
    logWithName(kLogOpening, path);

    QFile file(path);
    UpgradeFileHead head;
    const UpgradeHeadStatus status = file.open(QIODevice::ReadOnly)
                                         ? readUpgradeHead(file, std::uint64_t(file.size()), head)
                                         : UpgradeHeadStatus::Unreadable;
    if (status == UpgradeHeadStatus::Unreadable) {
        logWithName(kLogOpenFailed, path);
        connection.setBusy(false);
        return;
    }
    if (status == UpgradeHeadStatus::Corrupted) {
        logWithName(kLogCorrupted, path);
        connection.setBusy(false);
        showError(kCorruptedCaption, kCorruptedText);
        return;
    }
    // Reached only for a valid head, so the size logged here agrees with the file's real length.
    log(GetNoxModule().LoadLangString(kLogSize).arg(QString::number(double(head.imageSize()) / kBytesPerMegabyte, 'f', 2)));
    // Each arg call fills the lowest numbered marker left, so the order here, format version,
    // major, minor, build, has to match the string's numbering.
    log(GetNoxModule()
            .LoadLangString(kLogVersions)
            .arg(head.header.formatVersion)
            .arg(head.header.firmwareMajor)
            .arg(head.header.firmwareMinor)
            .arg(head.header.buildNumber));
    connection.setBusy(false);
    SetModified(true);
}

void CUpgradePropertyPage::Apply() {
    // One upgrade at a time: the next waits until the gateway's answer to this one.
    if (!IsActive() || IsWorking())
        return;
    const QString path = Path();
    // An empty field has no file name, nor has a path ending in a slash: Apply then does nothing
    // and shows no error.
    if (fileNameOf(path).isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showError(kOpenFailedCaption, kOpenFailedText);
        logWithName(kLogOpenFailed, path);
        return;
    }
    CServerConnection& connection = Connection();
    connection.setBusy(true);
    // Decoded again because the file may have changed since it was browsed. This read also moves
    // the file to byte 36, where readUpgradeImage starts.
    UpgradeFileHead head;
    const UpgradeHeadStatus status = readUpgradeHead(file, std::uint64_t(file.size()), head);
    if (status == UpgradeHeadStatus::Unreadable) {
        connection.setBusy(false);
        showError(kOpenFailedCaption, kOpenFailedText);
        logWithName(kLogOpenFailed, path);
        return;
    }
    std::optional<std::vector<std::uint8_t>> image;
    if (status == UpgradeHeadStatus::Valid)
        image = readUpgradeImage(file, head.imageSize());
    // Covers both a corrupted head, for which no image was read, and an image that came up short
    // or could not be allocated. An image of length zero still counts as present.
    if (!image) {
        showError(kCorruptedCaption, kCorruptedText);
        logWithName(kLogCorrupted, path);
        connection.setBusy(false);
        return;
    }
    // From here on the image lives in memory, so changes to the file while the question is open do
    // not affect what is sent.
    file.close();

    Prompt::Message question;
    question.text = GetNoxModule().LoadLangString(kConfirmText);
    question.caption = GetNoxModule().LoadLangString(kConfirmCaption);
    question.icon = QMessageBox::Warning;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    if (GetPrompt().ShowMessage(this, question) != QMessageBox::Yes) {
        connection.setBusy(false);
        // Declining empties the field, so a further Apply stops at the empty file name until a
        // file is browsed again.
        if (m_path)
            m_path->clear();
        return;
    }

    CServerConnection* link = &connection;
    // The closure owns the image and the sizes, as Apply returns while the transfer runs. It is
    // mutable so that the image can be moved on to the link, not copied. It captures a handle's
    // worth of page access only, never `this`, and the connection by pointer, which has to outlive
    // the worker.
    const bool started = StartWorker([link, sizes = head.upgradeSizes(), image = std::move(*image)](std::uint64_t handle,
                                                                             std::stop_token stop) mutable {
        Post(handle, [](CAdminPropertyPage& page) { static_cast<CUpgradePropertyPage&>(page).onSaveBegin(); });
        const auto result = link->upgradeServer(sizes, std::move(image));
        // The library bounds each step of the transfer; the page waits for its end, so
        // that a long transfer is neither reported failed nor overlapped by another.
        const auto poll = std::chrono::milliseconds(upgradePollMs.load());
        while (!result->waitFor(poll, stop) && !stop.stop_requested()) {
        }
        // A stop request ends the worker without a result for the page. An upgrade that completed
        // just as the stop arrived is still reported below.
        if (stop.stop_requested() && !result->isComplete())
            return;
        const bool succeeded = !result->failed();
        // Acknowledged, the link stays busy until the gateway reports the flashing; on
        // every other road (skipped, refused, failed) the mark this page set goes.
        if (!succeeded)
            link->setBusy(false);
        Post(handle, [succeeded](CAdminPropertyPage& page) {
            static_cast<CUpgradePropertyPage&>(page).onSaveEnd(succeeded);
        });
    });
    // With no worker running nobody else would clear the mark; once started, that duty is the
    // worker's.
    if (!started)
        connection.setBusy(false);
}

// The path and browse controls stay off from here until onSaveEnd, so the file shown remains the
// one being sent.
void CUpgradePropertyPage::onSaveBegin() {
    log(GetNoxModule().LoadLangString(kLogTransferStarted));
    enableFileControls(false);
    PostToDialog(WM_PAGE_SAVE_BEGIN);
}

// Success and failure take the same steps and differ in the log line and in the flag sent to the
// dialog, 1 or 0.
void CUpgradePropertyPage::onSaveEnd(bool succeeded) {
    log(GetNoxModule().LoadLangString(succeeded ? kLogFinished : kLogFailed));
    enableFileControls(true);
    PostToDialog(WM_PAGE_SAVE_END, succeeded ? 1 : 0);
    SetModified(false);
}

}  // namespace orca::admin
