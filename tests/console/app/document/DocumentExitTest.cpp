// The exit road, the watchdog's end, and the UI thread kept free while gateways stall.
#include "DocumentFixture.h"
#include "UiGapBound.h"

#include "ConsoleTestSupport.h"
#include "document/DocumentCommandIds.h"
#include "document/ServerListImages.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using orca::test::DocumentFixture;
using orca::test::runEventsFor;
using orca::test::UiGapMeter;
using orca::test::waitUntil;

constexpr qint64 kUiBoundMs = orca::test::kUiGapBoundMs;

TEST(DocumentExit, NoToTheQuestionKeepsEverythingRunning) {
    DocumentFixture f;
    f.start();
    f.addUser();
    f.prompt.messageAnswers.push_back(QMessageBox::No);
    EXPECT_FALSE(f.doc->ExitApplication(true));
    ASSERT_EQ(f.prompt.messages.size(), 1u);
    EXPECT_EQ(f.prompt.messages[0].caption, "Orca program will be closed.");
    EXPECT_EQ(f.prompt.messages[0].text, "Are you sure to exit?");
    EXPECT_EQ(f.prompt.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_FALSE(f.doc->IsClosing());
    EXPECT_TRUE(f.doc->IsWatchdogRunning());
    EXPECT_EQ(f.doc->GetServerCount(), 1);
}

TEST(DocumentExit, YesTakesEveryLinkDownWithoutAWindowAndClosesTheFrame) {
    DocumentFixture f;
    f.start();
    const auto user = f.addUser("User");
    const auto admin = f.doc->AddServer(f.server("Admin", nox::test::AdminLogin, nox::test::AdminPassword), false);
    CServerSettings recording = f.server("Recorder", nox::test::UserLogin, nox::test::UserPassword);
    recording.RecordingsFolder = f.homeFolder();
    const auto recorder = f.doc->AddServer(recording, false);
    f.run(0, kCmdConnect);
    f.run(1, kCmdConnect);
    f.prompt.saveFiles.push_back(f.homeFolder() + QStringLiteral("/exit.wav"));
    f.run(2, kCmdRecord);
    for (const auto& c : {user, admin, recorder}) ASSERT_TRUE(f.waitConnected(*c));
    // The user's panel and the administrator's dialog log their links off; the record
    // link has no window that would.
    ASSERT_TRUE(waitUntil([&] { return f.doc->RadioPanel(*user) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return f.doc->ServerPropertyDialog(*admin) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return f.rig.emulator().liveSessions().size() == 3; }));
    ASSERT_TRUE(f.frame.isVisible());

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(f.doc->ExitApplication(true));
    EXPECT_LT(clock.elapsed(), orca::test::ShortExitLinkWaitMs);
    EXPECT_TRUE(f.forcedExits.empty());
    EXPECT_TRUE(f.doc->IsClosing());
    EXPECT_FALSE(f.doc->IsWatchdogRunning());
    EXPECT_EQ(f.doc->GetServerCount(), 0);
    EXPECT_TRUE(f.doc->IsTeardownIdle());
    EXPECT_EQ(f.doc->ArbiterCount(), 0);
    EXPECT_TRUE(f.rig.emulator().waitForDisconnect(3s));
    EXPECT_TRUE(waitUntil([&] { return !f.frame.isVisible(); }, 3s));
    EXPECT_EQ(f.frame.closedConfirmed, 1);

    // The frame's own close comes through again: no second question.
    const std::size_t asked = f.prompt.messages.size();
    EXPECT_TRUE(f.doc->ExitApplication(true));
    EXPECT_EQ(f.prompt.messages.size(), asked);
    // Nothing is started any more.
    f.run(0, kCmdConnect);
    f.doc->OnFunctionKey(kVirtualKeyF1);
}

TEST(DocumentExit, ALinkThatStaysUpEndsTheProgramWithCodeOne) {
    DocumentFixture f;
    f.start();
    const auto user = f.connectedUser();
    // The gateway stops answering in the middle of a keep-alive: the logoff waits
    // behind it for the library's reply time, past the exit road's bound. (A plain
    // logoff asks the gateway nothing; without a request in progress it is quick.)
    DocumentTimings::exitLinkWaitMs.store(nox::test::ShortWaits::ReplyWaitMs / 4);
    ASSERT_TRUE(f.rig.emulator().setStalled(true));
    user->testConnection();
    EXPECT_TRUE(f.doc->ExitApplication(false));
    EXPECT_EQ(f.forcedExits, std::vector<int>{1});
    EXPECT_EQ(f.savedAtForcedExit, std::vector<bool>{true});
    EXPECT_EQ(f.doc->GetServerCount(), 0);
    EXPECT_TRUE(f.doc->IsTeardownIdle());
    ASSERT_TRUE(f.rig.emulator().setStalled(false));
}

TEST(DocumentExit, DestroyingTheDocumentWithoutTheExitRoadLogsEveryServerOff) {
    DocumentFixture f;
    f.start();
    std::shared_ptr<CServerConnection> user = f.connectedUser();
    std::weak_ptr<CServerConnection> gone = user;
    user.reset();
    f.doc.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(f.rig.emulator().waitForDisconnect(3s));
}

TEST(DocumentExit, AConnectionKeptPastTheDocumentPostsNothingToIt) {
    DocumentFixture f;
    f.start();
    std::shared_ptr<CServerConnection> kept = f.connectedUser();
    f.doc.reset();
    // Its listener still sees the link go down; the document is gone.
    kept->disconnect();
    EXPECT_TRUE(waitUntil([&] { return !kept->isConnected(); }, 5s));
    runEventsFor(100ms);
}

/// A gateway that greets and then says nothing more, or stops in the middle of a
/// keep-alive: every operation on its server leaves the UI thread free.
struct StallCase {
    const char* name;
    bool connectFirst;  ///< stalled in a keep-alive of a link that is up; else after the greeting
};

class NoUiFreeze : public testing::TestWithParam<StallCase> {};

TEST_P(NoUiFreeze, ConnectDisconnectDeleteAndLocalSettingsKeepTheUiTimerGoing) {
    DocumentFixture f;
    f.start();
    const auto connection = f.addUser();
    auto& emulator = f.rig.emulator();
    if (GetParam().connectFirst) {
        f.run(0, kCmdConnect);
        ASSERT_TRUE(f.waitConnected(*connection));
        ASSERT_TRUE(waitUntil([&] { return f.doc->RadioPanel(*connection) != nullptr; }));
        ASSERT_TRUE(emulator.setStalled(true));
        connection->testConnection();  // now waiting for the keep-alive's answer
    } else {
        ASSERT_TRUE(emulator.setStalled(true));
        f.run(0, kCmdConnect);
        ASSERT_TRUE(emulator.waitForSessions(1, 5s));
    }

    // Building the dialog the first time loads its resources: UI work, not waiting.
    orca::test::whenModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    f.doc->Commands().RunCommand(kCmdLocalSettings);

    UiGapMeter meter;
    runEventsFor(100ms);
    // The local settings dialog, answered OK: every link takes the audio settings.
    orca::test::whenModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    f.doc->Commands().RunCommand(kCmdLocalSettings);
    runEventsFor(100ms);
    EXPECT_LT(meter.maxGapMs(), kUiBoundMs) << "local settings";

    // A double click on the item: the panel of a link that is up comes to the front.
    EXPECT_EQ(f.doc->RadioPanel(*connection) != nullptr, GetParam().connectFirst);
    f.view->SetSelectedItem(0);
    f.view->ActivateSelected();
    f.run(0, kCmdConnect);
    f.run(0, kCmdDisconnect);
    runEventsFor(100ms);
    EXPECT_LT(meter.maxGapMs(), kUiBoundMs) << "connect and disconnect";

    f.run(0, kCmdDeleteServer);
    runEventsFor(200ms);
    EXPECT_LT(meter.maxGapMs(), kUiBoundMs) << "delete";
    EXPECT_EQ(f.view->GetItemCount(), 0);
    ASSERT_TRUE(emulator.setStalled(false));
    EXPECT_TRUE(waitUntil([&] { return f.doc->IsTeardownIdle(); }));
}

INSTANTIATE_TEST_SUITE_P(DocumentExit, NoUiFreeze,
                         testing::Values(StallCase{"AfterTheGreeting", false}, StallCase{"InAKeepAlive", true}),
                         [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

}  // namespace
