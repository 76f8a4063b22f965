// The document's servers, arbiters, connects and windows against the gateway emulator.
#include "DocumentFixture.h"

#include "document/DocumentCommandIds.h"
#include "document/ServerListImages.h"
#include "document/ServerListListener.h"
#include "panel/RadioPanelCore.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using orca::test::DocumentFixture;
using orca::test::runEventsFor;
using orca::test::waitUntil;

/// Sessions of the emulator in which this login is logged in now.
int loggedInSessions(nox::gateway::GatewayEmulator& emulator, const std::string& login) {
    // A live session that has not logged in, or has done so under another name, is not counted.
    int count = 0;
    for (const auto session : emulator.liveSessions()) count += emulator.loggedIn(session) == login ? 1 : 0;
    return count;
}

/// The state images an item shows while `condition` is awaited, each change once.
std::vector<int> imagesUntil(DocumentFixture& f, const CServerConnection& connection,
                             const std::function<bool()>& condition, std::chrono::milliseconds bound = 15s) {
    // The list starts with the current image, so it is never empty and back() is valid both here
    // and for callers.
    std::vector<int> seen{f.imageOf(connection)};
    waitUntil(
        [&] {
            // The image is noted before the condition is evaluated, so the image showing when the
            // wait ends is in the list. A change that comes and goes between two polls is not
            // seen.
            if (f.imageOf(connection) != seen.back()) seen.push_back(f.imageOf(connection));
            return condition();
        },
        bound);
    // The list does not say whether the wait timed out. Callers have to judge that from the images
    // themselves.
    return seen;
}

// One pair of servers and a renderer. `shared` says whether both servers must end up with the same
// arbiter.
struct ArbiterCase {
    const char* name;
    int audioRenderer;
    /// The second server: the first's port, another address, or the first's with SSL.
    enum class Second { SameGateway, OtherAddress, SameWithSsl } second;
    bool shared;
};

class ArbiterRule : public testing::TestWithParam<ArbiterCase> {};

TEST_P(ArbiterRule, SharesAnArbiterByTheRenderer) {
    const ArbiterCase& c = GetParam();
    DocumentFixture f;
    // Has to be set before the servers are added, because the arbiter is chosen when a server is
    // added.
    f.doc->ClientSettings().setAudioRenderer(c.audioRenderer);
    f.start();
    CServerSettings first = f.server("North", "a", "b");
    // Starts as a full copy, so SameGateway needs no change. The other two cases alter exactly one
    // property, which ties the result to that property.
    CServerSettings second = first;
    if (c.second == ArbiterCase::Second::OtherAddress) second.IP = CIPv4Address(10, 0, 0, 2);
    if (c.second == ArbiterCase::Second::SameWithSsl) second.PortSslFlag = true;
    const auto one = f.doc->AddServer(first, false);
    const auto two = f.doc->AddServer(second, false);
    // Pointer identity and the count back each other up: a shared arbiter means equal pointers and
    // a count of 1, separate ones mean different pointers and 2.
    EXPECT_EQ(one->getArbiter() == two->getArbiter(), c.shared);
    EXPECT_EQ(f.doc->ArbiterCount(), c.shared ? 1 : 2);
    EXPECT_EQ(two->getAudioRenderer(), static_cast<AudioRenderer>(c.audioRenderer));
}

// With renderer 0 the servers share whatever their address or SSL flag. With renderer 1 they share
// when the gateway matches, and a different address or SSL flag alone is enough to separate them.
INSTANTIATE_TEST_SUITE_P(
    Document, ArbiterRule,
    testing::Values(ArbiterCase{"PlatformRendererSharesAcrossAddresses", 0, ArbiterCase::Second::OtherAddress, true},
                    ArbiterCase{"PlatformRendererSharesWithSsl", 0, ArbiterCase::Second::SameWithSsl, true},
                    ArbiterCase{"OwnRendererSharesOneGateway", 1, ArbiterCase::Second::SameGateway, true},
                    ArbiterCase{"OwnRendererSeparatesSsl", 1, ArbiterCase::Second::SameWithSsl, false},
                    ArbiterCase{"OwnRendererSeparatesAddresses", 1, ArbiterCase::Second::OtherAddress, false}),
    [](const testing::TestParamInfo<ArbiterCase>& info) { return std::string(info.param.name); });

