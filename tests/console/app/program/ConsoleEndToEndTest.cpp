// The real console in process, as orca-link runs it: the application object with its
// document, main window and server list, offscreen, against the gateway emulator, in
// user folders of the test's own.

#include "ConsoleAppFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace orca::test;
using namespace std::chrono_literals;

// Drives a whole console through start, connection, user actions and exit, and judges it by what
// shows outside: the gateway emulator's logins and PTT requests, the list's image for a server,
// and the files left on disk. Settings are written before start(), which reads them, and the
// results are then polled with waitUntil because link and radio answer in their own time. Where
// nothing should happen, a test waits a fixed time first and looks afterwards.
struct ModelCase {
    const char* name;
    std::uint16_t model;
};

class StartupServer : public testing::TestWithParam<ModelCase> {};

TEST_P(StartupServer, WithAStoredPasswordConnectsAndTheListsMenuDisconnectsIt) {
    ConsoleApp c;
    // The model is set before the console starts, so the gateway already has it when the
    // connection comes up.
    c.rig.emulator().updateConfig([](nox::gateway::GatewayConfig& g) { g.radioModelId = GetParam().model; });
    // The last argument lets the server connect at start; the function key test passes false for
    // its second server and finds it still down.
    c.writeSettings({c.server("North", nox::test::UserLogin, nox::test::UserPassword, true)});
    ASSERT_TRUE(c.start());
    ASSERT_EQ(c.doc().GetServerCount(), 1);
    ASSERT_TRUE(c.waitForImage(0, kImageConnected));
    // The image is the console's own view of the session; the emulator's login confirms it from
    // the other end.
    EXPECT_EQ(c.rig.emulator().loggedIn(1), nox::test::UserLogin);
    keepGrab(grab(*c.frame()), QStringLiteral("console-connected-%1").arg(GetParam().name));

    // Its panel, titled "device: login", shows the radio's front panel.
    CDefaultRadioPanelDialog* panel = nullptr;
    // The panel may not exist yet, so each poll fetches it again, and the null check has to come
    // before isVisible().
    ASSERT_TRUE(waitUntil([&] { return (panel = c.panelOf(0)) != nullptr && panel->isVisible(); }));
    EXPECT_EQ(panel->windowTitle(),
              QString::fromStdString(c.rig.emulator().config().deviceName) + QStringLiteral(": ") + nox::test::UserLogin);
    // Sanitizer builds run several times slower: the bounds leave room for them.
    ASSERT_TRUE(waitUntil([&] { return panel->Led(orca::panel::PowerLed); }, 60s)) << "the radio never reported power";
    ASSERT_TRUE(waitUntil([&] { return c.displayShows(*panel, QStringLiteral("CHANNEL 1")); }, 30s));

    // A keypad click reaches the radio; PTT press and release key and unkey it, and the
    // transmit indicator follows.
    QTest::mouseClick(panel->GetDlgItem(orca::panel::control::kExpand), Qt::LeftButton);
    // The keypad button is looked up right after the expand click but clicked only once it is
    // visible, as the panel may need a moment to unfold.
    QWidget* five = panel->GetDlgItem(1022);
    ASSERT_NE(five, nullptr);
    ASSERT_TRUE(waitUntil([&] { return five->isVisible(); }, 5s));
    QTest::mouseClick(five, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !c.rig.emulator().config().keysPressed.empty(); }, 30s));
    QWidget* ptt = panel->GetDlgItem(orca::panel::control::kPtt);
    // Press and release are sent apart, so the key stays held while the request, the indicator and
    // the picture are checked.
    QTest::mousePress(ptt, Qt::LeftButton, {}, ptt->rect().center());
    // The whole history of requests is compared, {1} while held and {1, 0} after the release, so a
    // missing or swapped request does not match.
    EXPECT_TRUE(waitUntil([&] { return c.pttRequests() == std::vector<int>{1}; }, 30s));
    EXPECT_TRUE(waitUntil([&] { return panel->Led(orca::panel::TransmitLed); }, 30s));
    keepGrab(grab(*panel), QStringLiteral("console-panel-sending-%1").arg(GetParam().name));
    QTest::mouseRelease(ptt, Qt::LeftButton, {}, ptt->rect().center());
    EXPECT_TRUE(waitUntil([&] { return c.pttRequests() == (std::vector<int>{1, 0}); }, 30s));
    EXPECT_TRUE(waitUntil([&] { return !panel->Led(orca::panel::TransmitLed); }, 30s));

    // "Disconnect" from the list's own menu ends the session.
    c.view().SetSelectedItem(0);
    std::unique_ptr<CNoxMenu> menu = c.view().BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    QAction* disconnect = menu->FindAction(kDisconnectCommand);
    ASSERT_NE(disconnect, nullptr);
    // The commands may sit in a first submenu or in the menu itself; the state update below needs
    // the menu that really holds them.
    QMenu* popup = menu->GetSubMenu(0) ? menu->GetSubMenu(0)->GetMenu() : menu->GetMenu();
    // The menu is never opened here, so the update of its items is run by hand before the test
    // asks whether the item is enabled.
    c.doc().Commands().UpdatePopupState(*popup);
    ASSERT_TRUE(disconnect->isEnabled());
    c.doc().Commands().RunCommand(CNoxMenu::CommandId(disconnect));  // as the chosen item
    EXPECT_TRUE(c.waitForImage(0, kImageDisconnected));
    EXPECT_TRUE(c.rig.emulator().waitForDisconnect(20s));
    // Polled on its own, since the panel need not be gone at the moment the image changes or the
    // gateway sees the disconnect.
    EXPECT_TRUE(waitUntil([&] { return c.panelOf(0) == nullptr; }));
}

