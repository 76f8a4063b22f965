#pragma once
// The console's main window: the server list under a tool bar, the main menu, the
// tray icon that the window (with every radio panel and administration dialog) hides
// into, the function keys that other console windows pass on, and the close road into
// the document's exit road.

#include "FrameCommands.h"
#include "IconHandle.h"
#include "NoxModuleFrameWnd.h"

#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class CClientSettings;
class CMainFrameDocument;
class CNoxMenu;
class QToolBar;

class COrcaMainFrame : public CNoxModuleFrameWnd {
    Q_OBJECT
public:
    static constexpr int kResourceId = 128;
    static constexpr int kTrayMenuId = 134;
    static constexpr int kCurrentLanguageMark = 213;
    static constexpr int kOtherLanguageMark = 215;
    static constexpr int kToolIconSize = 16;
    static constexpr int kToolButtonSize = 24;
    /// SW_HIDE and SW_RESTORE, as the document's ShowAllWindows takes them.
    static constexpr int kHideAll = 0;
    static constexpr int kRestoreAll = 9;

    struct Options {
        /// Whether the desktop has a tray; unset: ask Qt.
        std::optional<bool> trayAvailable;
    };

    COrcaMainFrame(CMainFrameDocument& document, CClientSettings& settings, Options options);
    COrcaMainFrame(CMainFrameDocument& document, CClientSettings& settings)
        : COrcaMainFrame(document, settings, Options{}) {}
    ~COrcaMainFrame() override;

    /// Title, menu, tool bar, tray icon and the initial rectangle; false when one of
    /// them cannot be made.
    bool Create();

    /// Where the window starts on a desktop of that rectangle: 250 x 400 in its bottom
    /// right corner, or what is left of a smaller one.
    static QRect InitialRect(const QRect& desktop);

    bool IsHidden() const { return m_hidden; }
    /// Whether hiding goes into the tray (else the window is minimised).
    bool HasTray() const { return m_trayAvailable; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QSystemTrayIcon* TrayIcon() const { return m_tray.get(); }
    /// The tray's menu as it is now: Show or Hide, and Close.
    QMenu* TrayMenu() const;
    /// Brings the tool bar's buttons up to date with the selection and the links.
    void UpdateToolBar();

public slots:
    /// Hides the window with every radio panel and administration dialog (command 1201).
    void HideToTray();
    /// Brings them back (command 1200).
    void ShowFromTray();
    /// F1 to F12 (virtual-key codes 112 to 123) that a console window passed on; other
    /// keys are ignored.
    void OnFunctionKey(int virtualKey);
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
    /// Closes without the exit question: the exit road's end, the session's end.
    void CloseConfirmed();
    /// Removes the tray icon at once (a forced end of the process).
    void RemoveTrayIcon();

signals:
    /// The close road ended with the window closed: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool CreateToolBar();
    void CreateTray();
    void UpdateTrayMenu();
    void RouteDocumentCommands();
    void UpdateLanguageMark(int command, int language);
    void RunLanguageCommand(int languageCommand);
    void OpenKeyboardTester();
    void ShowAbout();
    void CloseKeyboardTester();

    CMainFrameDocument& m_document;
    CClientSettings& m_settings;
    const bool m_trayAvailable;
    bool m_hidden = false;
    bool m_closeConfirmed = false;
    QToolBar* m_toolBar = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<CNoxMenu> m_trayMenu;
    CIconHandle m_otherLanguage;
    CIconHandle m_currentLanguage;
};
