// Settings files that are damaged or odd: what of each loads, without a crash, and a
// file that did not load whole kept as Settings.xml.damaged before the exit save
// writes over it, the operator told.
#include "SettingsFileFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

#include <functional>
#include <map>
#include <optional>

namespace {

using namespace orca::test;
using orca::settings::LoadedSettings;

using Changes = std::map<QByteArray, std::optional<QByteArray>>;

// A server entry with every required attribute, changed (nullopt: left out) as asked.
QByteArray server(const QByteArray& name, const Changes& changes = {}, const QByteArray& children = {}) {
    // A vector keeps the attributes in this order in the text, where a map would sort them. The
    // values are plain ones that load whole, so a case that changes one attribute fails for that
    // attribute alone.
    const std::vector<std::pair<QByteArray, QByteArray>> attributes{
        {"Name", name},           {"IP", "10.0.0.1"},      {"Port", "5000"},        {"Login", "u"},
        {"Password", ""},         {"FilteringStrength", "0"}, {"PTTKey", "-1"},      {"LPTBit", "-1"},
        {"Volume", "100"},        {"WindowPosX", "0"},     {"WindowPosY", "0"}};
    QByteArray out = "<Server";
    for (const auto& [attribute, value] : attributes) {
        const auto change = changes.find(attribute);
        // An empty optional leaves the attribute out, while an empty array writes it with an empty
        // value. NoVolume and EmptyVolume rest on that difference: the first loses its server, the
        // second loads whole with volume 100.
        if (change != changes.end() && !change->second) continue;
        out += ' ' + attribute + "=\"" + (change != changes.end() ? *change->second : value) + '"';
    }
    // The loop above walks the default attributes, so a change to one outside that list, such as
    // Retransmit, has to be added here or it would be lost without notice.
    for (const auto& change : changes) {
        const QByteArray& attribute = change.first;
        if (change.second && std::none_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == attribute; }))
            out += ' ' + attribute + "=\"" + *change.second + '"';
    }
    // Values and children go in unescaped, so a case can pass character references, entity
    // references or broken bytes straight to the parser.
    return children.isEmpty() ? out + "/>" : out + '>' + children + "</Server>";
}

// Wraps the server entries into a whole file. The client element carries AutoHideTime 9, which
// differs from the default of 30, so a check can tell whether the client part was read: NoVolume
// expects 9, NoServers 30.
QByteArray document(const QByteArray& servers, const QByteArray& root = "Root") {
    // The declaration is 21 characters long, and DoctypeEntities cuts it off with mid(21) to put
    // its own declaration and doctype in front. The Utf16 case also searches for its version text,
    // so a change here has to be carried over to both.
    return "<?xml version=\"1.0\"?><" + root + "><Servers>" + servers + "</Servers><Client AutoHideTime=\"9\"/></" +
           root + '>';
}

// The address goes in as text, so "0" can be tried as well as a dotted one. With login false the
// attribute is left out altogether, not written empty.
QByteArray broadcast(const QByteArray& name, const QByteArray& ip = "10.0.0.9", bool login = true) {
    return "<BroadcastServer Name=\"" + name + "\" IP=\"" + ip + "\" Port=\"6000\"" + (login ? " Login=\"b\"" : "") +
           " Password=\"\"/>";
}

// Gives the bytes of a UTF-16 little-endian file with its byte order mark. The encoding name
// inside the XML declaration is not touched, so the caller has to replace it in the UTF-8 text
// first.
QByteArray utf16(const QByteArray& utf8) {
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    // The encoder gives a lazy result that refers back to it; it becomes a byte array in this
    // return, while the encoder and the string still live.
    return encoder(QString::fromUtf8(utf8));
}

// All opening tags come first and then all closing ones, so depth 2 gives <x><x></x></x>. At the
// 200000 levels of DeepNesting, a reader that calls itself for each level would risk running out
// of stack.
QByteArray nested(int depth) {
    return QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth);
}

// One file and what a load of it must give: whether it counts as whole, the names of the servers
// in their order, and through check any values that the names do not show.
struct DamagedCase {
    const char* name;
    std::optional<QByteArray> bytes;  ///< nullopt: a folder stands where the file should be
    bool complete;
    std::vector<QString> servers;
    // Gets the load's result and the client settings that the load filled. A case may leave it
    // empty, as the test looks before it calls.
    std::function<void(const LoadedSettings&, const CClientSettings&)> check = {};
};
// Without this googletest would print the parameter as raw bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

const CServerSettings& first(const LoadedSettings& l) { return l.servers.at(0).settings; }

