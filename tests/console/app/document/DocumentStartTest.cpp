// Start-up from the settings file: the servers, the start-up connects, the hidden start;
// and what the exit road leaves on disk.
#include "DocumentFixture.h"

#include "document/DocumentCommandIds.h"
#include "document/ServerListImages.h"
#include "settings/SettingsFile.h"
#include "startup/StartupChecks.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using orca::test::DocumentFixture;
using orca::test::runEventsFor;
using orca::test::waitUntil;

/// Writes Settings.xml as the program would, with these servers.
void storeServers(DocumentFixture& f, const std::vector<CServerSettings>& servers) {
    // The order of `servers` is kept, and the start-up test relies on it when it looks servers up
    // by index. A failing ASSERT_TRUE below leaves this helper only; the calling test runs on.
    std::vector<orca::settings::StoredServer> stored;
    for (const CServerSettings& settings : servers) stored.push_back({settings, {}, {}});
    CClientSettings client(f.keyboards.hardware());
    ASSERT_TRUE(orca::settings::saveSettingsFile(orca::settings::settingsFilePath(), client, stored,
                                                 orca::settings::checkCryptoProvider(), true));
}

TEST(DocumentStart, ConnectsTheServersMarkedForItInTheirStoredMode) {
    DocumentFixture f;
    // The start-up connects need passwords read back from the file. Without a cipher none is
    // stored, and the expected links could not come up.
    if (!orca::settings::checkCryptoProvider()) GTEST_SKIP() << "no password cipher: no password is stored";
    // Builds a server marked for the start-up connect. `retransmit` goes into both mode fields, so
    // 2 gives a recorder. The recordings folder is set as well, so that the recorder can start
    // without a file question.
    const auto marked = [&](const char* name, int retransmit, const char* password) {
        CServerSettings s = f.server(name, nox::test::UserLogin, password);
        s.ConnectAtStartup = true;
        s.Retransmit = retransmit;
        s.ConnectMode = retransmit;  // as the reader sets it
        s.RecordingsFolder = f.homeFolder();
        return s;
    };
    CServerSettings notMarked = f.server("Not marked", nox::test::UserLogin, nox::test::UserPassword);
    // The file has to exist before start(), which reads it. The position in this list is the index
    // used below: 0 to 2 connect, 3 lacks a password and 4 is not marked.
    storeServers(f, {marked("Plain", 0, nox::test::UserPassword),
                     marked("Relay without broadcast servers", 1, nox::test::UserPassword),
                     marked("Recorder", 2, nox::test::UserPassword), marked("No password", 0, ""), notMarked});
    f.start();
    ASSERT_EQ(f.doc->GetServerCount(), 5);
    // Loading servers selects none of them, unlike adding one with the select flag set.
    EXPECT_EQ(f.view->GetSelectedItem(), -1);
    EXPECT_TRUE(f.doc->IsWatchdogRunning());
    EXPECT_TRUE(f.doc->LastLoadComplete());
    const auto at = [&](int i) { return f.doc->GetServerAt(i); };
    EXPECT_TRUE(f.waitForImage(*at(0), kImageConnected));
    EXPECT_TRUE(f.waitForImage(*at(1), kImageConnected));
    // The stored mode was 1, but with no broadcast servers the link falls back to 0. That is why
    // item 1 shows the plain connected image and not the relaying one.
    EXPECT_EQ(at(1)->getConnectMode(), 0);
    EXPECT_TRUE(f.waitForImage(*at(2), kImageRecording));
    // Gives a wrongly started connect of server 3 or 4 time to show before both are checked as not
    // connected.
    runEventsFor(300ms);
    EXPECT_FALSE(at(3)->isConnected());
    EXPECT_FALSE(at(4)->isConnected());
    EXPECT_EQ(f.imageOf(*at(3)), kImageDisconnected);
    // Nothing was asked: no password, no recording file.
    EXPECT_EQ(f.prompt.passwordQuestions, 0);
    EXPECT_TRUE(f.prompt.fileQuestions.empty());
    EXPECT_TRUE(f.prompt.messages.empty());
}

