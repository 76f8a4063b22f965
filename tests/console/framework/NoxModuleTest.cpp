/*
 * Checks how a module finds its resources in a tree with one directory per language number,
 * directory 0 holding the language-neutral ones. Each test writes a small tree and builds a module
 * on its root; where the language matters, it sets the thread's language before asking for
 * resources by number or name. Layouts come from directory 0 and are joined with texts looked up
 * along a chain of languages, while missing or malformed data counts as a miss. The thread's
 * language is static state shared by the tests, so a guard clears it when the scope ends.
 */
#include "NoxModule.h"

#include "ConsoleTestSupport.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using orca::test::ResourceTree;

namespace {

// Restores the thread's language after a test that sets it.
struct ThreadLanguageGuard {
    explicit ThreadLanguageGuard(int lang) { CNoxModule::SetThreadLanguage(lang); }
    // Clears the setting instead of putting an earlier value back, so an inner guard would also
    // end the effect of an outer one.
    ~ThreadLanguageGuard() { CNoxModule::SetThreadLanguage(std::nullopt); }
};

// Encodes a square of one colour as PNG in memory. Being solid and stored without loss, it can be
// recognised from a single pixel, even after scaling.
QByteArray png(QColor colour, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One language's tables holding string 7, the text of control 1003 in dialog 141,
// item 1100 of menu 128 and icon 5, each naming the language that holds it.
void writeLanguage(const ResourceTree& tree, int lang) {
    const QString l = QString::number(lang);
    const QString name = QStringLiteral("lang %1").arg(lang);
    // Strings are keyed by their number. In the two tables below the outer key is the dialog or
    // menu and the inner key the control or item. All keys are JSON strings, as object keys must
    // be.
    tree.write(l + "/strings.json", QJsonDocument(QJsonObject{{"7", name}}).toJson());
    tree.write(l + "/dialogs.json",
               QJsonDocument(QJsonObject{{"141", QJsonObject{{"1003", name}}}}).toJson());
    tree.write(l + "/menus.json",
               QJsonDocument(QJsonObject{{"128", QJsonObject{{"1100", name}}}}).toJson());
    // The icon's colour carries the language: red = lang % 256.
    tree.write(l + "/icons/5-16.png", png(QColor(lang % 256, 0, 0), 16));
}

// The structure alone, without texts: dialog 141 with edit control 1003, and menu 128 with one
// popup holding item 1100. Lying in directory 0, it loads whichever languages are present, and
// writeLanguage supplies the matching texts.
void writeLayouts(const ResourceTree& tree) {
    tree.write("0/dialog-layouts.json", R"({"141": {"size": [170, 79],
        "controls": [{"id": 1003, "kind": "edit", "rect": [7, 18, 156, 12]}]}})");
    tree.write("0/menu-layouts.json",
               R"({"128": [{"popup": "file", "items": [{"id": 1100}]}]})");
}

// lang is the thread's language, heldIn lists the directories that get tables, and expected is the
// one whose text and icon must win.
struct FallbackCase {
    int lang;
    std::vector<int> heldIn;
    std::optional<int> expected;  // nullopt: nothing found
};

// Found by GoogleTest through the argument's namespace, so a failing case is reported by its
// language and not as raw bytes.
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << "language " << c.lang; }

class FallbackTest : public testing::TestWithParam<FallbackCase> {};

