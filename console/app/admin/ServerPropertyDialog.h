#pragma once
// The window in which an administrator administers one gateway: the administration
// pages in their fixed order, the progress of their work, the keep-alive of the
// administrator's link, the function keys passed on to the main window, and the
// log-off when the window is closed.

#include <QIcon>
#include <QTimer>

#include <functional>
#include <thread>

#include "NoxPropertyDialog.h"

class CServerConnection;
class QProgressBar;

namespace orca::admin {

class CServerPropertyDialog : public CNoxPropertyDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 159;
    static constexpr int kIdProgress = 1062;
    static constexpr int kIdSeparator = 30000;
    static constexpr int kWindowIconId = 162;
    /// The virtual-key codes of F1 and F12.
    static constexpr int kVkF1 = 112;
    static constexpr int kVkF12 = 123;

    /// Gets F1 to F12 pressed anywhere in the dialog, queued, as virtual-key codes.
    using FunctionKeyHandler = std::function<void(int virtualKey)>;
    /// Runs the closing's link work (clear the radio properties, then queue the
    /// disconnect) off the UI thread: a request in hand holds the lock the clearing takes.
    using TeardownRunner = std::function<void(std::function<void()> work)>;

    /// The connection is borrowed and must outlive the dialog.
    explicit CServerPropertyDialog(CServerConnection& connection, QWidget* parent = nullptr);
    ~CServerPropertyDialog() override;

    void SetFunctionKeyHandler(FunctionKeyHandler handler) { m_functionKeys = std::move(handler); }
    void SetTeardownRunner(TeardownRunner runner) { m_teardown = std::move(runner); }

    /// The closing steps (the close box's): stop the keep-alive, log off, store the
    /// window's position, hide. Once; the dialog is then closed for good.
    void CloseDialog();
    bool IsClosed() const { return m_closed; }

    CServerConnection& Connection() const { return m_connection; }
    QProgressBar* ProgressBar() const;
    /// Whether the keep-alive runs.
    bool IsWatching() const { return m_watch.isActive(); }

signals:
    /// The closing steps have run.
    void closed();

protected:
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The administration pages in list order.
    void addPages();
    void onPageMessage(int message, int wParam);
    /// OK and the page list follow `locked`; Cancel and Apply never do.
    void lockForWork(bool locked);
    void watchConnection();

    CServerConnection& m_connection;
    QIcon m_smallIcon;
    QIcon m_bigIcon;
    QTimer m_watch;
    FunctionKeyHandler m_functionKeys;
    TeardownRunner m_teardown;
    /// Runs the teardown when no runner was given.
    std::jthread m_ownTeardown;
    bool m_closed = false;
};

}  // namespace orca::admin
