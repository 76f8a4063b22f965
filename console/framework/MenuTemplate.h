#pragma once

#include <QJsonArray>
#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orca {

/// One item of a menu layout: a command, a separator or a popup of further items.
struct MenuItem {
    enum class Type { Command, Separator, Popup };
    Type type = Type::Command;
    int id = 0;          ///< command id (Command only)
    QString popup;       ///< popup name, its key in the language tables (Popup only)
    QStringList style;   ///< "checked", "grayed", "default"
    QString text;        ///< from the language tables; a tab separates the accelerator
    std::vector<MenuItem> items;  ///< Popup only

    bool has(const QString& flag) const { return style.contains(flag); }
};

/// A menu: the neutral layout with the texts of one language. The top level is a bar
/// (or, for context menus, a holder whose popups are shown).
struct MenuTemplate {
    int id = 0;
    std::vector<MenuItem> items;

    /// Parses one entry of the neutral menu-layouts table. Popup names are unique in a
    /// menu and never all digits, so that they cannot be taken for command ids.
    static std::optional<MenuTemplate> fromLayout(int id, const QJsonArray& layout);
};

/// One entry of an accelerator table.
struct Accelerator {
    QKeySequence keys;
    int command = 0;
};

/// Parses one entry of the neutral accelerators table.
std::optional<std::vector<Accelerator>> acceleratorsFromLayout(const QJsonArray& layout);

}  // namespace orca
