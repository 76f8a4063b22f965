/*
 * Builds the main window and carries commands between its menu, tool bar, tray popup and the
 * document. Create binds the handlers first and then makes the tool bar and the tray, whose clicks
 * go through RunCommand. Hiding and showing share m_hidden, which also chooses the tray entry on
 * offer and turns a repeated request into nothing. A close asks the document before anything is
 * torn down, and m_closeConfirmed decides whether the exit question is part of that.
 */
#include "OrcaMainFrame.h"

#include "AboutDialog.h"
#include "MainFrameDocument.h"
#include "keyboard/KeyboardTesterDialog.h"

#include "NoxMenu.h"
#include "NoxModule.h"
#include "NoxWinApp.h"
#include "ResourceKey.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <array>

namespace {

namespace cmd = orca::command;

// The window's place: the bottom right corner, clear of a task bar at the bottom.
constexpr int kFrameWidth = 250;
constexpr int kFrameHeight = 400;
constexpr int kRightGap = 2;
constexpr int kBottomGap = 32;
constexpr int kLeftGapSmall = 2;
constexpr int kTopGapSmall = 16;
// Smaller desktops get what is left of them between the small gaps.
constexpr int kFullWidthDesktop = 253;
constexpr int kFullHeightDesktop = 417;

// How often the tool bar follows the selection and the links, as an idle update would.
constexpr int kToolBarUpdateMs = 200;

constexpr int kFirstFunctionKey = 112;  // F1
constexpr int kLastFunctionKey = 123;   // F12

// The main menu: a plain bar whose popups are drawn; the tray's popup: drawn, compact.
constexpr int kMainMenuFlags = CNoxMenu::kDefault | CNoxMenu::kKeepLevel | CNoxMenu::kCompact;
constexpr int kTrayMenuFlags = CNoxMenu::kDefault | CNoxMenu::kCompact;

// The command number doubles as the resource id of the button's normal icon, so a command listed
// here needs an icon under the same number.
struct ToolButton {
    int command;  // 0: a separator
    int disabledIcon;
};
constexpr std::array<ToolButton, 9> kToolButtons{{
    {cmd::kAddServer, 141},
    {cmd::kDeleteServer, 142},
    {0, 0},
    {cmd::kMoveUp, 222},
    {cmd::kMoveDown, 221},
    {0, 0},
    {cmd::kLocalSettings, cmd::kLocalSettings},
    {0, 0},
    {cmd::kCloseConfirmed, 143},
}};

// An image that fails to load is left out rather than failing the button; with just the normal one
// present, Qt derives the greyed look from it.
QIcon buttonIcon(int normalId, int disabledId) {
    QIcon icon;
    CIconHandle normal;
    if (normal.Load(COrcaMainFrame::kToolIconSize, COrcaMainFrame::kToolIconSize, normalId))
        icon.addPixmap(normal.GetHandle().pixmap(COrcaMainFrame::kToolIconSize), QIcon::Normal);
    CIconHandle disabled;
    if (disabled.Load(COrcaMainFrame::kToolIconSize, COrcaMainFrame::kToolIconSize, disabledId))
        icon.addPixmap(disabled.GetHandle().pixmap(COrcaMainFrame::kToolIconSize), QIcon::Disabled);
    return icon;
}

}  // namespace

COrcaMainFrame::COrcaMainFrame(CMainFrameDocument& document, CClientSettings& settings, Options options)
    : m_document(document),
      m_settings(settings),
      m_trayAvailable(options.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable())) {}

// Covers a frame destroyed without having been closed; after an accepted close both calls find
// nothing left to do.
COrcaMainFrame::~COrcaMainFrame() {
    CloseKeyboardTester();
    RemoveTrayIcon();
}

