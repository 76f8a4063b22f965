/*
 * Turns a JSON layout object into a DialogTemplate, all or nothing: the first bad key, number or
 * flag ends the parse with nullopt. fromLayout() checks the window's own fields and hands each
 * array entry to parseControl(), which finds the flags allowed for the entry's kind in a table.
 * The same tables feed the public flag lists and the asserts in has(), so a flag added there is
 * known to parser and queries alike. Caption, control texts and list items are not filled in here.
 */
#include "DialogTemplate.h"

#include "JsonRead.h"

#include <QJsonArray>
#include <QSet>

#include <map>

namespace orca {
namespace {

// Flags per kind, after the window classes the layouts come from. The owner of a
// dialog maps each kind to its widget; the format only keeps what the layout said.
const std::map<QString, QStringList>& kindTable() {
    // Built on the first call. The map is sorted by key, so kinds() lists "button" first, not
    // "label".
    static const std::map<QString, QStringList> table{
        {"label", {"center", "right", "noprefix", "sunken", "ownerdraw", "notify", "centerimage",
                   "endellipsis", "pathellipsis"}},
        {"line", {"vertical"}},
        {"picture", {"icon", "bitmap", "centerimage", "realsize"}},
        {"button", {"default", "ownerdraw", "flat", "multiline", "bitmap", "icon"}},
        {"checkbox", {"auto", "3state", "pushlike", "lefttext", "multiline"}},
        {"radio", {"auto", "pushlike", "lefttext"}},
        {"groupbox", {}},
        {"edit", {"password", "number", "uppercase", "lowercase", "readonly", "multiline",
                  "autohscroll", "autovscroll", "wantreturn", "center", "right"}},
        {"combobox", {"dropdown", "dropdownlist", "simple", "sort", "ownerdraw"}},
        {"listbox", {"sort", "multiplesel", "extendedsel", "notify", "nointegralheight",
                     "ownerdraw"}},
        {"listview", {"report", "icon", "smallicon", "list", "singlesel", "noheader",
                      "showselalways", "nosortheader", "ownerdata"}},
        {"trackbar", {"vertical", "autoticks", "noticks", "both"}},
        {"progress", {"smooth", "vertical"}},
        {"updown", {"setbuddyint", "alignright", "alignleft", "arrowkeys", "nothousands",
                    "horizontal"}},
        {"ipaddress", {}},
        {"tab", {}},
        {"custom", {}},
    };
    return table;
}

// Flags every kind accepts: visibility, focus and frame.
const QStringList kCommon{"tabstop", "group", "hidden", "disabled", "border", "clientedge",
                          "staticedge", "modalframe", "vscroll", "hscroll", "transparent"};

// Checked apart from the control flags: "border" is in both lists, but "caption" on a control is
// refused.
const QStringList kWindow{"popup", "child", "caption", "sysmenu", "minimizebox", "maximizebox",
                          "modalframe", "thickframe", "appwindow", "toolwindow", "center",
                          "noidlemsg", "controlparent", "visible", "border", "clipchildren",
                          "clipsiblings", "topmost"};

// Each flag must be in one of the two lists and appear once; an empty list passes. For a button,
// "flat" with "tabstop" is valid, "flat" twice is not.
bool flagsValid(const QStringList& flags, const QStringList& allowed, const QStringList& also) {
    QSet<QString> seen;
    for (const QString& f : flags) {
        if (!allowed.contains(f) && !also.contains(f)) return false;
        if (seen.contains(f)) return false;
        seen.insert(f);
    }
    return true;
}

// Dialog units are 16-bit signed on the platforms these layouts come from.
constexpr int kMaxUnits = 32767;

std::optional<DialogControl> parseControl(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    DialogControl c;
    // The lower bound is 0 here but 1 for image and buddy, where 0 is the value of a field that
    // was not given.
    const auto id = json::toInt(o.value("id"), 0, 65535);
    const auto rect = json::toInts(o.value("rect"), 4, -kMaxUnits, kMaxUnits);
    // Positions may be negative, sizes may not: -5, 0, 50, 14 passes, 0, 0, -1, 14 fails. The
    // tests for a missing value come first because the later ones dereference it.
    if (!id || !rect || (*rect)[2] < 0 || (*rect)[3] < 0) return std::nullopt;
    c.id = *id;
    c.rect = QRect((*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]);
    // A missing kind, or one that is not a string, becomes an empty string and fails the table
    // lookup below.
    c.kind = o.value("kind").toString();
    const auto it = kindTable().find(c.kind);
    if (it == kindTable().end()) return std::nullopt;
    if (o.contains("style")) {
        const auto style = json::toStrings(o.value("style"));
        if (!style || !flagsValid(*style, it->second, kCommon)) return std::nullopt;
        c.style = *style;
    }
    // A misspelt key fails the parse instead of being dropped silently, so a new field must be
    // added to this list too.
    for (const QString& key : o.keys()) {
        static const QStringList known{"id", "kind", "rect", "style", "class", "image", "buddy"};
        if (!known.contains(key)) return std::nullopt;
    }
    // The class name is required for "custom" and refused elsewhere, so className is non-empty
    // exactly for that kind.
    if (c.kind == "custom") {
        c.className = o.value("class").toString();
        if (c.className.isEmpty()) return std::nullopt;
    } else if (o.contains("class")) {
        return std::nullopt;
    }
    if (o.contains("image")) {
        const auto image = json::toInt(o.value("image"), 1, 65535);
        if (!image || c.kind != "picture") return std::nullopt;
        c.image = *image;
    }
    // The number is kept as given; this function sees one entry and cannot look up the control it
    // names.
    if (o.contains("buddy")) {
        const auto buddy = json::toInt(o.value("buddy"), 1, 65535);
        if (!buddy || c.kind != "updown") return std::nullopt;
        c.buddy = *buddy;
    }
    return c;
}

}  // namespace

// In builds without asserts an unknown flag simply gives false, the same answer as a known flag
// that is not set.
bool DialogControl::has(const QString& flag) const {
    Q_ASSERT_X(kCommon.contains(flag) || DialogTemplate::kindStyles(kind).contains(flag),
               "DialogControl::has", qPrintable(flag));
    return style.contains(flag);
}

bool DialogTemplate::has(const QString& flag) const {
    Q_ASSERT_X(kWindow.contains(flag), "DialogTemplate::has", qPrintable(flag));
    return style.contains(flag);
}

// The pointer leads into the controls vector, so adding or removing controls can invalidate it.
const DialogControl* DialogTemplate::control(int controlId) const {
    for (const DialogControl& c : controls)
        if (c.id == controlId) return &c;
    return nullptr;
}

std::optional<DialogTemplate> DialogTemplate::fromLayout(int id, const QJsonObject& o) {
    for (const QString& key : o.keys()) {
        static const QStringList known{"size", "font", "style", "controls"};
        if (!known.contains(key)) return std::nullopt;
    }
    DialogTemplate t;
    t.id = id;
    const auto size = json::toInts(o.value("size"), 2, 0, kMaxUnits);
    if (!size) return std::nullopt;
    t.size = QSize((*size)[0], (*size)[1]);
    // Without a font the family stays empty and the size stays 8; once the key is present, both
    // parts are required.
    if (o.contains("font")) {
        const QJsonObject font = o.value("font").toObject();
        const auto points = json::toInt(font.value("points"), 1, 72);
        t.fontFamily = font.value("family").toString();
        if (!points || t.fontFamily.isEmpty()) return std::nullopt;
        t.fontPoints = *points;
    }
    if (o.contains("style")) {
        const auto style = json::toStrings(o.value("style"));
        if (!style || !flagsValid(*style, kWindow, {})) return std::nullopt;
        t.style = *style;
    }
    // The array must be present but may be empty, which gives a dialog without controls.
    if (!o.value("controls").isArray()) return std::nullopt;
    QSet<int> ids;
    for (const QJsonValue& v : o.value("controls").toArray()) {
        auto c = parseControl(v);
        // IDs must be unique because control() returns the first match and would never reach a
        // second one. This holds for ID 0 as well.
        if (!c || ids.contains(c->id)) return std::nullopt;
        ids.insert(c->id);
        t.controls.push_back(std::move(*c));
    }
    return t;
}

const QStringList& DialogTemplate::kinds() {
    static const QStringList all = [] {
        QStringList k;
        for (const auto& [name, flags] : kindTable()) k << name;
        return k;
    }();
    return all;
}

const QStringList& DialogTemplate::windowStyles() { return kWindow; }
const QStringList& DialogTemplate::commonStyles() { return kCommon; }

// An empty result does not prove the kind unknown: "tab" and "groupbox" have no flags of their own
// either.
QStringList DialogTemplate::kindStyles(const QString& kind) {
    const auto it = kindTable().find(kind);
    return it == kindTable().end() ? QStringList{} : it->second;
}

}  // namespace orca
