/*
 * Hosts the administration pages for one connection and turns their messages into a busy bar and a
 * locked OK button and page list. OnInitDialog builds the pages, installs an application-wide key
 * filter and starts the keep-alive timer; CloseDialog undoes the last two, retires the pages and
 * hands the link's teardown to a runner or to its own thread. The closed flag makes closing a
 * single pass, whether it comes from the close box, a caller or the destructor.
 */
#include "ServerPropertyDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "AdminPropertyPage.h"
#include "MainConfigPropertyPage.h"
#include "NoxModule.h"
#include "ServerConnection.h"
#include "RS232PropertyPage.h"
#include "RemoteOperationsPropertyPage.h"
#include "ServerUsersPropertyPage.h"
#include "UpgradePropertyPage.h"

namespace orca::admin {

CServerPropertyDialog::CServerPropertyDialog(CServerConnection& connection, QWidget* parent)
    : CNoxPropertyDialog(kTemplateId, parent), m_connection(connection) {
    // Read once here: a later change of the period does not reach this dialog.
    m_watch.setInterval(AdminTimings::watchPeriodMs.load());
    connect(&m_watch, &QTimer::timeout, this, &CServerPropertyDialog::watchConnection);
}

CServerPropertyDialog::~CServerPropertyDialog() {
    // A dialog that was never created skips the closing steps. After this body, the destruction of
    // m_ownTeardown joins its thread, so the destructor waits for the disconnect call to return.
    if (IsCreated() && !m_closed)
        CloseDialog();
    m_watch.stop();
}

QProgressBar* CServerPropertyDialog::ProgressBar() const {
    return qobject_cast<QProgressBar*>(GetDlgItem(kIdProgress));
}

bool CServerPropertyDialog::OnInitDialog() {
    const bool ready = CNoxPropertyDialog::OnInitDialog();

    CResizeTemplate& resize = ResizeTemplate();
    resize.AddItem(kIdPageList, CResizeTemplate::Keep, CResizeTemplate::Stretch);
    resize.AddItem(kIdPageFrame, CResizeTemplate::Stretch, CResizeTemplate::Stretch);
    resize.AddItem(kIdSeparator, CResizeTemplate::Stretch, CResizeTemplate::Move);
    for (const int button : {kIdOkButton, kIdCancelButton, kIdApplyButton})
        resize.AddItem(button, CResizeTemplate::Move, CResizeTemplate::Move);
    resize.AddItem(kIdProgress, CResizeTemplate::Stretch, CResizeTemplate::Move);

    m_smallIcon = GetNoxModule().LoadLangIcon(kWindowIconId, 16, 16);
    m_bigIcon = GetNoxModule().LoadLangIcon(kWindowIconId, 32, 32);
    QIcon windowIcon;
    for (const auto& [icon, size] : {std::pair{&m_smallIcon, 16}, std::pair{&m_bigIcon, 32}})
        if (!icon->isNull())
            windowIcon.addPixmap(icon->pixmap(size, size));
    setWindowIcon(windowIcon);

    addPages();

    if (QProgressBar* progress = ProgressBar()) {
        progress->setRange(0, 0);  // busy: the pages report no position
        progress->hide();
    }
    if (const QScreen* desktop = screen()) {
        QRect placed = frameGeometry();
        placed.moveCenter(desktop->availableGeometry().center());
        move(placed.topLeft());
    }
    qApp->installEventFilter(this);
    m_watch.start();
    return ready;
}

void CServerPropertyDialog::addPages() {
    auto add = [this](CAdminPropertyPage* page) {
        // Connected before AddPage, so nothing the page emits while being added is lost; queued,
        // so the dialog reacts from the event loop and not inside the page's call.
        connect(page, &CAdminPropertyPage::dialogMessage, this, &CServerPropertyDialog::onPageMessage,
                Qt::QueuedConnection);
        AddPage(page);
    };
    add(new CMainConfigPropertyPage(m_connection));
    add(new CServerUsersPropertyPage(m_connection));
    add(new CRS232PropertyPage(m_connection));
    add(new CRemoteOperationsPropertyPage(m_connection));
    add(new CUpgradePropertyPage(m_connection));
}

// The lock is a plain on and off, not a count: one end unlocks whatever began before it.
// Pass-through locks without the busy bar.
void CServerPropertyDialog::onPageMessage(int message, int /*wParam*/) {
    QProgressBar* progress = ProgressBar();
    switch (message) {
    case WM_PAGE_LOAD_BEGIN:
    case WM_PAGE_SAVE_BEGIN:
        if (progress)
            progress->show();
        lockForWork(true);
        break;
    case WM_PAGE_LOAD_END:
    case WM_PAGE_SAVE_END:
        if (progress)
            progress->hide();
        lockForWork(false);
        break;
    case WM_PASSTHROUGH_STOPPED: lockForWork(false); break;
    case WM_PASSTHROUGH_STARTED: lockForWork(true); break;
    default: break;
    }
}

void CServerPropertyDialog::lockForWork(bool locked) {
    if (QWidget* ok = GetDlgItem(kIdOkButton))
        ok->setEnabled(!locked);
    if (QListWidget* list = PageList())
        list->setEnabled(!locked);
}

void CServerPropertyDialog::watchConnection() {
    if (m_connection.isAlive() && m_connection.isConnected() && !m_connection.isBroken())
        m_connection.testConnection();
}

bool CServerPropertyDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || m_closed)
        return false;
    // The filter sees the whole application's events, so keys of other windows and objects that
    // are not widgets pass through.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key < Qt::Key_F1 || key > Qt::Key_F12)
        return false;
    if (m_functionKeys) {
        // F5 gives 112 + 4 = 116.
        const int virtualKey = kVkF1 + (key - Qt::Key_F1);
        // Queued with its own copy of the handler, so it runs after this key event is finished and
        // is dropped if the dialog is destroyed first.
        QMetaObject::invokeMethod(
            this, [handler = m_functionKeys, virtualKey] { handler(virtualKey); }, Qt::QueuedConnection);
    }
    // The key is swallowed even when no handler is set.
    return true;
}

void CServerPropertyDialog::closeEvent(QCloseEvent* event) {
    // Ignored so that Qt does not close the window itself; CloseDialog hides it.
    event->ignore();
    CloseDialog();
}

void CServerPropertyDialog::CloseDialog() {
    if (m_closed)
        return;
    // Set first, so a second call, such as one made from a slot on closed, returns at once.
    m_closed = true;
    m_watch.stop();
    qApp->removeEventFilter(this);
    // Nothing a page's worker still posts may reach it: a late failure would show a
    // message over a dialog that has gone.
    for (CNoxPropertyPage* page : Pages())
        if (auto* admin = qobject_cast<CAdminPropertyPage*>(page))
            admin->Retire();

    // Clearing takes the link's state lock, which a request in hand holds until it
    // ends: never on this thread. The disconnect goes after the command in hand.
    CServerConnection* connection = &m_connection;
    auto work = [connection] {
        connection->clearRadioProperties();
        connection->disconnect();
    };
    if (m_teardown)
        m_teardown(std::move(work));
    else
        m_ownTeardown = std::jthread(std::move(work));

    // A maximized or minimized window stores the corner it would return to, not the one it has
    // now.
    const QPoint corner = isMaximized() || isMinimized() ? normalGeometry().topLeft() : frameGeometry().topLeft();
    m_connection.setWindowPosX(corner.x());
    m_connection.setWindowPosY(corner.y());
    hide();
    emit closed();
}

}  // namespace orca::admin