const std::vector<DamagedCase>& cases() {
    // A case counts as not whole when something in it was dropped, replaced or could not be read.
    // Unusual but readable forms stay whole: another root name, namespace prefixes, hand
    // indentation, unknown elements. A new case should be sorted by that rule, since the same flag
    // decides in the second test whether a copy is expected.
    static const std::vector<DamagedCase> all{
        {"NotWellFormed", QByteArray("<?xml version=\"1.0\"?><Root><Servers>") + server("A"), false, {}},
        {"Empty", QByteArray(), false, {}},
        {"Unreadable", std::nullopt, false, {}},
        {"Utf16", utf16(document(server("Zażółć")).replace("version=\"1.0\"", "version=\"1.0\" encoding=\"UTF-16\"")),
         true, {QStringLiteral("Zażółć")}},
        {"NoServers", "<Root><Client AutoHideTime=\"9\"/></Root>", false, {},
         [](const LoadedSettings&, const CClientSettings& c) { EXPECT_EQ(c.getAutoHideTime(), 30); }},
        {"NoClient", "<Root><Servers>" + server("A") + "</Servers></Root>", false, {}},
        {"NoVolume", document(server("A", {{"Volume", std::nullopt}}) + server("B")), false, {QStringLiteral("B")},
         [](const LoadedSettings&, const CClientSettings& c) { EXPECT_EQ(c.getAutoHideTime(), 9); }},
        {"EmptyVolume", document(server("A", {{"Volume", ""}})), true, {QStringLiteral("A")},
         [](const LoadedSettings& l, const CClientSettings&) { EXPECT_EQ(first(l).Volume, 100); }},
        {"ButtonWithoutDescription",
         document(server("A", {}, "<UserInterface><Button Name=\"P1\" Description=\"One\"/><Button Name=\"P2\"/>"
                                  "<Button Name=\"P3\" Description=\"Three\"/></UserInterface>")),
         false, {QStringLiteral("A")},
         [](const LoadedSettings& l, const CClientSettings&) {
             // P2 has no description and is dropped, and the list closes up: P1 stays at 0 and P3
             // moves to 1. The assertion on the size guards the index in the next line.
             ASSERT_EQ(first(l).PanelButtons.size(), 2u);
             EXPECT_EQ(first(l).PanelButtons[1].first, QStringLiteral("P3"));
         }},
        {"TwoUserInterfaces",
         document(server("A", {}, "<UserInterface><Button Name=\"P1\" Description=\"One\"/></UserInterface>"
                                  "<UserInterface><Button Name=\"P2\" Description=\"Two\"/></UserInterface>")),
         false, {QStringLiteral("A")},
         [](const LoadedSettings& l, const CClientSettings&) {
             // The second element replaces the first instead of adding to it. One button is left,
             // and the loss of P1 is why the file does not count as whole.
             ASSERT_EQ(first(l).PanelButtons.size(), 1u);
             EXPECT_EQ(first(l).PanelButtons[0].second, QStringLiteral("Two"));
         }},
        {"IndentedByHand", "<?xml version=\"1.0\"?>\n<Root>\n  <Servers>\n    " + server("A") + "\n    " + server("B") +
                               "\n  </Servers>\n  <Client/>\n</Root>\n",
         true, {QStringLiteral("A"), QStringLiteral("B")}},
        {"AnotherRoot", document(server("A"), "Settings"), true, {QStringLiteral("A")}},
        {"PrefixedNames",
         "<r:Root xmlns:r=\"urn:x\"><r:Servers>" + server("A") + "</r:Servers><r:Client/></r:Root>", true,
         {QStringLiteral("A")}},
        {"TwoServersElements", "<Root><Servers>" + server("A") + "</Servers><Servers>" + server("B") +
                                   "</Servers><Client/></Root>",
         false, {QStringLiteral("B")}},
        {"HugeNumbers", document(server("A", {{"Volume", "99999999999999999999"}, {"PTTKey", "-4294967297"}})), false,
         {QStringLiteral("A")},
         [](const LoadedSettings& l, const CClientSettings&) {
             // Twenty nines do not fit even in 64 bits. The result is 0, neither the largest
             // number nor the default of 100.
             EXPECT_EQ(first(l).Volume, 0);
             // This number is -(2^32 + 1), whose low 32 bits would read as -1, a common key value.
             // Expecting 0 shows that it is not cut down to those bits.
             EXPECT_EQ(first(l).PTTKey, 0);
         }},
        {"Port70000", document(server("A", {{"Port", "70000"}})), false, {QStringLiteral("A")},
         [](const LoadedSettings& l, const CClientSettings&) { EXPECT_FALSE(first(l).Port.isSet()); }},
        {"NotANumber", document(server("A", {{"Port", "50x0"}})), false, {QStringLiteral("A")},
         [](const LoadedSettings& l, const CClientSettings&) { EXPECT_FALSE(first(l).Port.isSet()); }},
        {"Retransmit9", document(server("A", {{"Retransmit", "9"}})), false, {QStringLiteral("A")},
         [](const LoadedSettings& l, const CClientSettings&) {
             // A 9 is a readable number, yet it comes out as 0 and the file is not whole: the
             // range counts, not just the digits.
             EXPECT_EQ(first(l).Retransmit, 0);
             EXPECT_EQ(first(l).ConnectMode, 0);
         }},
        {"Ip300", document(server("A", {{"IP", "300.1.1.1"}})), false, {QStringLiteral("A")},
         [](const LoadedSettings& l, const CClientSettings&) { EXPECT_FALSE(first(l).IP.isSet()); }},
        {"BroadcastAddressZero",
         document(server("A", {}, "<BroadcastServers>" + broadcast("B", "0") + "</BroadcastServers>")), false,
         {QStringLiteral("A")},
         [](const LoadedSettings& l, const CClientSettings&) {
             // The entry stays in the list with address zero, unlike a broadcast server without a
             // login, which is dropped.
             ASSERT_EQ(l.servers[0].broadcastServers.size(), 1u);
             EXPECT_EQ(l.servers[0].broadcastServers[0].address.s_addr, 0u);
         }},
        {"BroadcastServerWithoutLogin",
         document(server("A", {}, "<BroadcastServers>" + broadcast("B1", "10.0.0.9", false) + broadcast("B2") +
                                      "</BroadcastServers>")),
         false, {QStringLiteral("A")},
         [](const LoadedSettings& l, const CClientSettings&) {
             // B1 lacks its login and goes alone; its neighbour B2 moves up to index 0, and the
             // server that holds them stays.
             ASSERT_EQ(l.servers[0].broadcastServers.size(), 1u);
             EXPECT_EQ(l.servers[0].broadcastServers[0].name, "B2");
         }},
        {"MegabyteName", document(server(QByteArray(1 << 20, 'n'))), true, {QString(1 << 20, u'n')}},
        {"ControlCharacters", document(server("a&#1;b\x02" "c&#9;")), true, {QStringLiteral("a\x01" "b\x02" "c\t")}},
        {"NotUtf8", document(server("\xff\xfe")), false, {QString(2, QChar::ReplacementCharacter)}},
        {"PasswordNotBase64", document(server("A", {{"Password", "!!!"}})), false, {QStringLiteral("A")},
         [](const LoadedSettings& l, const CClientSettings&) { EXPECT_TRUE(first(l).Password.isEmpty()); }},
        {"DoctypeEntities",
         "<?xml version=\"1.0\"?><!DOCTYPE Root [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c SYSTEM \"file:///etc/passwd\">]>" +
             document(server("&b;&c;")).mid(21),
         true, {QStringLiteral("&b;&c;")}},
        {"DeepNesting", document(server("A", {}, nested(200000))), true, {QStringLiteral("A")}},
        {"SecurityElementIgnored",
         "<Root><Security AdminPassword=\"x\"/><Servers>" + server("A") + "</Servers><Client/></Root>", true,
         {QStringLiteral("A")}},
    };
    return all;
}