// On a 200 x 300 desktop at the origin both small gaps apply: left 2, right 198, top 16 and bottom
// 268, so the window is 196 x 252.
QRect COrcaMainFrame::InitialRect(const QRect& desktop) {
    const int l = desktop.x(), t = desktop.y();
    // Taken from the width and height because QRect::right() and bottom() give the last pixel
    // inside, one less than the edge needed here.
    const int r = l + desktop.width(), b = t + desktop.height();
    const int right = r - kRightGap;
    const int left = r - l >= kFullWidthDesktop ? right - kFrameWidth : l + kLeftGapSmall;
    const int bottom = b - kBottomGap;
    const int top = b - t >= kFullHeightDesktop ? bottom - kFrameHeight : t + kTopGapSmall;
    // A desktop smaller than its gaps would give a negative size: at height 40 the bottom is 8 and
    // the top 16, so the height becomes 0.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

bool COrcaMainFrame::Create() {
    if (!LoadFrame(kResourceId) || !Menu())
        return false;
    Menu()->MakeOwnerDraw(kMainMenuFlags);
    // The handlers and update rules are bound before the tool bar exists, because CreateToolBar
    // ends with a first update of its buttons.
    RouteDocumentCommands();

    // Show is posted, as the window system would deliver the show request.
    OnCommand(cmd::kShow, [this] { QMetaObject::invokeMethod(this, &COrcaMainFrame::ShowFromTray, Qt::QueuedConnection); });
    OnCommand(cmd::kHide, [this] { HideToTray(); });
    OnCommand(cmd::kEnglish, [this] { RunLanguageCommand(cmd::kLanguageEnglish); });
    OnCommand(cmd::kPolish, [this] { RunLanguageCommand(cmd::kLanguagePolish); });
    // The rule ignores the action it is given and sets the mark through the menu, so the mark
    // follows the current language at each update of the item.
    OnUpdateCommand(cmd::kEnglish, [this](QAction&) { UpdateLanguageMark(cmd::kEnglish, orca::kLangEnglish); });
    OnUpdateCommand(cmd::kPolish, [this](QAction&) { UpdateLanguageMark(cmd::kPolish, orca::kLangPolish); });
    OnCommand(cmd::kKeyboardTester, [this] { OpenKeyboardTester(); });
    OnCommand(cmd::kAbout, [this] { ShowAbout(); });

    // Both marks have to be loaded before the first UpdateLanguageMark, which hands one of them to
    // the menu.
    m_otherLanguage.Load(kToolIconSize, kToolIconSize, kOtherLanguageMark);
    m_currentLanguage.Load(kToolIconSize, kToolIconSize, kCurrentLanguageMark);
    UpdateLanguageMark(cmd::kEnglish, orca::kLangEnglish);
    UpdateLanguageMark(cmd::kPolish, orca::kLangPolish);

    if (!CreateToolBar())
        return false;
    CreateTray();

    const QScreen* screen = QGuiApplication::primaryScreen();
    // The screen's full geometry includes the task bar, which is why InitialRect keeps its own
    // bottom gap. Without a screen, 1024 x 768 is assumed and the window lands at (772, 336) with
    // its full 250 x 400.
    const QRect place = InitialRect(screen ? screen->geometry() : QRect(0, 0, 1024, 768));
    resize(place.size());
    move(place.topLeft());
    return true;
}

void COrcaMainFrame::RouteDocumentCommands() {
    // The id is captured by value, since the handlers run long after this call has returned.
    // Running and enabling both go to the document, so the frame keeps no rule of its own for
    // these commands.
    auto route = [this](int id) {
        OnCommand(id, [this, id] { m_document.Commands().RunCommand(id); });
        OnUpdateCommand(id, [this, id](QAction& item) { m_document.Commands().UpdateCommandItem(item, id); });
    };
    for (const int id : cmd::kListCommands)
        route(id);
    // Not one of kListCommands, so it needs its own route.
    route(cmd::kLocalSettings);
    // Close is the document's exit road; without one the close road asks the document.
    OnCommand(cmd::kCloseConfirmed, [this] {
        // The fallback leaves m_closeConfirmed untouched, so closeEvent still has the exit
        // question asked unless CloseConfirmed came before.
        if (!m_document.Commands().RunCommand(cmd::kCloseConfirmed))
            close();
    });
}

bool COrcaMainFrame::CreateToolBar() {
    // The frame owns the bar as its Qt parent; m_toolBar is a plain observer, null until this
    // point.
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolbar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(kToolIconSize, kToolIconSize));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A main window's context menu offers to switch its tool bars off; hiding this action takes
    // the bar out of that menu.
    m_toolBar->toggleViewAction()->setVisible(false);
    for (const ToolButton& button : kToolButtons) {
        if (button.command == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = m_toolBar->addAction(buttonIcon(button.command, button.disabledIcon), QString());
        orca::SetupCommandAction(*action, button.command);
        // The buttons show icons only, so the text is not drawn on them; Qt uses it as the tool
        // tip when an action has none of its own.
        action->setText(orca::CommandToolTip(button.command));
        const int id = button.command;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        if (QWidget* widget = m_toolBar->widgetForAction(action))
            widget->setFixedSize(kToolButtonSize, kToolButtonSize);
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    UpdateToolBar();
    // As a child of the frame the timer ends with it, so no update can arrive for a destroyed
    // window.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &COrcaMainFrame::UpdateToolBar);
    timer->start(kToolBarUpdateMs);
    return true;
}

void COrcaMainFrame::UpdateToolBar() {
    if (!m_toolBar)
        return;
    // An action with id 0 is passed over; the separators were never given a command.
    for (QAction* action : m_toolBar->actions())
        if (const int id = CCommandTarget::CommandId(action))
            UpdateCommandItem(*action, id);
}

// The menu is made and updated even without a tray, so TrayMenu works either way. If its resource
// does not load, the icon still appears, just without a menu.
void COrcaMainFrame::CreateTray() {
    m_trayMenu = std::make_unique<CNoxMenu>();
    if (m_trayMenu->LoadMenu(kTrayMenuId) && m_trayMenu->GetSubMenu(0)) {
        CNoxMenu* popup = m_trayMenu->GetSubMenu(0);
        popup->MakeOwnerDraw(kTrayMenuFlags);
        AttachPopupState(popup->GetMenu());
        connect(m_trayMenu.get(), &CNoxMenu::Command, this, [this](int id) { RunCommand(id); });
    }
    UpdateTrayMenu();
    // Leaving m_tray null is what tells HideToTray and changeEvent to work with a minimised window
    // instead.
    if (!m_trayAvailable)
        return;
    m_tray = std::make_unique<QSystemTrayIcon>(GetNoxModule().LoadLangIcon(kResourceId, 16, 16));
    m_tray->setToolTip(GetNoxModule().LoadLangString(kResourceId));
    // The icon does not take ownership of the menu. m_trayMenu holds it, and the destructor
    // removes the icon before the members go.
    if (QMenu* menu = TrayMenu())
        m_tray->setContextMenu(menu);
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, &COrcaMainFrame::OnTrayActivated);
    m_tray->show();
}

QMenu* COrcaMainFrame::TrayMenu() const {
    CNoxMenu* popup = m_trayMenu ? m_trayMenu->GetSubMenu(0) : nullptr;
    return popup ? popup->GetMenu() : nullptr;
}

void COrcaMainFrame::UpdateTrayMenu() {
    if (!m_trayMenu)
        return;
    // The menu offers the one of Show and Hide that applies.
    if (QAction* show = m_trayMenu->FindAction(cmd::kShow))
        show->setVisible(m_hidden);
    if (QAction* hide = m_trayMenu->FindAction(cmd::kHide))
        hide->setVisible(!m_hidden);
}

// A repeated call returns at once. With the icon gone, a later HideToTray minimises the window, so
// it can still be reached.
void COrcaMainFrame::RemoveTrayIcon() {
    if (!m_tray)
        return;
    m_tray->hide();
    m_tray.reset();
}

void COrcaMainFrame::HideToTray() {
    if (m_hidden)
        return;
    // Set before the window changes: showMinimized raises a state change, and changeEvent would
    // otherwise post a second HideToTray.
    m_hidden = true;
    // Without a tray the window is only minimised, so that the task bar brings it back.
    if (m_tray)
        hide();
    else if (!isMinimized())
        showMinimized();
    m_document.ShowAllWindows(kHideAll);
    UpdateTrayMenu();
}

void COrcaMainFrame::ShowFromTray() {
    if (!m_hidden)
        return;
    // Cleared before showNormal, so that the state change it causes is not taken for the user
    // restoring a hidden window.
    m_hidden = false;
    showNormal();
    // Restoring alone need not bring the window to the front, hence the raise and the activation.
    raise();
    activateWindow();
    m_document.ShowAllWindows(kRestoreAll);
    UpdateTrayMenu();
}

// A double click can be preceded by a Trigger, so a single click must leave m_hidden alone. It
// brings a shown window forward and does nothing for a hidden one.
void COrcaMainFrame::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            if (!m_hidden) {
                raise();
                activateWindow();
            }
            break;
        case QSystemTrayIcon::DoubleClick:
            RunCommand(m_hidden ? cmd::kShow : cmd::kHide);
            break;
        default:
            break;
    }
}