TEST_P(FallbackTest, EachResourceComesFromTheFirstLanguageOfTheLookupOrderThatHoldsIt) {
    const FallbackCase& c = GetParam();
    ResourceTree tree;
    writeLayouts(tree);
    // The order in heldIn has no effect on the result, as each language writes only into its own
    // directory.
    for (int lang : c.heldIn) writeLanguage(tree, lang);
    CNoxModule module(tree.root());
    ThreadLanguageGuard guard(c.lang);

    // With nothing found the wanted text is a null QString, which compares equal to the empty text
    // of a miss.
    const QString want = c.expected ? QStringLiteral("lang %1").arg(*c.expected) : QString();
    EXPECT_EQ(module.LoadLangString(7), want);

    const auto dialog = module.LoadLangDialog(141);
    // Must hold even when no language has a text: the layout is neutral, so the dialog still loads
    // with its control, whose text is just empty. The same goes for the menu below.
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->controls.size(), 1u);
    EXPECT_EQ(dialog->controls[0].text, want);

    const auto menu = module.LoadLangMenu(128);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items.size(), 1u);
    ASSERT_EQ(menu->items[0].items.size(), 1u);
    // The outer entry is the popup; the inner one is item 1100, whose text is looked up by its ID.
    EXPECT_EQ(menu->items[0].items[0].text, want);

    const QIcon icon = module.LoadLangIcon(5, 16, 16);
    EXPECT_EQ(icon.isNull(), !c.expected);
    if (c.expected) {
        // The remainders keep the languages apart: 1045 gives 21, 1033 gives 9 and 1051 gives 27.
        // Language 0 gives black, which is still an icon and not a miss.
        EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8).red(), *c.expected % 256);
    }
}

// Read together, the cases fix the order: the thread's own language, then 0, then 1033. For 1045
// held in 0 and 1033, 0 wins. For 1051 held in 1033 and 1045, 1033 wins, so another translation is
// not preferred to English.
INSTANTIATE_TEST_SUITE_P(
    Languages, FallbackTest,
    testing::Values(FallbackCase{1045, {1045, 1033}, 1045}, FallbackCase{1045, {1033}, 1033},
                    FallbackCase{1045, {0, 1033}, 0}, FallbackCase{1051, {1033, 1045}, 1033},
                    FallbackCase{1051, {1051}, 1051}, FallbackCase{1031, {1033}, 1033},
                    FallbackCase{1045, {}, std::nullopt}, FallbackCase{1033, {}, std::nullopt}),
    [](const auto& info) {
        // Appended piece by piece: GCC 12 at -O3 takes a literal put before a string
        // for an overlapping copy (a false -Wrestrict).
        std::string name = "Lang";
        // Builds names such as Lang1045_HeldIn_0_1033. They must be unique within the suite and
        // hold only letters, digits and underscores.
        name += std::to_string(info.param.lang);
        name += "_HeldIn";
        for (int l : info.param.heldIn) {
            name += '_';
            name += std::to_string(l);
        }
        return info.param.heldIn.empty() ? name + "_None" : name;
    });

TEST(NoxModule, BitmapsAndAcceleratorsAreNeutralWhateverTheLanguage) {
    ResourceTree tree;
    tree.write("0/bitmaps/152.png", png(Qt::green, 4));
    // Bitmap 153 and accelerator table 129 exist only under 1045. They must stay unfound although
    // 1045 is the thread's language, because these two kinds are read from directory 0 alone.
    tree.write("1045/bitmaps/153.png", png(Qt::green, 4));
    tree.write("0/accelerators.json", R"({"128": [{"keys": "Ctrl+N", "id": 1100}]})");
    tree.write("1045/accelerators.json", R"({"129": [{"keys": "Ctrl+O", "id": 1101}]})");
    CNoxModule module(tree.root());
    ThreadLanguageGuard guard(1045);
    EXPECT_FALSE(module.LoadModuleBitmap(152).isNull());
    EXPECT_TRUE(module.LoadModuleBitmap(153).isNull());
    const auto accel = module.LoadModuleAccelerators(128);
    ASSERT_TRUE(accel);
    ASSERT_EQ(accel->size(), 1u);
    EXPECT_EQ((*accel)[0].keys, QKeySequence(Qt::CTRL | Qt::Key_N));
    // The command number is what links the key to a handler; it comes straight from the entry's
    // id.
    EXPECT_EQ((*accel)[0].command, 1100);
    EXPECT_FALSE(module.LoadModuleAccelerators(129));
}