// The case name becomes the test's suffix, as in Models/StartupServer...GM360, so it may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Models, StartupServer,
                         testing::Values(ModelCase{"GM360", 0}, ModelCase{"TK7180", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Console, AServerWithoutAPasswordAsksOnADoubleClickAndAWrongOneBringsTheRefusal) {
    ConsoleApp c;
    // Stored before start(), because the refusal below is recognised by its Polish text.
    ConsoleApp::storeLanguage(1045);
    c.writeSettings({c.server("North", nox::test::UserLogin, "", true)});
    ASSERT_TRUE(c.start());
    EXPECT_EQ(CNoxModule::UiLanguage(), 1045);
    // No stored password: nothing connects at start, nothing is asked.
    waitUntil([] { return false; }, 300ms);
    // The condition of the wait above is never true, so it lasts its full 300 ms; zero counts mean
    // something only after a connect has had time to begin.
    EXPECT_EQ(c.prompt.passwordQuestions, 0);
    EXPECT_EQ(c.rig.emulator().sessions(), 0u);

    // The answer has to be queued before the activation, which asks for the password before it
    // returns: the count is read right after it without a wait.
    c.prompt.passwords.push_back(orca::Prompt::PasswordAnswer{"wrong", false});
    c.view().SetSelectedItem(0);
    c.view().ActivateSelected();
    EXPECT_EQ(c.prompt.passwordQuestions, 1);
    // The refusal arrives later over the link, and all recorded messages are searched so that its
    // position among them does not matter.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& m : c.prompt.messages)
            if (m.text == QStringLiteral("Nieprawidłowe hasło.")) return true;
        return false;
    }, 20s));
    EXPECT_TRUE(c.waitForImage(0, kImageDisconnected));

    c.prompt.passwords.push_back(orca::Prompt::PasswordAnswer{nox::test::UserPassword, false});
    c.view().ActivateSelected();
    // A second question shows that the refused password is not silently tried again.
    EXPECT_EQ(c.prompt.passwordQuestions, 2);
    EXPECT_TRUE(c.waitForImage(0, kImageConnected));
}

