// The settings file written and read back: every attribute and child in its place,
// passwords enciphered, the file for this user alone, and servers in the list's order.
#include "SettingsFileFixture.h"

#include "nox/Cp1250.h"
#include "settings/PasswordCipher.h"
#include "settings/SettingsXml.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include <arpa/inet.h>

namespace {

using namespace orca::test;
using orca::settings::LoadedSettings;
using orca::settings::StoredServer;

in_addr address(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a;
}

// Name arrives as UTF-8 and is held as code page 1250 bytes, so "ż" is the single byte 0xBF. Login
// and password are stored as the bytes given, without conversion.
nox::BroadcastServerData broadcast(const char* name, const char* ip, int port, bool ssl, const char* login,
                                   std::string password) {
    nox::BroadcastServerData b;
    b.name = nox::utf8ToCp1250(name);
    b.address = address(ip);
    b.port = port;
    b.ssl = ssl;
    b.login = login;
    b.password = std::move(password);
    return b;
}

// Long enough to force a line break in the stored Base64: the first 57 bytes fill a line of 76
// characters, then come CR LF and the last 3 bytes as four characters, "TtRs" in the expected
// document.
const std::string kSixtyBytes = "012345678901234567890123456789012345678901234567890123456789";

// A server with every attribute and child, a bare one, and one whose password the
// code page cannot hold.
std::vector<StoredServer> sampleServers() {
    StoredServer depot;
    CServerSettings& d = depot.settings;
    d.Name = QStringLiteral("Depot Ł");
    d.IP = CIPv4Address(10, 1, 2, 3);
    d.Port = CIPPort(5000);
    d.PortSslFlag = true;
    // The expected document has no attribute for this. The reading test compares the loaded mode
    // with Retransmit and never looks at the value saved here.
    d.ConnectMode = 1;
    d.Login = QStringLiteral("dispatcher");
    d.Password = QStringLiteral("secret");
    d.FilteringStrength = 3;
    d.PTTKey = 112;
    d.LPTBit = 2;
    d.Volume = 80;
    // A negative position has to keep its sign through writing and reading.
    d.WindowPosX = -5;
    d.WindowPosY = 40;
    d.ConnectAtStartup = true;
    d.Retransmit = 1;
    // The second description holds characters that XML must escape inside a quoted attribute: "<",
    // "&" and the quote become entities, while ">" is written as it is.
    d.PanelButtons = {{QStringLiteral("P1"), QStringLiteral("Siren")}, {QStringLiteral("P2"), QStringLiteral("Gate <&\">")}};
    d.RecordingsFileName = QStringLiteral("depot");
    d.RecordingsFolder = QStringLiteral("/srv/rec");
    d.RecordingsInactivityPeriod = 45;
    depot.mutedUsers = {QStringLiteral("mallory"), QStringLiteral("żaneta")};
    // The two differ in what they exercise: a non-ASCII name with a password that spans two Base64
    // lines, and an empty password, which is stored as an empty attribute.
    depot.broadcastServers = {broadcast("Relay ż", "192.168.0.9", 6000, true, "relay", kSixtyBytes),
                              broadcast("Plain", "192.168.0.10", 6001, false, "p", "")};

    // Fields left unset here show the defaults of CServerSettings in the expected document, such
    // as FilteringStrength 0 and PTTKey and LPTBit -1. Changing a default there changes the
    // expected text for this server and the next.
    StoredServer yard;
    CServerSettings& y = yard.settings;
    y.Name = QStringLiteral("Yard");
    y.IP = CIPv4Address(10, 0, 0, 2);
    y.Port = CIPPort(5001);
    y.Login = QStringLiteral("yard");
    y.Password = QStringLiteral("zażółć");
    y.Volume = 100;
    y.RecordingsInactivityPeriod = 30;

    // A copy of yard, so only the name and password differ. Each of the two characters becomes one
    // "?" byte in the code page, and two enciphered bytes give four Base64 characters with one
    // pad, "ja0=".
    StoredServer east = yard;
    east.settings.Name = QStringLiteral("East");
    east.settings.Password = QStringLiteral("秘密");
    return {depot, yard, east};
}

// The break inside a long password, as it must stand in an attribute. Written raw, a CR LF would
// be turned into blanks by an XML reader, while character references come back as the same two
// bytes.
const char kCrLf[] = "&#13;&#10;";

// The whole file on one line, without indentation or a final line break, so the order of
// attributes and children counts as much as their values. The Client values are those of a fresh
// client over fake keyboards, except PasswordEncryption, which follows the flag given to
// saveSettingsFile.
std::string expectedDocument() {
    return std::string(R"(<?xml version="1.0"?><Root><Servers>)") +
           R"(<Server Name="Depot Ł" IP="10.1.2.3" Port="5000" PortSslFlag="1" Login="dispatcher" Password="wfftfaxk" )"
           R"(FilteringStrength="3" PTTKey="112" LPTBit="2" Volume="80" WindowPosX="-5" WindowPosY="40" )"
           R"(ConnectAtStartup="1" Retransmit="1" RecordingsFileName="depot" RecordingsFolder="/srv/rec" )"
           R"(RecordingsInactivityPeriod="45">)"
           R"(<MutedUsers><MutedUser>mallory</MutedUser><MutedUser>żaneta</MutedUser></MutedUsers>)"
           R"(<UserInterface><Button Name="P1" Description="Siren"/><Button Name="P2" Description="Gate &lt;&amp;&quot;>"/></UserInterface>)"
           R"(<BroadcastServers><BroadcastServer Name="Relay ż" IP="192.168.0.9" Port="6000" PortSslFlag="1" Login="relay" )"
           R"(Password="gqO8PP0lLro5X59lyiENNfdTt7+330b4EisGHeR416Fv3uKHU26gBz0Y/DOrjQHf6ikQrkHRrlwq)" +
           kCrLf + R"(TtRs"/>)"
           R"(<BroadcastServer Name="Plain" IP="192.168.0.10" Port="6001" PortSslFlag="0" Login="p" Password=""/>)"
           R"(</BroadcastServers></Server>)"
           R"(<Server Name="Yard" IP="10.0.0.2" Port="5001" PortSslFlag="0" Login="yard" Password="yPMx/Hr2" )"
           R"(FilteringStrength="0" PTTKey="-1" LPTBit="-1" Volume="100" WindowPosX="0" WindowPosY="0" )"
           R"(ConnectAtStartup="0" Retransmit="0" RecordingsFileName="" RecordingsFolder="" RecordingsInactivityPeriod="30"/>)"
           R"(<Server Name="East" IP="10.0.0.2" Port="5001" PortSslFlag="0" Login="yard" Password="ja0=" )"
           R"(FilteringStrength="0" PTTKey="-1" LPTBit="-1" Volume="100" WindowPosX="0" WindowPosY="0" )"
           R"(ConnectAtStartup="0" Retransmit="0" RecordingsFileName="" RecordingsFolder="" RecordingsInactivityPeriod="30"/>)"
           R"(</Servers><Client AGC="1" MaxAGC="2" OutputAGC="1" MaxOutputAGC="2" AudioRenderer="1" LPTName="LPT1" )"
           R"(LPTPort="888" AutoHide="0" AutoHideTime="30" AlwaysOnTop="1" PasswordEncryption="1" AutoStart="0" )"
           R"(StartMinimized="0"/></Root>)";
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SettingsFileTest : public SettingsFileFixture {};

