#pragma once
// The real console in process, as orca-link makes it: the application object with its
// document, main window and server list, offscreen, over the document fixture's
// folders, gateway emulator, prompt and short waits.

#include "DocumentFixture.h"

#include "document/OrcaDoc.h"
#include "document/OrcaParentView.h"
#include "frame/OrcaMainFrame.h"
#include "panel/DefaultRadioPanelDialog.h"
#include "panel/RadioPanelCore.h"
#include "panel/RadioPanelKeys.h"
#include "program/OrcaApp.h"
#include "settings/ClientSettings.h"
#include "settings/SettingsFile.h"
#include "startup/StartupChecks.h"

#include "NoxMenu.h"
#include "wire/RecordLayouts.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace orca::test {

using namespace std::chrono_literals;

constexpr int kImageDisconnected = 0;
constexpr int kImageConnected = 1;
constexpr int kDisconnectCommand = 1209;

/// The console as orca-link makes it, over the document fixture's folders, emulator,
/// prompt and short waits.
class ConsoleApp : private DocumentProcessSetUp {
public:
    /// `dataFolder`: the user's data folder, else one of the test's own.
    explicit ConsoleApp(const QString& dataFolder = {})
        : home_(folder("home")),
          data_(dataFolder.isEmpty() ? folder("data") : dataFolder),
          config_(folder("config")),
          homeEnv_("HOME", home_),
          dataEnv_("XDG_DATA_HOME", data_),
          configEnv_("XDG_CONFIG_HOME", config_),
          rig(nox::test::ConnectionRig::Options{.librarySetUp = true}) {
        // The whole console runs here, on a machine that may be busy: the library's waits
        // as the program has them, not the rig's short ones (the rig puts them back).
        nox::ManagerTimeouts::replyWaitMs.store(6000);
        nox::ManagerTimeouts::connectMs.store(10000);
        nox::ManagerTimeouts::handshakeMs.store(10000);
        // The panels' first keep-alive, which asks for the radio's data, comes soon.
        using T = orca::panel::PanelTimings;
        T::pollMs = 20;
        T::keepAliveStartMs = T::keepAliveMs.load() - 100;
        nox::AudioDevices devices = nox::audioDevices();
        devices.renderDevice = "null";
        nox::setAudioDevices(devices);
        orca::SetPrompt(&prompt);
    }
    ~ConsoleApp() {
        if (app) app->ExitInstance();
        app.reset();
        orca::panel::PanelTimings::pollMs = savedPollMs_;
        orca::panel::PanelTimings::keepAliveStartMs = savedKeepAliveStartMs_;
        orca::SetPrompt(nullptr);
        CNoxModule::SetUiLanguage(1033);
    }
    ConsoleApp(const ConsoleApp&) = delete;
    ConsoleApp& operator=(const ConsoleApp&) = delete;

    /// A server of the emulator; the password stored as given.
    CServerSettings server(const QString& name, const std::string& login, const std::string& password,
                           bool atStartup) const {
        CServerSettings s = rig.settingsFor(login, password);
        s.Name = name;
        s.Volume = 100;
        s.RecordingsInactivityPeriod = 30;
        s.ConnectAtStartup = atStartup;
        return s;
    }
    /// Settings.xml as the console would have saved it.
    void writeSettings(const std::vector<CServerSettings>& servers, int autoStart = 0, int startMinimized = 0) {
        CClientSettings client(keyboards.hardware());
        client.setAutoStart(autoStart);
        client.setStartMinimized(startMinimized);
        std::vector<orca::settings::StoredServer> stored;
        for (const CServerSettings& s : servers) stored.push_back({s, {}, {}});
        ASSERT_TRUE(orca::settings::saveSettingsFile(orca::settings::settingsFilePath(), client, stored, true, true));
    }
    /// The UI language the console finds stored.
    static void storeLanguage(int language) {
        QSettings(CNoxModule::kProfileOrganization, CNoxModule::kProfileApplication)
            .setValue(QStringLiteral("Languages/Current"), language);
    }
    bool start(const QStringList& arguments = {QStringLiteral("orca-link")}) {
        app = std::make_unique<COrcaApp>(arguments);
        const bool up = app->InitInstance();
        if (up) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(frame()));
        }
        return up;
    }
    COrcaDoc& doc() const { return *app->Document(); }
    COrcaMainFrame* frame() const { return app->MainFrame(); }
    COrcaParentView& view() const { return *doc().View(); }
    int image(int item) const { return view().GetItemImage(item); }
    bool waitForImage(int item, int wanted, std::chrono::milliseconds bound = 20s) const {
        return waitUntil([&] { return doc().GetServerCount() > item && image(item) == wanted; }, bound);
    }
    CDefaultRadioPanelDialog* panelOf(int item) const {
        const auto connection = doc().GetServerAt(item);
        return connection ? doc().RadioPanel(*connection) : nullptr;
    }
    static bool displayShows(CDefaultRadioPanelDialog& panel, const QString& text) {
        for (const QString& row : panel.Core().display().rows())
            if (row.contains(text)) return true;
        return false;
    }
    /// The PTT states the consoles asked the gateway for, queries left out.
    std::vector<int> pttRequests() {
        std::vector<int> states;
        for (const nox::Packet& p : rig.emulator().received())
            if (p.header.type == nox::RecordType::SetPtt) {
                const std::int32_t state = nox::wire::decodeBody<nox::SetPtt>(p).state;
                if (state >= 0) states.push_back(state);
            }
        return states;
    }
    /// Runs the close road as the close box does; whether the frame closed.
    bool closeFrame() const { return frame()->close(); }

    QString dataFolder() const { return data_; }

private:
    QString folder(const char* name) const {
        const QString path = root_.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return path;
    }
    const int savedPollMs_ = orca::panel::PanelTimings::pollMs.load();
    const int savedKeepAliveStartMs_ = orca::panel::PanelTimings::keepAliveStartMs.load();
    QTemporaryDir root_;
    QString home_, data_, config_;
    ScopedEnv homeEnv_, dataEnv_, configEnv_;

public:
    ShortDocumentTimings timings;
    nox::test::ConnectionRig rig;
    TestPrompt prompt;
    FakeKeyboards keyboards;
    std::unique_ptr<COrcaApp> app;
};

}  // namespace orca::test
