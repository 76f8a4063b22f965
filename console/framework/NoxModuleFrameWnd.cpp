#include "NoxModuleFrameWnd.h"

#include "NoxModule.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>

namespace orca {

namespace {

constexpr int kFrameIconSize = 32;
constexpr int kChildIconSize = 16;

void fillMenu(QMenu& menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        switch (item.type) {
        case MenuItem::Type::Separator:
            menu.addSeparator();
            break;
        case MenuItem::Type::Popup:
            fillMenu(*menu.addMenu(item.text), item.items);
            break;
        case MenuItem::Type::Command: {
            // "Text\tShortcut": the shortcut text is shown, the accelerator table acts.
            const QString text = item.text.section(u'\t', 0, 0);
            QAction* action = menu.addAction(text);
            SetupCommandAction(*action, item.id);
            action->setCheckable(item.has(QStringLiteral("checked")));
            action->setChecked(item.has(QStringLiteral("checked")));
            action->setEnabled(!item.has(QStringLiteral("grayed")));
            if (item.has(QStringLiteral("default")))
                menu.setDefaultAction(action);
            break;
        }
        }
    }
}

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

void BuildMenuBar(QMenuBar& bar, const MenuTemplate& layout, CCommandTarget& target) {
    for (const MenuItem& item : layout.items) {
        if (item.type == MenuItem::Type::Popup) {
            QMenu* popup = bar.addMenu(item.text);
            fillMenu(*popup, item.items);
            target.AttachPopup(popup);
        } else if (item.type == MenuItem::Type::Command) {
            QAction* action = bar.addAction(item.text.section(u'\t', 0, 0));
            SetupCommandAction(*action, item.id);
            const int id = item.id;
            QObject::connect(action, &QAction::triggered, &bar, [&target, id] { target.RunCommand(id); });
        }
    }
}

}  // namespace orca

CNoxModuleFrameWnd::CNoxModuleFrameWnd(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {}

bool CNoxModuleFrameWnd::LoadFrame(int resourceId) {
    m_resourceId = resourceId;
    const bool titled = orca::loadTitleAndIcon(*this, resourceId, orca::kFrameIconSize);
    const std::optional<orca::MenuTemplate> menu = GetNoxModule().LoadLangMenu(resourceId);
    if (menu)
        orca::BuildMenuBar(*menuBar(), *menu, *this);
    LoadAccelTable(resourceId);
    return menu.has_value() || titled;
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