TEST(NoxModule, ABrokenTableIsAMissAndTheLookupGoesOn) {
    ResourceTree tree;
    // Two kinds of damage lie on the way to 1033: this table is cut off in the middle, and the one
    // in directory 0 is valid JSON but a list instead of an object. The lookup has to pass both.
    tree.write("1045/strings.json", R"({"7": "polski",)");
    tree.write("1033/strings.json", R"({"7": "english"})");
    tree.write("0/strings.json", R"(["not", "a", "table"])");
    CNoxModule module(tree.root());
    ThreadLanguageGuard guard(1045);
    EXPECT_EQ(module.LoadLangString(7), "english");
    EXPECT_FALSE(module.HasLanguage(1045));
    // A string found nowhere comes back empty; there is no separate error to check.
    EXPECT_EQ(module.LoadLangString(8), "");
}

TEST(NoxModule, AnEntryOfTheWrongTypeIsAMiss) {
    ResourceTree tree;
    // The table itself parses, but the entry is a number. The type is checked for each entry, so
    // the lookup moves on to 1033 instead of turning 12 into text.
    tree.write("1045/strings.json", R"({"7": 12})");
    tree.write("1033/strings.json", R"({"7": "english"})");
    CNoxModule module(tree.root());
    ThreadLanguageGuard guard(1045);
    EXPECT_EQ(module.LoadLangString(7), "english");
}

TEST(NoxModule, HasLanguageAsksForString128InExactlyThatLanguage) {
    ResourceTree tree;
    tree.write("1033/strings.json", R"({"128": "Nox Orca Link"})");
    // A table without string 128 does not count as the language being there, and neither does a
    // missing table, as for 1045. No fallback applies, or 1033 would answer for both.
    tree.write("1051/strings.json", R"({"1": "Angličtina"})");
    CNoxModule module(tree.root());
    EXPECT_TRUE(module.HasLanguage(1033));
    EXPECT_FALSE(module.HasLanguage(1051));
    EXPECT_FALSE(module.HasLanguage(1045));
}

TEST(NoxModule, DialogTextsItemsAndCaptionComeByTemplateAndControl) {
    ResourceTree tree;
    // A rect lists left, top, width and height. The numbers reach the template unscaled, as the
    // checks on size and rect below show.
    tree.write("0/dialog-layouts.json", R"({"189": {"size": [265, 330],
        "font": {"family": "MS Shell Dlg", "points": 8},
        "style": ["modalframe", "caption", "sysmenu"],
        "controls": [
          {"id": 30000, "kind": "label", "rect": [7, 7, 60, 8]},
          {"id": 1162, "kind": "combobox", "rect": [70, 5, 100, 60],
           "style": ["dropdownlist", "tabstop"]}]}})");
    // The raw string needs the delimiter j because the text contains a closing bracket followed by
    // a quote, which would end a plain one.
    tree.write("1033/dialogs.json", R"j({"189": {"caption": "Local settings",
        "30000": "Audio renderer:", "1162": ["WaveOut (no audio mixer)", "NOX DirectSound"]}})j");
    // Only the list of 1162 is translated. The caption and the label therefore fall back to 1033:
    // the lookup works entry by entry, not table by table.
    tree.write("1045/dialogs.json", R"j({"189": {"1162": ["WaveOut (brak miksera dźwięku)"]}})j");
    CNoxModule module(tree.root());
    ThreadLanguageGuard guard(1045);
    const auto t = module.LoadLangDialog(189);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size, QSize(265, 330));
    EXPECT_EQ(t->fontFamily, "MS Shell Dlg");
    EXPECT_TRUE(t->has("modalframe"));
    EXPECT_FALSE(t->has("thickframe"));
    EXPECT_EQ(t->caption, "Local settings");
    ASSERT_EQ(t->controls.size(), 2u);
    EXPECT_EQ(t->controls[0].text, "Audio renderer:");
    // A JSON string becomes the control's text, a JSON list its items; hasItems tells the two
    // apart.
    EXPECT_FALSE(t->controls[0].hasItems);
    EXPECT_EQ(t->controls[1].rect, QRect(70, 5, 100, 60));
    EXPECT_TRUE(t->controls[1].has("dropdownlist"));
    // The Polish list has one item and the English two. The result has one, so a found list
    // replaces the other whole and the two are not merged.
    EXPECT_EQ(t->controls[1].items, QStringList{"WaveOut (brak miksera dźwięku)"});
    const auto init = module.LoadLangDlgInit(189);
    ASSERT_TRUE(init);
    // The same lists are also available on their own, keyed by control ID.
    EXPECT_EQ(init->value(1162), QStringList{"WaveOut (brak miksera dźwięku)"});
    EXPECT_FALSE(module.LoadLangDialog(190));
}

