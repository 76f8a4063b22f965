#pragma once
// Handlers and update handlers of a window by command ID. A popup shown for
// the window asks them for its items' state just before it opens: an item
// whose command nobody handles is greyed, system commands are left alone, and
// an item opening a sub-menu follows that sub-menu's first command.

#include <QPointer>

#include <functional>
#include <map>

class QAction;
class QMenu;

class CCommandTarget {
public:
    /// Commands from 0xF000 up are the window system's own; popups leave them untouched.
    static constexpr int kFirstSystemCommand = 0xF000;

    virtual ~CCommandTarget() = default;

    void OnCommand(int id, std::function<void()> handler);
    /// Decides the state of the command's menu items (enable, check, text).
    void OnUpdateCommand(int id, std::function<void(QAction&)> update);
    bool HasCommandHandler(int id) const;
    /// Runs the command's handler; false when there is none.
    bool RunCommand(int id);

    /// Brings one item that carries command `id` up to date, as a popup does.
    void UpdateCommandItem(QAction& item, int id) const { updateItem(item, id); }
    /// Brings every item of `popup` up to date.
    void UpdatePopupState(QMenu& popup) const;
    /// Updates `popup` and its sub-menus whenever they are about to show.
    void AttachPopupState(QMenu* popup);
    /// The same, and routes the popup's commands here.
    void AttachPopup(QMenu* popup);

    /// The command ID of a menu item (its data, as CNoxMenu keeps it), 0 when it has none.
    static int CommandId(const QAction* action);
    static void SetCommandId(QAction* action, int id);

private:
    void updateItem(QAction& item, int id) const;

    std::map<int, std::function<void()>> m_handlers;
    std::map<int, std::function<void(QAction&)>> m_updates;
};