TEST(Console, AFunctionKeyInAPanelReachesTheDocument) {
    ConsoleApp c;
    // This server has a password but does not connect at start, so the key alone can bring it up.
    CServerSettings onF5 = c.server("South", nox::test::UserLogin, nox::test::UserPassword, false);
    onF5.PTTKey = 116;  // F5
    c.writeSettings({c.server("North", nox::test::UserLogin, nox::test::UserPassword, true), onF5});
    ASSERT_TRUE(c.start());
    CDefaultRadioPanelDialog* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = c.panelOf(0)) != nullptr && panel->isVisible(); }));
    // Checked before the key is pressed; a server already connected would make the last
    // expectation pass without it.
    EXPECT_EQ(c.image(1), kImageDisconnected);
    // F5 belongs to the server that is down: the document connects it.
    QTest::keyClick(panel, Qt::Key_F5);
    // The key went to the panel of server 0, yet server 1 changes, so it was not handled as a key
    // of that panel's own server.
    EXPECT_TRUE(c.waitForImage(1, kImageConnected));
}

// The process ends with code 1 once the settings are saved, the tray icon and the USB
// keyboard gone: the death test's child is a fresh run of this test's process.
TEST(ConsoleDeathTest, ALinkThatStaysUpAtExitEndsTheProcessWithCodeOneAfterTheSave) {
    // In this style the child runs the test again from its first line, so everything above
    // EXPECT_EXIT is executed in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child inherits the folder the parent chose.
    QString data = qEnvironmentVariable("ORCA_FORCED_EXIT_DATA");
    if (data.isEmpty()) {
        // Only the parent gets here. A child with its own pid would work out another folder name,
        // and the parent would then look for the saved file in the wrong place.
        data = QDir::temp().filePath(QStringLiteral("orca-forced-exit-%1").arg(::getpid()));
        qputenv("ORCA_FORCED_EXIT_DATA", data.toLocal8Bit());
        // Pids are used again, so a folder of the same name may be left from an earlier run.
        QDir(data).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data));
    }
    // Each way out has its own code: 3 when the console never connected, 4 when the request never
    // reached the gateway, 0 when CloseConfirmed() returned. Only the forced exit gives the
    // expected 1.
    EXPECT_EXIT(
        {
            ConsoleApp c(data);
            c.writeSettings({c.server("North", nox::test::UserLogin, nox::test::UserPassword, true)});
            if (!c.start() || !c.waitForImage(0, kImageConnected)) std::_Exit(3);
            QFile::remove(orca::settings::settingsFilePath());  // the exit writes it again
            // The link's worker is held in a keep-alive the gateway never answers, so the
            // logoff waits behind it, far past the exit road's bound.
            nox::ManagerTimeouts::replyWaitMs.store(60000);
            DocumentTimings::exitLinkWaitMs.store(nox::test::ShortWaits::ReplyWaitMs / 4);
            c.rig.emulator().setAnswer(nox::RecordType::SerialGetParamsReq, nox::gateway::Answer::none());
            c.rig.emulator().clearReceived();
            c.doc().GetServerAt(0)->testConnection();
            if (!waitUntil([&] {
                    // The close may begin only once the gateway has the request, for then the
                    // worker is already waiting on the reply. The received packets were cleared
                    // just before, so an earlier request cannot end this wait too soon.
                    for (const nox::Packet& p : c.rig.emulator().received())
                        if (p.header.type == nox::RecordType::SerialGetParamsReq) return true;
                    return false;
                }, 30s))
                std::_Exit(4);
            c.frame()->CloseConfirmed();
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), "");
    // The child removed this file after connecting, so finding it here proves that the save came
    // before the forced exit.
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/NOX Orca Link/Settings.xml")));
    QDir(data).removeRecursively();
    // A repeated run in this same process would otherwise take itself for the child and skip
    // making its folder.
    qunsetenv("ORCA_FORCED_EXIT_DATA");
}

