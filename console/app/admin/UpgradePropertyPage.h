#pragma once
// The fifth administration page: a firmware upgrade file chosen and checked, its
// versions and size logged, and on Apply, after a confirmation, its image handed to the
// gateway.

#include <QString>

#include <atomic>
#include <cstdint>

#include "AdminPropertyPage.h"

class QLineEdit;
class QPlainTextEdit;

namespace orca::admin {

class CUpgradePropertyPage : public CAdminPropertyPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 163;
    static constexpr int kCaptionId = 170;
    static constexpr int kListIconId = 161;

    enum ControlId : int {
        kIdLogLabel = 30000,
        kIdLog = 1113,
        kIdPathLabel = 30001,
        kIdPath = 1065,
        kIdBrowse = 1047,
    };
    static constexpr int kOpenFailedCaption = 171;
    static constexpr int kOpenFailedText = 172;
    static constexpr int kCorruptedCaption = 173;
    static constexpr int kCorruptedText = 174;
    static constexpr int kLogOpening = 175;
    static constexpr int kLogSize = 176;
    static constexpr int kLogTransferStarted = 177;
    static constexpr int kLogOpenFailed = 178;
    static constexpr int kLogCorrupted = 179;
    static constexpr int kLogFinished = 180;
    static constexpr int kLogFailed = 205;
    static constexpr int kLogVersions = 206;
    static constexpr int kFileFilter = 207;
    static constexpr int kConfirmCaption = 208;
    static constexpr int kConfirmText = 209;
    static constexpr int kBrowseIconId = 188;
    /// The log's monospace font, in pixels.
    static constexpr int kLogFontPixels = 14;

    /// How often the worker looks whether its page is going away while the upgrade
    /// runs (the upgrade itself is bounded by the library's steps).
    static inline std::atomic<int> upgradePollMs{200};

    explicit CUpgradePropertyPage(CServerConnection& connection);

    void OnInitialUpdate() override;
    /// Loads the checked file again and, once confirmed, starts the upgrade.
    void Apply() override;

    QString LogText() const;
    QString Path() const;

private:
    void onBrowse();
    void onSaveBegin();
    void onSaveEnd(bool succeeded);
    void log(const QString& line);
    /// A string of the table, the file name put in as text.
    void logWithName(int stringId, const QString& path);
    /// Shows an error box of the string table.
    void showError(int captionId, int textId);
    void enableFileControls(bool enable);

    QPlainTextEdit* m_log = nullptr;
    QLineEdit* m_path = nullptr;
};

}  // namespace orca::admin