TEST(Document, AddsAnItemPerServerWithItsTextAndImageZero) {
    DocumentFixture f;
    f.start();
    CServerSettings ssl = f.server("Depot <b>", "dispatcher", "");
    ssl.PortSslFlag = true;
    ssl.IP = CIPv4Address(10, 1, 2, 3);
    ssl.Port = CIPPort(5061);
    f.addUser("North");
    // The second argument asks for the new item to be selected, which is why item 1 is the
    // selection below.
    const auto second = f.doc->AddServer(ssl, true);
    ASSERT_EQ(f.view->GetItemCount(), 2);
    EXPECT_EQ(f.view->GetItemText(1), "<b>Depot <b></b><br>dispatcher@10.1.2.3:5061 (SSL)</font>");
    EXPECT_EQ(f.view->GetSelectedItem(), 1);
    EXPECT_EQ(f.view->GetItemImage(1), kImageDisconnected);
    EXPECT_EQ(f.doc->GetServerAt(1), second);
    EXPECT_EQ(f.doc->FindServerItem(*second), 1);
    // Two servers have the indices 0 and 1. An index past the end gives null, so callers can probe
    // without checking the count first.
    EXPECT_EQ(f.doc->GetServerAt(2), nullptr);
}

TEST(Document, ConnectShowsImageFiveThenOneAndDisconnectZero) {
    DocumentFixture f;
    f.start();
    const auto connection = f.addUser();
    f.run(0, kCmdConnect);
    // No wait comes before this check: the busy image has to be there as soon as the command
    // returns, well before the login is through.
    EXPECT_EQ(f.imageOf(*connection), kImageBusy);
    EXPECT_EQ(connection->getConnectMode(), 0);
    ASSERT_TRUE(f.waitForImage(*connection, kImageConnected));
    // Checks the link from the gateway's side as well, so the connected image cannot pass without
    // a real login.
    EXPECT_EQ(loggedInSessions(f.rig.emulator(), nox::test::UserLogin), 1);
    EXPECT_EQ(f.prompt.passwordQuestions, 0);

    f.run(0, kCmdDisconnect);
    ASSERT_TRUE(f.waitForImage(*connection, kImageDisconnected));
    EXPECT_FALSE(connection->isConnected());
    // The image tells what the document believes. This waits until the gateway has seen the
    // session end too.
    EXPECT_TRUE(f.rig.emulator().waitForDisconnect(5s));
}

TEST(Document, ConnectOnAnItemShowingImageFiveDoesNothing) {
    DocumentFixture f;
    f.start();
    const auto connection = f.addUser();
    // The image is set by hand and no connect is running. That isolates the rule under test: the
    // busy image alone makes the command do nothing.
    f.view->SetItemImage(0, kImageBusy);
    f.run(0, kCmdConnect);
    // Leaves time for a session to reach the emulator, since a count of 0 taken at once would
    // prove little.
    runEventsFor(300ms);
    EXPECT_EQ(f.rig.emulator().sessions(), 0u);
    EXPECT_EQ(f.imageOf(*connection), kImageBusy);
}

// `save` is the operator's choice to keep the typed password.
struct PasswordCase {
    const char* name;
    bool save;
};

class TypedPassword : public testing::TestWithParam<PasswordCase> {};