TEST(DocumentStart, FailsWithoutItsView) {
    DocumentFixture f;
    // Calls OnNewDocument directly, because the view has to be null here. The failure must come
    // before the watchdog is started.
    EXPECT_FALSE(f.doc->OnNewDocument(&f.frame, nullptr, {QStringLiteral("orca-link")}));
    EXPECT_FALSE(f.doc->IsWatchdogRunning());
}

// `startMinimized` is the stored setting and `autostart` says whether the command line carries the
// autostart switch. `hidden` is the expected result of the two together.
struct HiddenCase {
    const char* name;
    bool autostart;
    int startMinimized;
    bool hidden;
};

class HiddenStart : public testing::TestWithParam<HiddenCase> {};

TEST_P(HiddenStart, OnlyAnAutostartThatAsksForItHidesTheFrame) {
    const HiddenCase& c = GetParam();
    DocumentFixture f;
    // Set before start(), since the decision to hide is taken during the start.
    f.doc->ClientSettings().setStartMinimized(c.startMinimized);
    QStringList arguments{QStringLiteral("orca-link")};
    if (c.autostart) arguments << QString::fromLatin1(orca::startup::kAutostartSwitch);
    f.start(arguments);
    // Lets a hide that is still queued take effect, so that the count is final in the cases that
    // expect 0 too.
    runEventsFor(50ms);
    EXPECT_EQ(f.frame.hiddenToTray, c.hidden ? 1 : 0);
}

// The frame is hidden for switch and setting together. Either one alone, as in (true, 0) and
// (false, 1), leaves the count at 0.
INSTANTIATE_TEST_SUITE_P(DocumentStart, HiddenStart,
                         testing::Values(HiddenCase{"AutostartAskingForIt", true, 1, true},
                                         HiddenCase{"AutostartNotAsking", true, 0, false},
                                         HiddenCase{"AskingWithoutAutostart", false, 1, false}),
                         [](const testing::TestParamInfo<HiddenCase>& info) { return std::string(info.param.name); });

TEST(DocumentStart, TheExitRoadSavesTheServersInTheListsOrder) {
    DocumentFixture f;
    f.start();
    f.addUser("First");
    f.addUser("Second");
    // "Second" is item 1. Moving it up gives the order Second, First, which differs from the order
    // of adding, so the file shows which of the two was saved.
    f.view->SetSelectedItem(1);
    f.doc->OnMoveUp();
    EXPECT_TRUE(f.doc->ExitApplication(false));
    const QString path = orca::settings::settingsFilePath();
    ASSERT_TRUE(QFile::exists(path));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask removes the file type bits from the mode. What is left must be 0600: read and write
    // for the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A fresh settings object, so that nothing held by the running document can stand in for what
    // the file contains.
    CClientSettings client(f.keyboards.hardware());
    const auto loaded = orca::settings::loadSettingsFile(path, client);
    ASSERT_EQ(loaded.servers.size(), 2u);
    EXPECT_EQ(loaded.servers[0].settings.Name, "Second");
    EXPECT_EQ(loaded.servers[1].settings.Name, "First");
}

// `entryBefore` says whether an autostart entry exists before the document starts, `entryAfter`
// whether one must exist after the exit.
struct AutostartCase {
    const char* name;
    int autoStart;
    bool entryBefore;
    bool entryAfter;
};

class AutostartAtExit : public testing::TestWithParam<AutostartCase> {};

TEST_P(AutostartAtExit, FollowsTheSetting) {
    const AutostartCase& c = GetParam();
    DocumentFixture f;
    // The removal case needs an entry to remove; without it the final check would pass even if the
    // exit did nothing.
    if (c.entryBefore) {
        ASSERT_TRUE(orca::startup::writeAutostart(true));
    }
    f.start();
    // Changed after the start, so the exit has to act on the current setting and not on the value
    // it started with.
    f.doc->ClientSettings().setAutoStart(c.autoStart);
    EXPECT_TRUE(f.doc->ExitApplication(false));
    EXPECT_EQ(QFile::exists(orca::startup::autostartFilePath()), c.entryAfter);
}

INSTANTIATE_TEST_SUITE_P(DocumentStart, AutostartAtExit,
                         testing::Values(AutostartCase{"OnWritesIt", 1, false, true},
                                         AutostartCase{"OffRemovesAnEarlierOne", 0, true, false}),
                         [](const testing::TestParamInfo<AutostartCase>& info) { return std::string(info.param.name); });

}  // namespace