void COrcaMainFrame::changeEvent(QEvent* event) {
    CNoxModuleFrameWnd::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // The old state tells a restore from other changes, such as maximising. Without a tray, a
    // window going from minimised to not minimised while m_hidden is set was brought back from the
    // task bar, so the panels and dialogs must return too.
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Leaving the state change handler first: hiding a window inside it confuses
    // some window managers.
    if (isMinimized() && !m_hidden)
        QMetaObject::invokeMethod(this, &COrcaMainFrame::HideToTray, Qt::QueuedConnection);
    else if (!isMinimized() && (change->oldState() & Qt::WindowMinimized) && m_hidden && !m_tray)
        QMetaObject::invokeMethod(this, &COrcaMainFrame::ShowFromTray, Qt::QueuedConnection);
}

void COrcaMainFrame::OnFunctionKey(int virtualKey) {
    if (virtualKey >= kFirstFunctionKey && virtualKey <= kLastFunctionKey)
        m_document.OnFunctionKey(virtualKey);
}

// Skips the question, not the document: closeEvent still calls ExitApplication, with ask false,
// and a refusal keeps the window open.
void COrcaMainFrame::CloseConfirmed() {
    m_closeConfirmed = true;
    close();
}

void COrcaMainFrame::closeEvent(QCloseEvent* event) {
    // The document decides before the tester and the tray icon go, so a refused close leaves the
    // window working as before.
    if (!m_document.ExitApplication(!m_closeConfirmed)) {
        event->ignore();
        return;
    }
    // Once the document has agreed, a further close event no longer asks the question.
    m_closeConfirmed = true;
    CloseKeyboardTester();
    RemoveTrayIcon();
    event->accept();
    // Emitted last, when the tester and the icon are gone, so a receiver may end the program.
    emit Closed();
}