TEST_F(SettingsFileTest, SavesTheExpectedBytesForThisUserAlone) {
    const QString path = orca::settings::settingsFilePath();
    auto c = makeClient();
    // The first flag asks for enciphered passwords. The second says the list came from a complete
    // reading; with false, the file already there is kept under the added suffix ".damaged".
    ASSERT_TRUE(orca::settings::saveSettingsFile(path, *c, sampleServers(), true, true));
    EXPECT_EQ(readAll(path).toStdString(), expectedDocument());
    EXPECT_TRUE(prompt.messages.empty());

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. 0600 lets only the owner read
    // and write; the folder below needs 0700, because entering a folder takes the execute bit.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(orca::settings::settingsFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(QFileInfo(path).dir().dirName(), QStringLiteral("NOX Orca Link"));
    EXPECT_EQ(orca::settings::knownGatewaysPath(), orca::settings::settingsFolder() + QStringLiteral("/KnownGateways"));
}

TEST_F(SettingsFileTest, ReadsBackWhatItSaved) {
    const QString path = orca::settings::settingsFilePath();
    const std::vector<StoredServer> saved = sampleServers();
    {
        // This client lives only inside the block. load() then builds a new one, so the values
        // checked below can have come only from the file.
        auto c = makeClient();
        // A fresh client writes 30 and 1 for these two, so 7 and 0 show that the setters' values
        // reached the file.
        c->setAutoHideTime(7);
        c->setAudioRenderer(0);
        ASSERT_TRUE(orca::settings::saveSettingsFile(path, *c, saved, true, true));
    }
    const LoadedSettings loaded = load(path);
    EXPECT_TRUE(loaded.complete);
    EXPECT_EQ(client->getAutoHideTime(), 7);
    EXPECT_EQ(client->getAudioRenderer(), 0);
    EXPECT_EQ(client->getPasswordEncryption(), 1);
    // The loop indexes both lists by the same number, so a different count has to stop the test
    // here.
    ASSERT_EQ(loaded.servers.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(i);
        // Passwords are left out of this comparison because the third server's cannot come back
        // unchanged. They are checked one by one after the loop.
        const CServerSettings& a = loaded.servers[i].settings;
        const CServerSettings& e = saved[i].settings;
        EXPECT_EQ(a.Name, e.Name);
        EXPECT_EQ(a.IP, e.IP);
        EXPECT_EQ(a.Port, e.Port);
        EXPECT_EQ(a.PortSslFlag, e.PortSslFlag);
        // The stored start-up mode is also the mode a loaded server connects in.
        EXPECT_EQ(a.ConnectMode, e.Retransmit);
        EXPECT_EQ(a.Login, e.Login);
        EXPECT_EQ(a.FilteringStrength, e.FilteringStrength);
        EXPECT_EQ(a.PTTKey, e.PTTKey);
        EXPECT_EQ(a.LPTBit, e.LPTBit);
        EXPECT_EQ(a.Volume, e.Volume);
        EXPECT_EQ(a.WindowPosX, e.WindowPosX);
        EXPECT_EQ(a.WindowPosY, e.WindowPosY);
        EXPECT_EQ(a.ConnectAtStartup, e.ConnectAtStartup);
        EXPECT_EQ(a.Retransmit, e.Retransmit);
        EXPECT_EQ(a.PanelButtons, e.PanelButtons);
        EXPECT_EQ(a.RecordingsFileName, e.RecordingsFileName);
        EXPECT_EQ(a.RecordingsFolder, e.RecordingsFolder);
        EXPECT_EQ(a.RecordingsInactivityPeriod, e.RecordingsInactivityPeriod);
        EXPECT_EQ(loaded.servers[i].mutedUsers, saved[i].mutedUsers);
        ASSERT_EQ(loaded.servers[i].broadcastServers.size(), saved[i].broadcastServers.size());
        for (std::size_t b = 0; b < saved[i].broadcastServers.size(); ++b) {
            const nox::BroadcastServerData& x = loaded.servers[i].broadcastServers[b];
            const nox::BroadcastServerData& y = saved[i].broadcastServers[b];
            EXPECT_EQ(x.name, y.name);
            // in_addr has no comparison of its own, so its one number is compared, in network byte
            // order on both sides.
            EXPECT_EQ(x.address.s_addr, y.address.s_addr);
            EXPECT_EQ(x.port, y.port);
            EXPECT_EQ(x.ssl, y.ssl);
            EXPECT_EQ(x.login, y.login);
            // Broadcast passwords are plain bytes and come back exactly. The sixty-byte one also
            // proves that the line break inside the attribute survived the reading.
            EXPECT_EQ(x.password, y.password);
        }
    }
    EXPECT_EQ(loaded.servers[0].settings.Password, QStringLiteral("secret"));
    EXPECT_EQ(loaded.servers[1].settings.Password, QStringLiteral("zażółć"));
    // What the code page cannot hold comes back as its default character.
    EXPECT_EQ(loaded.servers[2].settings.Password, QStringLiteral("??"));
}

