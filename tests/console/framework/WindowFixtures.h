/*
 * Builds a small resource tree in a temporary folder and installs a module over it, so that tests
 * can create windows from known templates. Layouts, menus and accelerators lie under folder 0
 * without regard to language, while texts lie under 1033 and 1045 and are matched to them by the
 * dialog, control or command id used as a JSON key. A WindowResources object has to outlive the
 * windows that load from it, because its destructor takes the module away and then deletes the
 * module and the folder. The installed module and the UI language are shared state, so two such
 * objects must not overlap: the first to go would leave the other without a module.
 */
#pragma once
// A resource tree of dialog and page templates for the window-base tests:
// English and Polish texts, no Slovak ones (Slovak falls back to English).

#include "ConsoleTestSupport.h"
#include "NoxModule.h"

#include <memory>

namespace orca::test {

inline constexpr int kSettingsDialog = 500;   // 453 x 110, modal frame, every kind
inline constexpr int kResizableDialog = 501;  // resizing border
// Keep this number out of kLayouts and of both text tables: tests rely on it to find nothing.
inline constexpr int kMissingDialog = 502;    // in no language
// Has a layout but no texts in either language, so nothing in it depends on the UI language.
inline constexpr int kAnchoredView = 510;
inline constexpr int kPropertyDialog = 600;
// The pages are 225 x 120, the same size as label 1045 in dialog 600, so a page placed over that
// label covers it exactly. Only 610 has a caption; 611 and 612 have no texts at all.
inline constexpr int kFirstPage = 610;        // 610, 611, 612
// There is no dialog layout under this id. It is the key of the frame's entries in the string,
// menu and accelerator files written by WindowResources.
inline constexpr int kFrame = 700;            // strings, menu and accelerators of a frame
inline constexpr int kBar = 520;

// A rect is x, y, width, height: updown 1009 starts at x 47, just where edit 1008 ends (7 + 40).
// The order of the controls matters for the radio buttons, since "group" starts a new group that
// runs to the next "group": 1003 and 1004 exclude each other, as do 1005 and 1006, and check box
// 1007 closes the second pair. Ids are unique only within a dialog; 1007 is a check box in 500 and
// a button in 600.
inline const char* kLayouts = R"json({
  "500": {"size": [453, 110], "style": ["modalframe", "caption", "sysmenu"], "controls": [
    {"id": 30000, "kind": "label", "rect": [7, 7, 60, 8]},
    {"id": 1001, "kind": "edit", "rect": [70, 5, 100, 12], "style": ["tabstop"]},
    {"id": 1002, "kind": "combobox", "rect": [180, 5, 80, 60], "style": ["dropdownlist", "tabstop"]},
    {"id": 1003, "kind": "radio", "rect": [7, 25, 60, 10], "style": ["auto", "group", "tabstop"]},
    {"id": 1004, "kind": "radio", "rect": [7, 37, 60, 10], "style": ["auto"]},
    {"id": 1005, "kind": "radio", "rect": [80, 25, 60, 10], "style": ["auto", "group", "tabstop"]},
    {"id": 1006, "kind": "radio", "rect": [80, 37, 60, 10], "style": ["auto"]},
    {"id": 1007, "kind": "checkbox", "rect": [150, 25, 60, 10], "style": ["auto", "group", "tabstop"]},
    {"id": 1008, "kind": "edit", "rect": [7, 55, 40, 12], "style": ["number", "tabstop"]},
    {"id": 1009, "kind": "updown", "rect": [47, 55, 10, 12], "style": ["setbuddyint", "arrowkeys"]},
    {"id": 1010, "kind": "ipaddress", "rect": [70, 55, 100, 12], "style": ["tabstop"]},
    {"id": 30001, "kind": "groupbox", "rect": [200, 50, 100, 40]},
    {"id": 1, "kind": "button", "rect": [340, 90, 50, 14], "style": ["default", "tabstop"]},
    {"id": 2, "kind": "button", "rect": [396, 90, 50, 14], "style": ["tabstop"]}
  ]},
  "501": {"size": [200, 100], "style": ["thickframe", "caption", "sysmenu"], "controls": [
    {"id": 1020, "kind": "edit", "rect": [7, 7, 186, 12], "style": ["tabstop"]},
    {"id": 1, "kind": "button", "rect": [143, 80, 50, 14], "style": ["default", "tabstop"]}
  ]},
  "510": {"size": [200, 100], "style": ["child"], "controls": [
    {"id": 1101, "kind": "edit", "rect": [7, 7, 100, 12], "style": ["tabstop"]},
    {"id": 1102, "kind": "listbox", "rect": [7, 25, 100, 60], "style": ["tabstop"]},
    {"id": 1103, "kind": "button", "rect": [143, 80, 50, 14], "style": ["tabstop"]}
  ]},
  "600": {"size": [300, 150], "style": ["thickframe", "caption", "sysmenu"], "controls": [
    {"id": 1041, "kind": "listview", "rect": [5, 5, 60, 120], "style": ["icon", "singlesel", "tabstop"]},
    {"id": 1045, "kind": "label", "rect": [70, 5, 225, 120]},
    {"id": 1007, "kind": "button", "rect": [130, 131, 50, 14], "style": ["default", "tabstop"]},
    {"id": 1040, "kind": "button", "rect": [185, 131, 50, 14], "style": ["tabstop"]},
    {"id": 1012, "kind": "button", "rect": [240, 131, 50, 14], "style": ["tabstop"]}
  ]},
  "610": {"size": [225, 120], "style": ["child"], "controls": [
    {"id": 1201, "kind": "edit", "rect": [7, 7, 150, 12], "style": ["tabstop"]}
  ]},
  "611": {"size": [225, 120], "style": ["child"], "controls": [
    {"id": 1202, "kind": "checkbox", "rect": [7, 7, 150, 10], "style": ["auto", "tabstop"]}
  ]},
  "520": {"size": [120, 20], "style": ["child"], "controls": [
    {"id": 1301, "kind": "label", "rect": [4, 6, 40, 8]},
    {"id": 1302, "kind": "edit", "rect": [48, 4, 68, 12], "style": ["tabstop"]}
  ]},
  "612": {"size": [225, 120], "style": ["child"], "controls": [
    {"id": 1203, "kind": "edit", "rect": [7, 7, 150, 12], "style": ["tabstop"]}
  ]}
})json";

