/*
 * Keeps two maps by command id, one of handlers and one of updates, and connects menus to them.
 * Opening an attached menu refreshes its items through updateItem; choosing an item runs its
 * handler through RunCommand. The menu connections capture this object, so it must outlive the
 * menus attached to it.
 */
#include "CommandTarget.h"

#include "NoxMenu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <vector>

// A second registration for the same id replaces the first.
void CCommandTarget::OnCommand(int id, std::function<void()> handler) { m_handlers[id] = std::move(handler); }

void CCommandTarget::OnUpdateCommand(int id, std::function<void(QAction&)> update) {
    m_updates[id] = std::move(update);
}

bool CCommandTarget::HasCommandHandler(int id) const { return m_handlers.count(id) != 0; }

bool CCommandTarget::RunCommand(int id) {
    const auto it = m_handlers.find(id);
    if (it == m_handlers.end())
        return false;
    // A copy: the handler may replace itself or close the window.
    const auto handler = it->second;
    handler();
    return true;
}

int CCommandTarget::CommandId(const QAction* action) { return CNoxMenu::CommandId(action); }

void CCommandTarget::SetCommandId(QAction* action, int id) { action->setData(id); }

void CCommandTarget::updateItem(QAction& item, int id) const {
    if (id >= kFirstSystemCommand)
        return;
    // The default comes first so that the command's own update can override it.
    item.setEnabled(HasCommandHandler(id));
    const auto update = m_updates.find(id);
    if (update != m_updates.end())
        update->second(item);
}

void CCommandTarget::UpdatePopupState(QMenu& popup) const {
    // An update may remove items: walk a snapshot and skip what has gone.
    std::vector<QPointer<QAction>> items;
    for (QAction* a : popup.actions())
        items.emplace_back(a);
    for (const QPointer<QAction>& item : items) {
        // The pointer test catches deleted items, the lookup those taken out of the popup but
        // still alive.
        if (!item || item->isSeparator() || !popup.actions().contains(item.data()))
            continue;
        if (QMenu* sub = item->menu()) {
            const QList<QAction*> subItems = sub->actions();
            // An empty sub-menu, or one that starts with another sub-menu, has no first command to
            // follow, so its item keeps its state.
            if (subItems.isEmpty() || subItems.front()->menu())
                continue;
            const int first = CommandId(subItems.front());
            if (first != 0)
                updateItem(*item, first);
            continue;
        }
        // An item without a command has id 0 and is greyed unless a handler is registered for 0.
        updateItem(*item, CommandId(item));
    }
}

void CCommandTarget::AttachPopupState(QMenu* menu) {
    QPointer<QMenu> guarded(menu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, guarded] {
        if (guarded)
            UpdatePopupState(*guarded);
    });
    // Only sub-menus present now are attached; one added later needs its own call.
    for (QAction* a : menu->actions())
        if (a->menu())
            AttachPopupState(a->menu());
}

void CCommandTarget::AttachPopup(QMenu* popup) {
    AttachPopupState(popup);
    // A sub-menu's choice reaches the top popup too: one route for all of them.
    QObject::connect(popup, &QMenu::triggered, popup, [this](QAction* action) {
        // An item that opens a sub-menu is no command of its own.
        if (!action->menu())
            RunCommand(CommandId(action));
    });
}