TEST_F(SettingsFileTest, ServersAreSavedInTheListsOrder) {
    const QString path = orca::settings::settingsFilePath();
    auto c = makeClient();
    ASSERT_TRUE(orca::settings::saveSettingsFile(path, *c, sampleServers(), true, true));
    LoadedSettings first = load(path);
    ASSERT_EQ(first.servers.size(), 3u);
    // The operator moved the last server to the top.
    std::rotate(first.servers.begin(), first.servers.end() - 1, first.servers.end());
    // Saves with the client that load() filled, as a running program would, and passes on the
    // completeness that the reading reported.
    ASSERT_TRUE(orca::settings::saveSettingsFile(path, *client, first.servers, true, first.complete));
    const LoadedSettings second = load(path);
    std::vector<QString> names;
    for (const StoredServer& s : second.servers) names.push_back(s.settings.Name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("East"), QStringLiteral("Depot Ł"), QStringLiteral("Yard")}));
    // No copy was set aside, since the list was saved as a complete one.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".damaged")));
}

TEST_F(SettingsFileTest, AMissingFileIsCompleteAndEmpty) {
    // The folder is missing as well as the file. This counts as a complete reading, because there
    // is nothing that a later save could lose.
    const LoadedSettings loaded = load(data.filePath(QStringLiteral("nothing/Settings.xml")));
    EXPECT_TRUE(loaded.complete);
    EXPECT_TRUE(loaded.servers.empty());
    // The fresh client's own value stays, as no Client element was read. An element without the
    // attribute gives 0 instead, as the next test shows.
    EXPECT_EQ(client->getAudioRenderer(), 1);
}