// Picks both the file a bad layout is written to and the loader that has to refuse it.
enum class Layout { Dialog, Menu, Accelerators };

// layout is just the value stored under key 7, not a whole table. name also becomes part of the
// test's name, so it must be letters or digits.
struct BadLayoutCase {
    const char* name;
    Layout kind;
    const char* layout;
};

void PrintTo(const BadLayoutCase& c, std::ostream* os) { *os << c.name; }

class BadLayoutTest : public testing::TestWithParam<BadLayoutCase> {};

// Entry 7 of the layout table holds the case's layout; it must not load.
TEST_P(BadLayoutTest, DoesNotLoad) {
    const BadLayoutCase& c = GetParam();
    const char* file = c.kind == Layout::Dialog ? "0/dialog-layouts.json"
                       : c.kind == Layout::Menu ? "0/menu-layouts.json"
                                                : "0/accelerators.json";
    ResourceTree tree;
    // Starting with a QByteArray makes the plus signs join text; two bare literals could not be
    // added.
    tree.write(file, QByteArray(R"({"7": )") + c.layout + "}");
    CNoxModule module(tree.root());
    switch (c.kind) {
    case Layout::Dialog: EXPECT_FALSE(module.LoadLangDialog(7)); break;
    case Layout::Menu: EXPECT_FALSE(module.LoadLangMenu(7)); break;
    case Layout::Accelerators: EXPECT_FALSE(module.LoadModuleAccelerators(7)); break;
    }
}