// Command and language are separate numbers: the first finds the menu item, the second is compared
// with the thread's language.
void COrcaMainFrame::UpdateLanguageMark(int command, int language) {
    if (!Menu())
        return;
    const CIconHandle& mark = CNoxModule::ThreadLanguage() == language ? m_currentLanguage : m_otherLanguage;
    Menu()->SetItemIcon(command, mark.GetHandle());
}

void COrcaMainFrame::RunLanguageCommand(int languageCommand) {
    // A module that is not a CNoxWinApp has no language command to run, and the choice then does
    // nothing.
    if (auto* app = dynamic_cast<CNoxWinApp*>(&GetNoxModule()))
        app->OnLanguageCommand(languageCommand);
}

void COrcaMainFrame::OpenKeyboardTester() {
    if (CKeyboardTesterDialog::Current())
        return;
    CKeyboardTesterDialog::Open(this, m_settings);
}

// Deleting the tester joins its worker thread and clears the pointer behind Current, so no reading
// is under way afterwards.
void COrcaMainFrame::CloseKeyboardTester() {
    if (CKeyboardTesterDialog* tester = CKeyboardTesterDialog::Current())
        delete tester;
}

void COrcaMainFrame::ShowAbout() {
    CAboutDialog about;
    about.DoModal();
}