// A text is a plain string, except for combo box 1002, whose array gives its list entries in
// order. Controls without a fixed text, such as edit 1001, are left out.
inline const char* kEnglish = R"json({
  "500": {"caption": "Settings", "30000": "Name:", "1002": ["One", "Two", "Three"], "1003": "Left",
          "1004": "Right", "1005": "Up", "1006": "Down", "1007": "Loud", "30001": "Options",
          "1": "OK", "2": "Cancel"},
  "501": {"caption": "Sizeable", "1": "OK"},
  "520": {"1301": "Find:"},
  "610": {"caption": "General"},
  "600": {"caption": "Administration", "1007": "OK", "1040": "Cancel", "1012": "Apply"}
})json";

// Dialogs 501, 520 and 610 have English texts but none here, which makes them the cases of a
// dialog missing from the chosen language.
inline const char* kPolish = R"json({
  "500": {"caption": "Ustawienia", "30000": "Nazwa:", "1002": ["Jeden", "Dwa", "Trzy"], "1003": "Lewo",
          "1004": "Prawo", "1005": "Góra", "1006": "Dół", "1007": "Głośno", "30001": "Opcje",
          "1": "OK", "2": "Anuluj"},
  "600": {"caption": "Administracja", "1007": "OK", "1040": "Anuluj", "1012": "Zastosuj"}
})json";

/// The tree, installed as the module every window base loads from, in English.
class WindowResources {
public:
    // The files are complete before the module is given the root, so it does not matter when it
    // reads them. A failed write is reported as a test failure but only leaves write(), so the
    // constructor still runs to its end.
    WindowResources() {
        tree.write(QStringLiteral("0/dialog-layouts.json"), kLayouts);
        tree.write(QStringLiteral("1033/dialogs.json"), kEnglish);
        tree.write(QStringLiteral("1045/dialogs.json"), kPolish);
        // In these raw literals \n is a JSON escape and becomes a line break only when the file is
        // parsed. The strings cover different numbers of parts: 700 has three, 57600 two and 57601
        // one.
        tree.write(QStringLiteral("1033/strings.json"),
                   R"({"128": "Nox Orca Link", "700": "Orca frame\nServer\nServers", "57600": "Create a new document\nNew",
                       "57601": "No newline", "30100": "Second caption", "30101": "Header", "30102": "Subheader"})");
        // "file" is not a text but the key under which menus.json holds the popup's title,
        // "&File".
        tree.write(QStringLiteral("0/menu-layouts.json"),
                   R"({"700": [{"popup": "file", "items": [{"id": 57600}, {"id": 57601}, {"separator": true},
                                                          {"id": 57602}]}]})");
        tree.write(QStringLiteral("1033/menus.json"),
                   R"({"700": {"file": "&File", "57600": "&New\tCtrl+N", "57601": "&Open", "57602": "E&xit"}})");
        // Ctrl+N also stands in the menu text of 57600; change both together.
        tree.write(QStringLiteral("0/accelerators.json"), R"({"700": [{"keys": "Ctrl+N", "id": 57600}]})");
        module = std::make_unique<CNoxModule>(tree.root());
        SetNoxModule(module.get());
        CNoxModule::SetUiLanguage(kLangEnglish);
    }
    // Runs before the members are destroyed, so the module is unregistered while it still exists.
    // Setting English again keeps a test that switched language from affecting the next one.
    ~WindowResources() {
        SetNoxModule(nullptr);
        CNoxModule::SetUiLanguage(kLangEnglish);
    }
    // Declared before the module so that it is destroyed after it: the folder stays on disk for
    // the module's whole life.
    ResourceTree tree;
    std::unique_ptr<CNoxModule> module;
};

}  // namespace orca::test