TEST_P(TypedPassword, ConnectsWithItAndKeepsItOnlyWhenSaved) {
    DocumentFixture f;
    f.start();
    const auto connection = f.doc->AddServer(f.server("North", nox::test::UserLogin, ""), false);
    // Queued before the command, because the question is asked and answered while the command
    // runs.
    f.prompt.passwords.push_back(orca::Prompt::PasswordAnswer{nox::test::UserPassword, GetParam().save});
    f.run(0, kCmdConnect);
    EXPECT_EQ(f.prompt.passwordQuestions, 1);
    ASSERT_TRUE(f.waitForImage(*connection, kImageConnected));
    // The link is up in both cases, so the typed password was used. It stays in the connection if
    // saving was chosen; otherwise the stored password remains empty.
    EXPECT_EQ(connection->getPassword(), GetParam().save ? QString(nox::test::UserPassword) : QString());
    // The settings handed out for saving must agree with the connection, or an unsaved password
    // could still end up in the file.
    EXPECT_EQ(f.doc->ServersInListOrder().at(0).settings.Password, connection->getPassword());
}

INSTANTIATE_TEST_SUITE_P(Document, TypedPassword,
                         testing::Values(PasswordCase{"NotSaved", false}, PasswordCase{"Saved", true}),
                         [](const testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

TEST(Document, ACancelledPasswordPutsTheImageBackAndConnectsNothing) {
    DocumentFixture f;
    f.start();
    const auto connection = f.doc->AddServer(f.server("North", nox::test::UserLogin, ""), false);
    // -1 stands for "the hook never ran", so the check for the busy image also proves that the
    // question was asked.
    int imageWhileAsked = -1;
    // Runs while the question is open, which is the one moment when the busy image of a cancelled
    // connect can be observed. No answer is queued, so the question counts as cancelled.
    f.prompt.onPassword = [&] { imageWhileAsked = f.imageOf(*connection); };
    f.run(0, kCmdConnect);
    EXPECT_EQ(imageWhileAsked, kImageBusy);
    EXPECT_EQ(f.imageOf(*connection), kImageDisconnected);
    runEventsFor(200ms);
    EXPECT_EQ(f.rig.emulator().sessions(), 0u);
}

TEST(Document, ARecordLinkWithoutBroadcastServersShowsImageFourAndItsFile) {
    DocumentFixture f;
    f.start();
    const auto connection = f.addUser("Depot 1");
    // The chosen path is taken apart: ".../Calls" becomes the recordings folder and "depot" the
    // file name, without its suffix.
    const QString chosen = f.homeFolder() + QStringLiteral("/Calls/depot.wav");
    QDir().mkpath(f.homeFolder() + QStringLiteral("/Calls"));
    f.prompt.saveFiles.push_back(chosen);
    f.run(0, kCmdRecord);
    ASSERT_EQ(f.prompt.fileQuestions.size(), 1u);
    EXPECT_EQ(f.prompt.fileQuestions[0].defaultSuffix, "wav");
    EXPECT_EQ(f.prompt.fileQuestions[0].filter, "Audio WAVE files (*.wav);;All files (*.*)");
    // The proposed file name is the server's name, without a suffix; the question carries "wav" as
    // its default suffix separately.
    EXPECT_TRUE(f.prompt.fileQuestions[0].initialPath.endsWith(QStringLiteral("/Depot 1")))
        << f.prompt.fileQuestions[0].initialPath.toStdString();
    EXPECT_EQ(connection->getRecordingsFolder(), f.homeFolder() + QStringLiteral("/Calls"));
    EXPECT_EQ(connection->getRecordingsFileName(), "depot");
    // Mode 2 is the record mode. With no broadcast servers it leads to the plain recording image
    // and not the recording and relaying one.
    EXPECT_EQ(connection->getConnectMode(), 2);
    ASSERT_TRUE(f.waitForImage(*connection, kImageRecording));
}

TEST(Document, ARecordWhoseFileQuestionIsCancelledLeavesEverythingAsItWas) {
    DocumentFixture f;
    f.start();
    const auto connection = f.addUser();
    // No file answer is queued, so the question is cancelled. It comes before any connecting,
    // which is why the gateway must see no session at all.
    f.run(0, kCmdRecord);
    EXPECT_EQ(f.prompt.fileQuestions.size(), 1u);
    EXPECT_EQ(f.imageOf(*connection), kImageDisconnected);
    // The mode must not stay at 2, or a later look at the connection would take it for a record
    // link.
    EXPECT_EQ(connection->getConnectMode(), 0);
    EXPECT_EQ(connection->getPassword(), QString(nox::test::UserPassword));
    EXPECT_TRUE(connection->getRecordingsFolder().isEmpty());
    runEventsFor(200ms);
    EXPECT_EQ(f.rig.emulator().sessions(), 0u);
}

// The second argument says whether there are broadcast servers. In mode 2 it decides the image:
// with them the link records and relays, without them it just records.
TEST(Document, TheLinkImagesByModeAndBroadcastServers) {
    EXPECT_EQ(CServerListDisconnectedListener::ConnectedImage(0, true), kImageConnected);
    EXPECT_EQ(CServerListDisconnectedListener::ConnectedImage(1, true), kImageRelaying);
    EXPECT_EQ(CServerListDisconnectedListener::ConnectedImage(2, true), kImageRecordingAndRelaying);
    EXPECT_EQ(CServerListDisconnectedListener::ConnectedImage(2, false), kImageRecording);
}

TEST(Document, TheWatchdogTestsRecordLinksAndABrokenOneShowsImageFive) {
    // The plain link's panel tests its link on its own, first about a second after
    // it opens (sooner than three watchdog rounds on a busy machine): here it waits.
    struct PanelKeepAliveLater {
        // The old value is saved before the constructor body overwrites it, and the destructor
        // puts it back even if an ASSERT leaves the test early. As the object is declared before
        // the fixture it is destroyed after it, so the panel lives entirely under the changed
        // timing.
        const int saved = orca::panel::PanelTimings::keepAliveStartMs.load();
        PanelKeepAliveLater() { orca::panel::PanelTimings::keepAliveStartMs = 0; }
        ~PanelKeepAliveLater() { orca::panel::PanelTimings::keepAliveStartMs = saved; }
    } panelKeepAliveLater;
    DocumentFixture f;
    f.start();
    ASSERT_TRUE(f.doc->IsWatchdogRunning());
    CServerSettings recording = f.server("Recorder", nox::test::UserLogin, nox::test::UserPassword);
    recording.RecordingsFolder = f.homeFolder();
    const auto recorder = f.doc->AddServer(recording, false);
    const auto plain = f.addUser("Plain");
    f.prompt.saveFiles.push_back(f.homeFolder() + QStringLiteral("/rec.wav"));
    // The recorder is item 0 and has to connect first. The emulator lists older sessions first,
    // and both use the same login, so the order is what tells them apart: live[0] is the recorder.
    f.run(0, kCmdRecord);
    ASSERT_TRUE(f.waitForImage(*recorder, kImageRecording));
    f.run(1, kCmdConnect);  // the younger session
    ASSERT_TRUE(f.waitForImage(*plain, kImageConnected));
    auto& emulator = f.rig.emulator();
    // Forgets the traffic of connecting, so that the requests counted below come from the time
    // after both links were up.
    emulator.clearReceived();
    // Rounds are counted from here, because the watchdog has been running since the start and its
    // counter is no longer 0.
    const int rounds = f.doc->WatchdogRounds();
    ASSERT_TRUE(waitUntil([&] { return f.doc->WatchdogRounds() >= rounds + 3; }));
    runEventsFor(300ms);  // the last test answered

    // Both logins are the same user: the record link's session is the older one.
    const auto live = emulator.liveSessions();
    // Guards live[0] and also shows that neither link was replaced in the meantime, which would
    // have changed the order of the sessions.
    ASSERT_EQ(live.size(), 2u);
    int recorderTests = 0;
    int plainTests = 0;
    for (const auto& r : emulator.receivedRecords()) {
        if (r.record.header.type != nox::RecordType::SerialGetParamsReq) continue;
        (r.session == live[0] ? recorderTests : plainTests)++;
    }
    // Three rounds have passed but two requests are enough, which leaves room for one round that
    // lies at the edge of the measured time.
    EXPECT_GE(recorderTests, 2);
    EXPECT_EQ(plainTests, 0);  // a plain link is its panel's to test

    // The gateway drops the record link: the watchdog's next test finds it broken.
    emulator.closeSession(live[0]);
    ASSERT_TRUE(emulator.waitForDisconnect(live[0], 3s));
    // A latch that remembers the busy image. Right after the session is closed the recorder still
    // shows the recording image, so without it the wait could end before the break was noticed.
    bool wentBusy = false;
    const auto images = imagesUntil(f, *recorder, [&] {
        wentBusy = wentBusy || f.imageOf(*recorder) == kImageBusy;
        return wentBusy && f.imageOf(*recorder) == kImageRecording && recorder->isConnected();
    });
    // The sequence must contain busy and end with recording: the broken link is noticed and then
    // comes back without any command from the test.
    EXPECT_NE(std::find(images.begin(), images.end(), kImageBusy), images.end()) << testing::PrintToString(images);
    EXPECT_EQ(images.back(), kImageRecording) << testing::PrintToString(images);
}

TEST(Document, ARelayLinkShowsImageTwoAndTheWatchdogTestsIt) {
    DocumentFixture f;
    f.start();
    // The broadcast server: a second gateway, with a user of its own.
    nox::gateway::GatewayConfig config;
    config.users = {{"relay", "relaypass", {20, 0, 1}}};
    nox::gateway::GatewayEmulator broadcast(config);
    const auto relay = f.addUser("Relay");
    nox::BroadcastServerData server;
    server.name = "Harbour";
    // The emulator listens on this machine, so the loopback address is converted to the form the
    // server data holds; the port is read from the running emulator.
    server.address = CIPv4Address(127, 0, 0, 1).toInAddr();
    server.port = broadcast.port();
    server.login = "relay";
    server.password = "relaypass";
    // Has to happen before the relay command, since a relay link without broadcast servers is
    // opened as a plain one.
    relay->addBroadcastServer(server);
    f.run(0, kCmdRelay);
    EXPECT_EQ(relay->getConnectMode(), 1);
    ASSERT_TRUE(f.waitForImage(*relay, kImageRelaying));
    // This is the relay's own gateway from the fixture, not `broadcast`. The watchdog's requests
    // are looked for there.
    auto& emulator = f.rig.emulator();
    emulator.clearReceived();
    const int rounds = f.doc->WatchdogRounds();
    ASSERT_TRUE(waitUntil([&] { return f.doc->WatchdogRounds() >= rounds + 2; }));
    runEventsFor(200ms);
    const auto records = emulator.receivedRecords();
    EXPECT_GE(std::count_if(records.begin(), records.end(),
                            [](const auto& r) { return r.record.header.type == nox::RecordType::SerialGetParamsReq; }),
              1);
    // The link is closed while both gateways still run, so stopping the broadcast gateway cannot
    // be taken for a break in the link.
    f.run(0, kCmdDisconnect);
    EXPECT_TRUE(f.waitForImage(*relay, kImageDisconnected));
    broadcast.stop();
}

TEST(Document, DeletingAConnectedServerLogsItOffAndTheOthersStay) {
    DocumentFixture f;
    f.start();
    const auto first = f.addUser("First");
    // Not const, so that the test can let go of it later; its reference would otherwise keep the
    // deleted connection alive.
    std::shared_ptr<CServerConnection> second = f.addUser("Second");
    const auto third = f.addUser("Third");
    // All three connects are started before any is waited for, so the logins overlap.
    for (int item = 0; item < 3; ++item) f.run(item, kCmdConnect);
    for (const auto& c : {first, second, third}) ASSERT_TRUE(f.waitForImage(*c, kImageConnected));
    // Watches the object without owning it, which is how the test can tell that the document has
    // really let go of it.
    std::weak_ptr<CServerConnection> gone = second;
    // No answer is queued for the question, and the deletion goes ahead. The test that keeps the
    // server has to queue a No.
    f.run(1, kCmdDeleteServer);
    ASSERT_EQ(f.prompt.messages.size(), 1u);
    EXPECT_EQ(f.prompt.messages[0].caption, "Remove server?");
    EXPECT_EQ(f.prompt.messages[0].text, "Do you really want to remove the selected server from the list?");
    ASSERT_EQ(f.view->GetItemCount(), 2);
    EXPECT_EQ(f.doc->GetServerAt(0), first);
    EXPECT_EQ(f.doc->GetServerAt(1), third);
    // Must come before the wait: while `second` holds the connection, `gone` cannot expire.
    second.reset();
    EXPECT_TRUE(waitUntil([&] { return gone.expired() && f.doc->IsTeardownIdle(); }));
    // The gateway must drop from three sessions to two, so the deleted server is logged off there
    // and not merely gone from the list.
    EXPECT_TRUE(waitUntil([&] { return f.rig.emulator().liveSessions().size() == 2; }));
    EXPECT_TRUE(first->isConnected());
    EXPECT_TRUE(third->isConnected());
    EXPECT_EQ(f.imageOf(*third), kImageConnected);
}

TEST(Document, DeletionAnsweredNoKeepsTheServer) {
    DocumentFixture f;
    f.start();
    const auto connection = f.addUser();
    f.prompt.messageAnswers.push_back(QMessageBox::No);
    f.run(0, kCmdDeleteServer);
    EXPECT_EQ(f.view->GetItemCount(), 1);
    EXPECT_EQ(f.doc->GetServerAt(0), connection);
}

// `answers` are used up in order, and an empty optional is a cancelled question. `questions` is
// the number expected, and `connected` has one entry for each of the two servers that share the
// key.
struct FunctionKeyCase {
    const char* name;
    std::vector<std::optional<orca::Prompt::PasswordAnswer>> answers;
    int questions;
    std::vector<bool> connected;
};

class SharedFunctionKey : public testing::TestWithParam<FunctionKeyCase> {};

TEST_P(SharedFunctionKey, HandlesTheServersInArrayOrder) {
    const FunctionKeyCase& c = GetParam();
    DocumentFixture f;
    f.start();
    std::vector<std::shared_ptr<CServerConnection>> servers;
    for (const char* name : {"First", "Second"}) {
        CServerSettings settings = f.server(name, nox::test::UserLogin, "");
        settings.PTTKey = kVirtualKeyF1 + 4;  // F5
        servers.push_back(f.doc->AddServer(settings, false));
    }
    // Has another key and a stored password. If the key press reached it, it would connect without
    // a question and raise the login count at the end.
    f.addUser("Other key");
    for (const auto& answer : c.answers) f.prompt.passwords.push_back(answer);
    f.doc->OnFunctionKey(kVirtualKeyF1 + 4);
    EXPECT_EQ(f.prompt.passwordQuestions, c.questions);
    // Waits for the links that must come up. The loop after the pause then checks both servers,
    // including those that must have stayed down.
    for (std::size_t i = 0; i < servers.size(); ++i) {
        if (c.connected[i]) {
            EXPECT_TRUE(f.waitConnected(*servers[i])) << i;
        }
    }
    runEventsFor(300ms);
    for (std::size_t i = 0; i < servers.size(); ++i) {
        EXPECT_EQ(servers[i]->isConnected(), c.connected[i]) << i;
        // The key leaves the mode and the image alone; the image follows the link.
        EXPECT_EQ(servers[i]->getConnectMode(), 0);
    }
    // Counts the logins at the gateway: 2 when both passwords are given, 0 after the cancel. An
    // extra login by the third server would break either number.
    EXPECT_EQ(loggedInSessions(f.rig.emulator(), nox::test::UserLogin),
              static_cast<int>(std::count(c.connected.begin(), c.connected.end(), true)));
}

// In the second case two servers share the key but one question is expected: cancelling the first
// ends the walk before the second server is asked.
INSTANTIATE_TEST_SUITE_P(
    Document, SharedFunctionKey,
    testing::Values(
        FunctionKeyCase{"BothAsked",
                        {orca::Prompt::PasswordAnswer{nox::test::UserPassword, false},
                         orca::Prompt::PasswordAnswer{nox::test::UserPassword, false}},
                        2,
                        {true, true}},
        FunctionKeyCase{"TheFirstCancelledEndsTheWalk", {std::nullopt}, 1, {false, false}}),
    [](const testing::TestParamInfo<FunctionKeyCase>& info) { return std::string(info.param.name); });

// Stands in for the desktop and collects the URLs it is asked to open. QDesktopServices calls the
// slot by its name, which needs Q_OBJECT, and since the class is defined in a source file the moc
// output is included at the end.
class FolderOpener : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened.push_back(url); }

public:
    std::vector<QUrl> opened;
};

