// The resource tree the program ships: every file reads, the languages agree with
// each other and every text belongs to something of its layout.
#include "NoxModule.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The leading colon makes this a path into the resources built into the program, not into the
// disk.
const QString kRoot = QStringLiteral(":/res");

// The checks use EXPECT because a function that returns a value cannot use ASSERT. After a failure
// the reading goes on, and a document that is not an object gives an empty table, so the caller
// continues and the report names the path.
QJsonObject readTable(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString() << ": "
                                                     << error.errorString().toStdString();
    EXPECT_TRUE(doc.isObject()) << path.toStdString();
    return doc.object();
}

QStringList allFiles() {
    QStringList files;
    QDirIterator it(kRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // The iterator promises no order; sorting keeps failure reports in the same order from run to
    // run.
    files.sort();
    return files;
}

// Every text of a table as (section/key) -> text, items numbered within their list.
std::map<QString, QString> flatten(const QJsonObject& table) {
    // A text at the top level keeps its plain key, one in a section becomes "section/key", and the
    // entries of a list become "section/key#0", "section/key#1" and so on. Lists of different
    // lengths in two languages therefore show up as missing keys.
    std::map<QString, QString> out;
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it->isString()) {
            out[it.key()] = it->toString();
        } else if (it->isObject()) {
            const QJsonObject section = it->toObject();
            for (auto e = section.begin(); e != section.end(); ++e) {
                if (e->isArray()) {
                    const QJsonArray items = e->toArray();
                    for (qsizetype i = 0; i < items.size(); ++i)
                        out[it.key() + u'/' + e.key() + u'#' + QString::number(i)] =
                            items[i].toString();
                } else {
                    // A value that is not a string still gets its key, with an empty text.
                    out[it.key() + u'/' + e.key()] = e->toString();
                }
            }
        }
    }
    return out;
}

// printf conversions and Qt's positional markers; a percent sign before a word is text.
QStringList placeholders(const QString& text) {
    // The space is deliberately absent from the flags: printf would read "% d" in "50% dostępne"
    // as a conversion. Conversions are tried before positional markers, so "%2d" is taken whole
    // and not as "%2".
    static const QRegularExpression format(QStringLiteral(
        "%(?:[-+#0]*[0-9]*(?:\\.[0-9]+)?(?:hh|ll|[hlLzjt])?[diouxXeEfFgGaAcspn%]|[1-9][0-9]?)"));
    QStringList out;
    // Matches do not overlap, so "%%d" gives only "%%" and the d after it stays text.
    for (auto it = format.globalMatch(text); it.hasNext();) out << it.next().captured();
    return out;
}

