#pragma once

#include <QJsonObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orca {

/// One control of a dialog layout. Geometry is in dialog units; texts and items are
/// filled in from the language tables by (template id, control id).
struct DialogControl {
    int id = 0;
    QString kind;        ///< one of DialogTemplate::kinds()
    QRect rect;          ///< x, y, width, height in dialog units
    QStringList style;   ///< flags valid for the kind, plus the common ones
    QString className;   ///< kind "custom" only: the window class the owner supplies
    int image = 0;       ///< kind "picture": the icon or bitmap id
    int buddy = 0;       ///< kind "updown": the control it steps (0: the one before it)
    QString text;
    QStringList items;   ///< combo and list contents (the dialog-init data)
    bool hasItems = false;

    /// Whether the layout gives the control this flag. Asking for a flag the format
    /// does not know is a programming error and asserts.
    bool has(const QString& flag) const;
};

/// A dialog template: the neutral layout with the texts of one language.
struct DialogTemplate {
    int id = 0;
    QSize size;              ///< dialog units
    QString fontFamily;
    int fontPoints = 8;
    QStringList style;       ///< window flags, see windowStyles()
    QString caption;
    std::vector<DialogControl> controls;  ///< in template order, which is the tab order

    bool has(const QString& flag) const;
    const DialogControl* control(int controlId) const;

    /// Parses one layout entry of the neutral dialog-layouts table. Unknown kinds,
    /// unknown flags, duplicate control ids and malformed numbers make it fail.
    static std::optional<DialogTemplate> fromLayout(int id, const QJsonObject& layout);

    static const QStringList& kinds();
    static const QStringList& windowStyles();
    /// Flags every kind accepts.
    static const QStringList& commonStyles();
    /// Flags of one kind beyond the common ones; empty for an unknown kind.
    static QStringList kindStyles(const QString& kind);
};

}  // namespace orca