// Each case breaks one rule in an otherwise well-formed entry, so a failure points at that rule.
// RepeatedPopupName nests a popup inside one of the same name, so names must be unique through the
// whole menu and not just among neighbours. TwoChords is a key sequence Qt can parse, but an
// accelerator takes a single chord.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BadLayoutTest,
    testing::Values(
        BadLayoutCase{"NoSize", Layout::Dialog, R"({"controls": []})"},
        BadLayoutCase{"FractionalUnits", Layout::Dialog, R"({"size": [10.5, 10], "controls": []})"},
        BadLayoutCase{"UnknownKind", Layout::Dialog,
                      R"({"size": [9, 9], "controls": [{"id": 1, "kind": "knob", "rect": [0,0,1,1]}]})"},
        BadLayoutCase{"FlagOfAnotherKind", Layout::Dialog,
                      R"({"size": [9, 9], "controls": [{"id": 1, "kind": "label", "rect": [0,0,1,1], "style": ["password"]}]})"},
        BadLayoutCase{"DuplicateId", Layout::Dialog,
                      R"({"size": [9, 9], "controls": [{"id": 1, "kind": "label", "rect": [0,0,1,1]},
                                                      {"id": 1, "kind": "edit", "rect": [0,0,1,1]}]})"},
        BadLayoutCase{"NegativeWidth", Layout::Dialog,
                      R"({"size": [9, 9], "controls": [{"id": 1, "kind": "edit", "rect": [0,0,-1,1]}]})"},
        BadLayoutCase{"UnknownWindowStyle", Layout::Dialog,
                      R"({"size": [9, 9], "style": ["wobbly"], "controls": []})"},
        BadLayoutCase{"UnknownField", Layout::Dialog, R"({"size": [9, 9], "controls": [], "colour": 3})"},
        BadLayoutCase{"CustomWithoutClass", Layout::Dialog,
                      R"({"size": [9, 9], "controls": [{"id": 1, "kind": "custom", "rect": [0,0,1,1]}]})"},
        BadLayoutCase{"NumericPopupName", Layout::Menu, R"([{"popup": "12", "items": []}])"},
        BadLayoutCase{"RepeatedPopupName", Layout::Menu,
                      R"([{"popup": "a", "items": [{"popup": "a", "items": []}]}])"},
        BadLayoutCase{"IdAndSeparator", Layout::Menu, R"([{"id": 5, "separator": true}])"},
        BadLayoutCase{"UnknownItemFlag", Layout::Menu, R"([{"id": 5, "style": ["bold"]}])"},
        BadLayoutCase{"MenuNotAList", Layout::Menu, R"({"id": 5})"},
        BadLayoutCase{"UnknownKey", Layout::Accelerators, R"([{"keys": "Ctrl+Wobble", "id": 1100}])"},
        BadLayoutCase{"TwoChords", Layout::Accelerators, R"([{"keys": "Ctrl+K, Ctrl+C", "id": 1100}])"},
        BadLayoutCase{"NoCommand", Layout::Accelerators, R"([{"keys": "Ctrl+N"}])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoxModule, IconsAndCursorsTakeTheNearestSizeWhenTheExactOneIsMissing) {
    ResourceTree tree;
    // Red marks the small image and blue the large one, so the colour of the result tells which
    // file was used.
    tree.write("0/icons/9-16.png", png(Qt::red, 16));
    tree.write("0/icons/9-48.png", png(Qt::blue, 48));
    tree.write("0/cursors/2-32.png", png(Qt::blue, 32));
    CNoxModule module(tree.root());
    const auto colourAt = [&](int w) {
        // The centre pixel is far from the edges, where scaling could blend colours.
        return module.LoadLangIcon(9, w, w).pixmap(w, w).toImage().pixelColor(w / 2, w / 2);
    };
    EXPECT_EQ(colourAt(16), QColor(Qt::red));
    EXPECT_EQ(colourAt(32), QColor(Qt::blue));  // the next larger one, scaled down
    EXPECT_EQ(colourAt(64), QColor(Qt::blue));  // the largest, scaled up
    // The icon holds the requested size, not the 48 of the file it came from. value(0) gives a
    // default size on an empty list, where indexing would be out of range.
    EXPECT_EQ(module.LoadLangIcon(9, 32, 32).availableSizes().value(0), QSize(32, 32));
    EXPECT_TRUE(module.LoadLangIcon(10, 16, 16).isNull());
    EXPECT_TRUE(module.LoadLangCursor(2, 32, 32));
    EXPECT_FALSE(module.LoadLangCursor(3, 32, 32));
}

TEST(NoxModule, RawResourcesHtmlAndStreams) {
    ResourceTree tree;
    tree.write("1033/html/216.html", "<b>Zażółć</b>");
    tree.write("1033/raw/empty", "");
    tree.write("1033/raw/data", "abc");
    CNoxModule module(tree.root());
    // Compared with text decoded from UTF-8, so a loader using another encoding would garble the
    // Polish letters and fail.
    EXPECT_EQ(module.LoadLangHtml(216), QString::fromUtf8("<b>Zażółć</b>"));
    EXPECT_EQ(module.LoadLangHtml(217), "");
    EXPECT_EQ(module.LoadLangResource("data", "raw"), QByteArray("abc"));
    EXPECT_FALSE(module.LoadLangResource("missing", "raw"));
    EXPECT_FALSE(module.LoadLangResource("../1033/raw/data", "raw"));
    auto stream = module.LoadLangResourceStream("data", "raw");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->readAll(), QByteArray("abc"));
    // A file that exists but is empty gives no stream, just like a missing one, so a stream that
    // is returned has something to read.
    EXPECT_FALSE(module.LoadLangResourceStream("empty", "raw"));
    EXPECT_FALSE(module.LoadLangResourceStream("missing", "raw"));
}

TEST(NoxModule, VersionStringHasFourFields) {
    const QStringList fields = CNoxModule::GetVersionString().split('.');
    ASSERT_EQ(fields.size(), 4);
    for (const QString& f : fields) {
        bool ok = false;
        // Checking ok also catches empty fields: 1..2.3 splits into four parts, but the second
        // does not convert.
        f.toUInt(&ok);
        EXPECT_TRUE(ok) << f.toStdString();
    }
}

}  // namespace