// The last two rows hold percent signs that are ordinary text: before a space, and at the very
// end.
TEST(EmbeddedResources, PlaceholdersAreConversionsAndPositionalMarkers) {
    const std::pair<const char*, QStringList> cases[] = {
        {"%s logged in at %d:%02d", {"%s", "%d", "%02d"}},
        {"%-10.3lf%%", {"%-10.3lf", "%%"}},
        {"%1 of %2", {"%1", "%2"}},
        {"50% dost\u0119pne, 100% of", {}},
        {"100%", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(placeholders(QString::fromUtf8(text)), expected) << text;
}

TEST(EmbeddedResources, EveryFileReads) {
    const QStringList files = allFiles();
    // Without this check an empty resource tree would pass, as the loops below would have nothing
    // to do.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& path : files) {
        // Tables must parse and images must decode. Files of other kinds are not opened here.
        if (path.endsWith(".json")) {
            readTable(path);
        } else if (path.endsWith(".png")) {
            EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
        }
    }
    // Parsing alone does not show that a table can be used, so each dialog, menu and accelerator
    // ID in the layouts is also loaded through the module, as the program would do it.
    CNoxModule module(kRoot);
    for (const QString& id : readTable(kRoot + "/0/dialog-layouts.json").keys())
        EXPECT_TRUE(module.LoadLangDialog(id)) << "dialog " << id.toStdString();
    for (const QString& id : readTable(kRoot + "/0/menu-layouts.json").keys())
        EXPECT_TRUE(module.LoadLangMenu(id)) << "menu " << id.toStdString();
    for (const QString& id : readTable(kRoot + "/0/accelerators.json").keys())
        EXPECT_TRUE(module.LoadModuleAccelerators(id)) << "accelerators " << id.toStdString();
}

// Compares the two languages in both directions, so a text missing from either side is reported
// under its file and key.
TEST(EmbeddedResources, EnglishAndPolishHoldTheSameTextsWithTheSamePlaceholders) {
    for (const QString& file : {QStringLiteral("strings.json"), QStringLiteral("dialogs.json"),
                                QStringLiteral("menus.json")}) {
        const auto english = flatten(readTable(kRoot + "/1033/" + file));
        const auto polish = flatten(readTable(kRoot + "/1045/" + file));
        for (const auto& [key, text] : english) {
            const auto it = polish.find(key);
            // There is nothing to compare for a missing key, and skipping it lets one run report
            // all the gaps.
            if (it == polish.end()) {
                ADD_FAILURE() << file.toStdString() << ": no Polish text for " << key.toStdString();
                continue;
            }
            // The lists are compared in order as well as in content, because printf takes its
            // arguments by position: swapping "%s" and "%d" in a translation would pair them with
            // the wrong values.
            EXPECT_EQ(placeholders(text), placeholders(it->second))
                << file.toStdString() << " " << key.toStdString();
        }
        for (const auto& [key, text] : polish)
            EXPECT_TRUE(english.count(key)) << file.toStdString() << ": no English text for "
                                            << key.toStdString();
    }
}

// A language folder holding only strings.json must not count as a full language, so HasLanguage is
// false for 1051 while its four texts can still be read.
TEST(EmbeddedResources, SlovakHoldsTheLanguageNamesAndTheRestartNoticeOnly) {
    const QJsonObject slovak = readTable(kRoot + "/1051/strings.json");
    EXPECT_EQ(slovak.keys(), (QStringList{"1", "2", "3", "4"}));
    QStringList others;
    QDirIterator it(kRoot + "/1051", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) others << it.next();
    // The comparison with a one-element list fails if any other file turns up in the folder.
    EXPECT_EQ(others, QStringList{kRoot + "/1051/strings.json"});
    CNoxModule module(kRoot);
    EXPECT_TRUE(module.HasLanguage(1033));
    EXPECT_TRUE(module.HasLanguage(1045));
    EXPECT_FALSE(module.HasLanguage(1051));
}

// The keys of a menu layout's items: command ids and popup names.
void menuKeys(const QJsonArray& items, QSet<QString>& keys) {
    // Popups nested at any depth add to the same set, so a key is accepted wherever in the menu it
    // occurs. An entry with neither an ID nor a popup adds nothing.
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        if (o.contains("id")) keys << QString::number(o.value("id").toInt());
        if (o.contains("popup")) {
            keys << o.value("popup").toString();
            menuKeys(o.value("items").toArray(), keys);
        }
    }
}

// Looks for texts that nothing in the layout would show. The opposite case, a control without a
// text, is not reported.
TEST(EmbeddedResources, EveryTextNamesAControlOrItemOfItsLayout) {
    const QJsonObject dialogLayouts = readTable(kRoot + "/0/dialog-layouts.json");
    const QJsonObject menuLayouts = readTable(kRoot + "/0/menu-layouts.json");
    for (const QString& lang : {QStringLiteral("1033"), QStringLiteral("1045")}) {
        const QJsonObject dialogs = readTable(kRoot + u'/' + lang + "/dialogs.json");
        for (const QString& id : dialogs.keys()) {
            // Without a layout every key of the dialog would fail as well, so the test stops at
            // the real cause.
            ASSERT_TRUE(dialogLayouts.contains(id)) << lang.toStdString() << " dialog " << id.toStdString();
            // The caption is the dialog's own text and has no entry among the controls, so it is
            // accepted from the start.
            QSet<QString> controls{QStringLiteral("caption")};
            for (const QJsonValue& c : dialogLayouts.value(id).toObject().value("controls").toArray())
                controls << QString::number(c.toObject().value("id").toInt());
            for (const QString& key : dialogs.value(id).toObject().keys())
                EXPECT_TRUE(controls.contains(key))
                    << lang.toStdString() << " dialog " << id.toStdString() << " control " << key.toStdString();
        }
        const QJsonObject menus = readTable(kRoot + u'/' + lang + "/menus.json");
        for (const QString& id : menus.keys()) {
            ASSERT_TRUE(menuLayouts.contains(id)) << lang.toStdString() << " menu " << id.toStdString();
            QSet<QString> keys;
            menuKeys(menuLayouts.value(id).toArray(), keys);
            for (const QString& key : menus.value(id).toObject().keys())
                EXPECT_TRUE(keys.contains(key))
                    << lang.toStdString() << " menu " << id.toStdString() << " item " << key.toStdString();
        }
    }
}

}  // namespace