TEST_F(SettingsFileTest, OptionalAndEmptyAttributesTakeTheirDefaults) {
    const QString path = data.filePath(QStringLiteral("Settings.xml"));
    // Two cases in one server: attributes present but empty, from IP to WindowPosY, and attributes
    // left out altogether, such as PortSslFlag, Retransmit and the recording ones. Neither makes
    // the reading incomplete.
    writeAll(path, R"(<?xml version="1.0"?><Root><Servers><Server Name="A" IP="" Port="" Login="" Password="" )"
                   R"(FilteringStrength="" PTTKey="" LPTBit="" Volume="" WindowPosX="" WindowPosY=""/></Servers>)"
                   R"(<Client/></Root>)");
    const LoadedSettings loaded = load(path);
    EXPECT_TRUE(loaded.complete);
    ASSERT_EQ(loaded.servers.size(), 1u);
    const CServerSettings& s = loaded.servers[0].settings;
    // Empty text leaves the address and the port unset, which is not the same as a zero address or
    // port 0.
    EXPECT_FALSE(s.IP.isSet());
    EXPECT_FALSE(s.Port.isSet());
    EXPECT_FALSE(s.PortSslFlag);
    EXPECT_TRUE(s.Password.isEmpty());
    EXPECT_EQ(s.FilteringStrength, 0);
    EXPECT_EQ(s.PTTKey, -1);
    EXPECT_EQ(s.LPTBit, -1);
    EXPECT_EQ(s.Volume, 100);
    // An empty position is worked out from the primary screen, so the test asks for the same
    // screen instead of fixing numbers. On 1920 by 1080 it gives 960 - 192 = 768 and 540 - 90 =
    // 450. A stored 0 stays 0, as the servers read back above show.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(s.WindowPosX, screen.width() / 2 - 192);
    EXPECT_EQ(s.WindowPosY, screen.height() / 2 - 90);
    EXPECT_FALSE(s.ConnectAtStartup);
    EXPECT_EQ(s.Retransmit, 0);
    EXPECT_TRUE(s.RecordingsFileName.isEmpty());
    EXPECT_TRUE(s.RecordingsFolder.isEmpty());
    EXPECT_EQ(s.RecordingsInactivityPeriod, 30);
    EXPECT_TRUE(s.PanelButtons.empty());
    // A Client without attributes: the later attributes take their defaults.
    EXPECT_EQ(client->getAudioRenderer(), 0);
    EXPECT_EQ(client->getPasswordEncryption(), 0);
}

}  // namespace
