/*
 * Turns JSON menu layouts and accelerator tables into typed structures, strictly: one malformed
 * entry makes the whole result nullopt, so a caller gets a complete menu or table or nothing. Menu
 * items are parsed recursively, popups inside popups, with one set of popup names shared by all
 * levels. Item texts stay empty here, since a layout carries only ids, popup names and styles.
 */
#include "MenuTemplate.h"

#include "JsonRead.h"

#include <QJsonObject>
#include <QSet>

namespace orca {
namespace {

const QStringList kItemFlags{"checked", "grayed", "default"};

bool parseItems(const QJsonArray& array, std::vector<MenuItem>& out, QSet<QString>& popups) {
    for (const QJsonValue& v : array) {
        if (!v.isObject()) return false;
        const QJsonObject o = v.toObject();
        MenuItem item;
        if (o.contains("style")) {
            const auto style = json::toStrings(o.value("style"));
            if (!style) return false;
            for (const QString& f : *style)
                if (!kItemFlags.contains(f)) return false;
            item.style = *style;
        }
        const bool isSeparator = o.value("separator").toBool(false);
        // The three bools add up as integers, and the sum must be 1. An item with "id" and
        // "separator": false gives 1 + 0 + 0 and passes; one with "id" and "popup" gives 2 and
        // fails.
        if (o.contains("id") + o.contains("popup") + isSeparator != 1) return false;
        if (isSeparator) {
            item.type = MenuItem::Type::Separator;
        } else if (o.contains("id")) {
            const auto id = json::toInt(o.value("id"), 1, 65535);
            if (!id) return false;
            item.id = *id;
        } else {
            item.type = MenuItem::Type::Popup;
            item.popup = o.value("popup").toString();
            // The set spans the whole menu, so a name used in one popup is refused in another at
            // any depth.
            if (item.popup.isEmpty() || json::keyToInt(item.popup) || popups.contains(item.popup))
                return false;
            popups.insert(item.popup);
            if (!o.value("items").isArray()) return false;
            if (!parseItems(o.value("items").toArray(), item.items, popups)) return false;
        }
        for (const QString& key : o.keys()) {
            static const QStringList known{"id", "popup", "separator", "items", "style"};
            if (!known.contains(key)) return false;
        }
        out.push_back(std::move(item));
    }
    return true;
}

}  // namespace

std::optional<MenuTemplate> MenuTemplate::fromLayout(int id, const QJsonArray& layout) {
    MenuTemplate t;
    t.id = id;
    QSet<QString> popups;
    if (!parseItems(layout, t.items, popups)) return std::nullopt;
    return t;
}

std::optional<std::vector<Accelerator>> acceleratorsFromLayout(const QJsonArray& layout) {
    std::vector<Accelerator> out;
    for (const QJsonValue& v : layout) {
        // A value that is no object becomes an empty object here, so the reads below find nothing
        // and the check after them rejects it.
        const QJsonObject o = v.toObject();
        const auto id = json::toInt(o.value("id"), 1, 65535);
        const QString text = o.value("keys").toString();
        const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
        // A sequence that does not read back as written names a key Qt does not know.
        if (!v.isObject() || !id || keys.isEmpty() || keys.count() != 1 ||
            keys.toString(QKeySequence::PortableText) != text)
            return std::nullopt;
        out.push_back({keys, *id});
    }
    return out;
}

}  // namespace orca