class DamagedFile : public SettingsFileFixture, public testing::WithParamInterface<DamagedCase> {
protected:
    QString path() const { return orca::settings::settingsFilePath(); }
    // Puts the case's bytes at the settings path or, when there are none, a folder of that name.
    // The inner folder lets a later check see that the content moved along with it. A failed
    // assertion leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // as well.
    void place() {
        if (GetParam().bytes)
            writeAll(path(), *GetParam().bytes);
        else
            ASSERT_TRUE(QDir().mkpath(path() + QStringLiteral("/inside")));
    }
};

TEST_P(DamagedFile, LoadsWhatItCan) {
    ASSERT_NO_FATAL_FAILURE(place());
    const LoadedSettings loaded = load(path());
    // Not an assertion, so a wrong flag still lets the names and the case's own check report what
    // was read.
    EXPECT_EQ(loaded.complete, GetParam().complete);
    std::vector<QString> names;
    for (const auto& s : loaded.servers) names.push_back(s.settings.Name);
    EXPECT_EQ(names, GetParam().servers);
    if (GetParam().check) GetParam().check(loaded, *client);
}

TEST_P(DamagedFile, IsKeptBeforeTheExitSaveWhenItDidNotLoadWhole) {
    ASSERT_NO_FATAL_FAILURE(place());
    const LoadedSettings loaded = load(path());
    // The last argument hands on whether the load was whole, and this is how the save learns that
    // the old file must be set aside first. A caller that passed true after a partial load would
    // get no copy.
    ASSERT_TRUE(orca::settings::saveSettingsFile(path(), *client, loaded.servers, true, loaded.complete));
    const QString kept = path() + QStringLiteral(".damaged");
    if (loaded.complete) {
        EXPECT_FALSE(QFileInfo::exists(kept));
        EXPECT_TRUE(prompt.messages.empty());
        return;
    }
    // The copy is compared byte for byte with what was placed, so it has to be the old file itself
    // and not its text written anew.
    if (GetParam().bytes)
        EXPECT_EQ(readAll(kept), *GetParam().bytes);
    else
        EXPECT_TRUE(QFileInfo(kept + QStringLiteral("/inside")).isDir()) << QDir(QFileInfo(kept).path()).entryList().join(u' ').toStdString();
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_TRUE(prompt.messages[0].contains(kept)) << prompt.messages[0].toStdString();
    // What was read is in the new file, which loads whole.
    const LoadedSettings again = load(path());
    EXPECT_TRUE(again.complete);
    // Compares with what the first load kept, not with what the file once held: NoVolume has one
    // server both times. Values that were lost, such as the port of Port70000, must still be
    // written in a form that loads whole.
    EXPECT_EQ(again.servers.size(), loaded.servers.size());
}

// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Files, DamagedFile, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

class DamagedFileCopies : public SettingsFileFixture {};

TEST_F(DamagedFileCopies, AreNumberedAndNeverWrittenOver) {
    const QString path = orca::settings::settingsFilePath();
    // The plain name is already taken and counts as the first copy, so the new one must get the
    // number 2 and leave this text alone.
    writeAll(path + QStringLiteral(".damaged"), "older");
    writeAll(path, "<Root>");
    const LoadedSettings loaded = load(path);
    ASSERT_FALSE(loaded.complete);
    ASSERT_TRUE(orca::settings::saveSettingsFile(path, *client, loaded.servers, true, false));
    EXPECT_EQ(readAll(path + QStringLiteral(".damaged")), "older");
    EXPECT_EQ(readAll(path + QStringLiteral(".damaged.2")), "<Root>");
}

TEST_F(DamagedFileCopies, WithoutACopyTheDamagedFileIsNotWrittenOver) {
    // A name that takes the temporary file's suffix but not ".damaged".
    const QString path = data.filePath(QString(248, u's'));
    // The name has 248 characters, and the 8 of ".damaged" make 256, one more than the 255 bytes
    // that common Linux file systems allow. A suffix of up to 7 still fits, so the copy fails
    // while the save itself could succeed.
    writeAll(path, "<Root>");
    const LoadedSettings loaded = load(path);
    ASSERT_FALSE(loaded.complete);
    // With no copy made, the save has to give up, or the damaged file's sole content would be
    // gone.
    EXPECT_FALSE(orca::settings::saveSettingsFile(path, *client, loaded.servers, true, false));
    EXPECT_EQ(readAll(path), "<Root>");
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_TRUE(prompt.messages[0].contains(path));
    // Once it loads whole there is nothing to keep, and the save goes through.
    EXPECT_TRUE(orca::settings::saveSettingsFile(path, *client, loaded.servers, true, true));
}

TEST_F(DamagedFileCopies, AFailedSaveLeavesTheOldFileInItsPlace) {
    // A folder at the file's place cannot be replaced by the new file.
    const QString path = orca::settings::settingsFilePath();
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    auto c = makeClient();
    // The last true says that the load was whole, so nothing is set aside and the save meets the
    // folder itself. With false the folder would be moved away first, as in the Unreadable case.
    EXPECT_FALSE(orca::settings::saveSettingsFile(path, *c, {}, true, true));
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inside")).isDir());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], QStringLiteral("Save of the settings to the file %1 has failed.").arg(path));

    // Nor can a file in a folder that cannot be made.
    prompt.messages.clear();
    // A plain file takes the place of the parent folder, so neither the folder nor a file in it
    // can be made.
    writeAll(data.filePath(QStringLiteral("plain")), "x");
    const QString nowhere = data.filePath(QStringLiteral("plain/Settings.xml"));
    EXPECT_FALSE(orca::settings::saveSettingsFile(nowhere, *c, {}, true, false));
    EXPECT_EQ(readAll(data.filePath(QStringLiteral("plain"))), "x");
    // One failed save gives one message, even where a damaged file was to be looked for first.
    EXPECT_EQ(prompt.messages.size(), 1u);
}

}  // namespace