TEST(Console, TheMediaCheckPassesWithTheBuildsFilters) {
    ConsoleApp c;  // the build's filters and registry
    QStringList missing;
    EXPECT_TRUE(orca::startup::isMediaEngineComplete(&missing)) << missing.join(u' ').toStdString();
    EXPECT_TRUE(missing.isEmpty());
}

// A case gives the autostart setting in the file, whether an autostart entry exists before the
// console starts, and whether one may exist after it has closed.
struct ExitCase {
    const char* name;
    int autoStart;
    bool entryBefore;
    bool entryAfter;
};

class ExitWithYes : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitWithYes, SavesTheSettingsAndTheAutostartEntry) {
    ConsoleApp c;
    c.writeSettings({c.server("North", nox::test::UserLogin, nox::test::UserPassword, true)}, GetParam().autoStart);
    if (GetParam().entryBefore) {
        ASSERT_TRUE(orca::startup::writeAutostart(true, QStringLiteral("/usr/bin/orca-link")));
    }
    const QString settings = orca::settings::settingsFilePath();
    ASSERT_TRUE(c.start());
    ASSERT_TRUE(c.waitForImage(0, kImageConnected));
    ASSERT_TRUE(QFile::remove(settings));  // read at start; the exit writes it again
    // Closing asks a question, and this default answers it; with No the console would stay open.
    c.prompt.defaultYesNo = QMessageBox::Yes;
    EXPECT_TRUE(c.closeFrame());
    ASSERT_TRUE(QFileInfo::exists(settings));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(settings).constData(), &status), 0);
    // The file holds a password, so only its owner may read or write it. The mask drops the file
    // type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo::exists(orca::startup::autostartFilePath()), GetParam().entryAfter);
    // A fresh object is filled from the file, so the values compared come from disk and not from
    // the running console.
    CClientSettings read(c.keyboards.hardware());
    const auto saved = orca::settings::loadSettingsFile(settings, read);
    ASSERT_EQ(saved.servers.size(), 1u);
    EXPECT_EQ(saved.servers[0].settings.Password, QString(nox::test::UserPassword));
    EXPECT_EQ(read.getAutoStart(), GetParam().autoStart);
    // Called only after the file checks, which ties the save and the autostart entry to the
    // closing of the window and not to this step.
    c.app->ExitInstance();
    EXPECT_TRUE(c.rig.emulator().waitForDisconnect(20s));
}

// Setting 1 creates a missing entry, setting 0 removes an existing one, and setting 0 without an
// entry must not create one.
INSTANTIATE_TEST_SUITE_P(AutoStart, ExitWithYes,
                         testing::Values(ExitCase{"on_writes_it", 1, false, true},
                                         ExitCase{"off_removes_ours", 0, true, false},
                                         ExitCase{"off_without_one", 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HiddenCase {
    const char* name;
    QStringList arguments;
    int startMinimized;
    bool hidden;
};

class StartHidden : public testing::TestWithParam<HiddenCase> {};

TEST_P(StartHidden, OnlyTheAutostartSwitchWithStartMinimized) {
    ConsoleApp c;
    c.writeSettings({}, 0, GetParam().startMinimized);
    ASSERT_TRUE(c.start(GetParam().arguments));
    // A window expected to hide ends the wait as soon as it does, within 5 s. One expected to stay
    // is watched for the full 300 ms, so that a late hide is still noticed.
    waitUntil([&] { return c.frame()->IsHidden(); }, GetParam().hidden ? 5s : 300ms);
    EXPECT_EQ(c.frame()->IsHidden(), GetParam().hidden);
}

// Only the first case, with both the switch and the setting, hides the window; each of the others
// leaves out one of the two.
INSTANTIATE_TEST_SUITE_P(
    Starts, StartHidden,
    testing::Values(HiddenCase{"switch_and_minimized", {"orca-link", "-R"}, 1, true},
                    HiddenCase{"switch_only", {"orca-link", "-R"}, 0, false},
                    HiddenCase{"minimized_only", {"orca-link"}, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
