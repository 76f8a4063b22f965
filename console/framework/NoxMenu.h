#pragma once

#include "MenuTemplate.h"
#include "ResourceKey.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <vector>

class QAction;
class QMenuBar;

/// A menu built from a menu layout in the UI language whose popups the console
/// draws itself (NoxMenuStyle): a shaded icon column with each command's 16 x 16
/// icon, a tick for checked items, the selection filled and framed.
///
/// The top level of a loaded menu is a holder of its items; a main window puts them
/// on its bar (FillMenuBar), a context menu takes one popup (GetSubMenu). Qt tracks
/// the popups, their keys, mnemonics and checks.
class CNoxMenu : public QObject {
    Q_OBJECT
public:
    /// MakeOwnerDraw flags.
    static constexpr int kDefault = 1;    ///< set by every caller; no effect of its own
    static constexpr int kKeepLevel = 2;  ///< this level stays plain (a bar); popups are drawn
    static constexpr int kCompact = 4;    ///< no icon column, no shading, narrower items
    static constexpr int kNoIcons = 8;    ///< no icons loaded for the commands

    explicit CNoxMenu(QObject* parent = nullptr);
    ~CNoxMenu() override;

    /// Builds the menu from the layout `id` with texts in the thread's language;
    /// false when no layout parses.
    bool LoadMenu(const orca::ResourceKey& id);
    /// Builds the menu from a parsed layout.
    void Build(const orca::MenuTemplate& layout);

    QMenu* GetMenu() const { return menu_; }
    /// The wrapper of the popup at `position`: the same object every time; nullptr
    /// when that item is no popup.
    CNoxMenu* GetSubMenu(int position);
    /// Puts the top level's items on a bar.
    void FillMenuBar(QMenuBar* bar) const;

    void MakeOwnerDraw(int flags);
    int Flags() const { return flags_; }

    /// The icon of a command, replacing an earlier one.
    void SetItemIcon(int command, const QIcon& icon);
    QIcon ItemIcon(int command) const { return icons_.value(command); }

    /// The action of a command anywhere in the menu, or nullptr.
    QAction* FindAction(int command) const;
    /// Changes a command's id and text, then draws the menu again with its flags.
    bool ModifyItem(int command, int newCommand, const QString& text);
    /// Removes a command from the menu.
    bool DeleteItem(int command);

    /// The command id an action of a loaded menu carries; 0 for none.
    static int CommandId(const QAction* action);

signals:
    /// A command of this menu or any of its popups was chosen.
    void Command(int command);

private:
    explicit CNoxMenu(QMenu* wrapped);
    void AddItems(QMenu* menu, const std::vector<orca::MenuItem>& items);
    void ApplyFlags(int flags);
    void UpdateIconsProperty();

    std::unique_ptr<QMenu> owned_;
    QPointer<QMenu> menu_;
    int flags_ = 0;
    QHash<int, QIcon> icons_;
    std::vector<std::unique_ptr<CNoxMenu>> subMenus_;
};