// What lies at the recordings path before the command runs, and whether the folder must be opened.
struct FolderCase {
    const char* name;
    enum class Kind { Folder, Missing, File } kind;
    bool opened;
};

class RecordingsFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(RecordingsFolder, OpensOnlyAFolderThatIsThere) {
    DocumentFixture f;
    f.start();
    const QString path = f.homeFolder() + QStringLiteral("/recordings");
    switch (GetParam().kind) {
    case FolderCase::Kind::Folder: QDir().mkpath(path); break;
    case FolderCase::Kind::Missing: break;
    // Opening for writing creates an empty file, so the path exists but is not a folder. A mere
    // test for existence would wrongly open it.
    case FolderCase::Kind::File: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        break;
    }
    }
    CServerSettings settings = f.server("North", "a", "b");
    settings.RecordingsFolder = path;
    f.doc->AddServer(settings, false);
    FolderOpener opener;
    // Takes over file URLs for the time of the command, so no file manager is started on the
    // machine running the tests.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    f.run(0, kCmdOpenRecordingsFolder);
    // Removed before the checks: a failing ASSERT returns at once, and the handler would then
    // still point to `opener` after its end.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    if (GetParam().opened) {
        ASSERT_EQ(opener.opened.size(), 1u);
        EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(path));
    } else {
        EXPECT_TRUE(opener.opened.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Document, RecordingsFolder,
                         testing::Values(FolderCase{"Folder", FolderCase::Kind::Folder, true},
                                         FolderCase{"Missing", FolderCase::Kind::Missing, false},
                                         FolderCase{"AFileOfThatName", FolderCase::Kind::File, false}),
                         [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST(Document, ANewRendererInTheLocalSettingsReachesEveryServerButNotItsArbiter) {
    DocumentFixture f;
    // Renderer 1 gives the two addresses separate arbiters. Under renderer 0 they would share one
    // and there would be nothing to tell apart later.
    f.doc->ClientSettings().setAudioRenderer(1);
    f.start();
    CServerSettings other = f.server("Other", "a", "b");
    other.IP = CIPv4Address(10, 0, 0, 9);
    const auto first = f.doc->AddServer(f.server("First", "a", "b"), false);
    const auto second = f.doc->AddServer(other, false);
    ASSERT_NE(first->getArbiter(), second->getArbiter());
    f.doc->ClientSettings().setAudioRenderer(0);
    // Arranged before the command, because a modal dialog holds RunCommand until it is closed. The
    // dialog is accepted as it stands, with the renderer that was set just above.
    orca::test::whenModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    f.doc->Commands().RunCommand(kCmdLocalSettings);
    EXPECT_EQ(first->getAudioRenderer(), static_cast<AudioRenderer>(0));
    EXPECT_EQ(second->getAudioRenderer(), static_cast<AudioRenderer>(0));
    // The existing servers keep their two arbiters although renderer 0 would have given them a
    // shared one. The choice is made when a server is added and is not repeated.
    EXPECT_NE(first->getArbiter(), second->getArbiter());
    // A server added from now on shares the first arbiter.
    EXPECT_EQ(f.addUser("Third")->getArbiter(), first->getArbiter());
}

TEST(Document, ServersAreSavedInTheListsOrderAndKeepTheirConnections) {
    DocumentFixture f;
    f.start();
    const auto first = f.addUser("First");
    const auto second = f.addUser("Second");
    f.view->SetSelectedItem(1);
    // Moves the selected item, "Second", from 1 to 0. The selection moves along with it.
    f.doc->Commands().RunCommand(kCmdMoveUp);
    EXPECT_EQ(f.view->GetSelectedItem(), 0);
    const auto saved = f.doc->ServersInListOrder();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].settings.Name, "Second");
    EXPECT_EQ(saved[1].settings.Name, "First");
    // The connection objects have to move with their items; an item paired with the other server's
    // connection would send commands to the wrong link.
    EXPECT_EQ(f.doc->GetServerAt(0), second);
    EXPECT_EQ(f.doc->GetServerAt(1), first);
}

TEST(Document, AnEnteredServerStartsWithTheNewServersValuesAndIsSelected) {
    DocumentFixture f;
    f.start();
    f.addUser("First");
    // These values differ on purpose from those of a new server: volume 7 must become 100,
    // retransmit 2 must become 0 and the folder must be emptied.
    CServerSettings entered = f.server("Entered", "dispatcher", "");
    entered.Volume = 7;
    entered.Retransmit = 2;
    entered.RecordingsFolder = "/tmp";
    // At least one panel button is needed for the server to be accepted, as the second half of the
    // test shows.
    entered.PanelButtons = {{"F1", "Channel 1"}};
    const auto connection = f.doc->AddEnteredServer(entered);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->getVolume(), 100);
    EXPECT_EQ(connection->getRetransmit(), 0);
    EXPECT_TRUE(connection->getRecordingsFolder().isEmpty());
    EXPECT_EQ(connection->getRecordingsInactivityPeriod(), 30);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The window position is half the primary screen in whole pixels: a screen of 1920 by 1080
    // gives 960 and 540.
    EXPECT_EQ(connection->getWindowPosX(), screen.width() / 2);
    EXPECT_EQ(connection->getWindowPosY(), screen.height() / 2);
    EXPECT_EQ(f.view->GetSelectedItem(), 1);
    EXPECT_TRUE(f.prompt.messages.empty());

    // Without panel buttons nothing is added, and the operator is told.
    entered.PanelButtons.clear();
    EXPECT_EQ(f.doc->AddEnteredServer(entered), nullptr);
    // Still the two items from before, so the refused server has left no entry behind.
    EXPECT_EQ(f.view->GetItemCount(), 2);
    ASSERT_EQ(f.prompt.messages.size(), 1u);
    EXPECT_EQ(f.prompt.messages[0].text, "Configuration save has failed.");
}

TEST(Document, AnEditChangesTheItemButNotTheArbiter) {
    DocumentFixture f;
    f.start();
    const auto connection = f.addUser("North");
    // Kept for comparison after the edit; the test does not own the arbiter.
    nox::CArbiter* arbiter = connection->getArbiter();
    // The edit starts from the current settings, so name, address and SSL flag are the fields that
    // change. Login and port stay, as the item text below shows.
    CServerSettings edited = connection->getSettings();
    edited.Name = "South";
    edited.IP = CIPv4Address(10, 9, 8, 7);
    edited.PortSslFlag = true;
    f.doc->ApplyServerEdit(*connection, edited);
    EXPECT_EQ(connection->getArbiter(), arbiter);
    EXPECT_EQ(f.view->GetItemText(0),
              QStringLiteral("<b>South</b><br>dispatcher@10.9.8.7:%1 (SSL)</font>").arg(f.rig.emulator().port()));
    // A server added afterwards for the old gateway has an arbiter of its own.
    const auto added = f.addUser("North again");
    EXPECT_EQ(added->getArbiter(), arbiter);  // the old key still names that arbiter
}

}  // namespace

#include "DocumentTest.moc"
