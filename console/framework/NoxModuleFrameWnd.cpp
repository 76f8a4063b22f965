/*
 * Builds window frames from one resource ID, which selects the title string, the icon, the menu
 * and the accelerator table, all read through GetNoxModule(). Menu picks and accelerator keys both
 * end in the window's RunCommand. Status and tool tips come from cutting a command's string at its
 * first newline, and a loaded menu is walked recursively to hand them to its items.
 */
#include "NoxModuleFrameWnd.h"

#include "NoxMenu.h"
#include "NoxModule.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>

namespace orca {

namespace {

constexpr int kFrameIconSize = 32;
constexpr int kChildIconSize = 16;

// The actions belong to the window, while each connection keeps a reference to the target, which
// must therefore live as long as the window; here both are the same frame object.
QList<QAction*> acceleratorActions(QWidget& window, int resourceId, CCommandTarget& target) {
    QList<QAction*> made;
    const auto table = GetNoxModule().LoadModuleAccelerators(resourceId);
    if (!table)
        return made;
    for (const Accelerator& a : *table) {
        auto* action = new QAction(&window);
        action->setShortcut(a.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        CCommandTarget::SetCommandId(action, a.command);
        const int command = a.command;
        QObject::connect(action, &QAction::triggered, &window, [&target, command] { target.RunCommand(command); });
        // A shortcut fires only once its action is added to a widget; being the window's child is
        // not enough.
        window.addAction(action);
        made << action;
    }
    return made;
}

// The title part of the frame's string and its icon; false when there is no title.
bool loadTitleAndIcon(QWidget& window, int resourceId, int iconSize) {
    const QString title = FrameTitle(resourceId);
    if (!title.isEmpty())
        window.setWindowTitle(title);
    const QIcon icon = GetNoxModule().LoadLangIcon(resourceId, iconSize, iconSize);
    if (!icon.isNull())
        window.setWindowIcon(icon);
    return !title.isEmpty();
}

}  // namespace

QString CommandStatusTip(int commandId) {
    const QString text = GetNoxModule().LoadLangString(commandId);
    const qsizetype newline = text.indexOf(u'\n');
    // "Save the file\nSave" gives "Save the file"; a string with no newline gives no prompt,
    // whereas FrameTitle takes such a string whole.
    return newline < 0 ? QString() : text.left(newline);
}

QString CommandToolTip(int commandId) {
    const QString text = GetNoxModule().LoadLangString(commandId);
    const qsizetype newline = text.indexOf(u'\n');
    return newline < 0 ? QString() : text.mid(newline + 1);
}

QString FrameTitle(int resourceId) { return GetNoxModule().LoadLangString(resourceId).section(u'\n', 0, 0); }

void SetupCommandAction(QAction& action, int commandId) {
    CCommandTarget::SetCommandId(&action, commandId);
    action.setStatusTip(CommandStatusTip(commandId));
    const QString tip = CommandToolTip(commandId);
    if (!tip.isEmpty())
        action.setToolTip(tip);
}

void SetupCommandTips(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        // An item that opens a sub-menu gets no tips itself, and items with command ID 0 are
        // passed over.
        if (QMenu* sub = action->menu())
            SetupCommandTips(*sub);
        else if (const int id = CCommandTarget::CommandId(action))
            SetupCommandAction(*action, id);
    }
}

}  // namespace orca

CNoxModuleFrameWnd::CNoxModuleFrameWnd(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {}

CNoxModuleFrameWnd::~CNoxModuleFrameWnd() = default;

bool CNoxModuleFrameWnd::LoadFrame(int resourceId) {
    m_resourceId = resourceId;
    const bool titled = orca::loadTitleAndIcon(*this, resourceId, orca::kFrameIconSize);
    auto menu = std::make_unique<CNoxMenu>();
    const bool loaded = menu->LoadMenu(resourceId);
    if (loaded) {
        // Clearing first lets a second LoadFrame replace the bar's items instead of adding to
        // them, and it happens before m_menu lets go of the old menu below.
        menuBar()->clear();
        menu->FillMenuBar(menuBar());
        orca::SetupCommandTips(*menu->GetMenu());
        for (QAction* item : menuBar()->actions())
            if (QMenu* popup = item->menu())
                AttachPopupState(popup);
        connect(menu.get(), &CNoxMenu::Command, this, [this](int id) { RunCommand(id); });
        m_menu = std::move(menu);
    }
    // Runs whether or not a menu was found, and does not affect the result: a frame with
    // accelerators alone still returns false.
    LoadAccelTable(resourceId);
    return loaded || titled;
}

bool CNoxModuleFrameWnd::LoadAccelTable(int resourceId) { return !orca::acceleratorActions(*this, resourceId, *this).isEmpty(); }

CNoxModuleMDIFrameWnd::CNoxModuleMDIFrameWnd(QWidget* parent)
    : CNoxModuleFrameWnd(parent), m_area(new QMdiArea(this)) {
    setCentralWidget(m_area);
}

CNoxModuleMDIChildWnd::CNoxModuleMDIChildWnd(QWidget* parent) : QMdiSubWindow(parent) {}

bool CNoxModuleMDIChildWnd::LoadFrame(int resourceId) {
    const bool titled = orca::loadTitleAndIcon(*this, resourceId, orca::kChildIconSize);
    orca::acceleratorActions(*this, resourceId, *this);
    return titled;
}
