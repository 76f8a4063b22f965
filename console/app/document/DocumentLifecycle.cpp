// Start-up and the exit road of the document.
#include "document/OrcaDoc.h"

#include "NoxModule.h"
#include "Prompt.h"
#include "document/DocumentTimings.h"
#include "document/OrcaParentView.h"
#include "panel/DefaultRadioPanelDialog.h"
#include "settings/SettingsFile.h"
#include "startup/StartupChecks.h"

#include <QApplication>
#include <QMetaObject>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace {

constexpr int kExitCaption = 197;
constexpr int kExitText = 198;
/// The exit code of a program whose link would not go down.
constexpr int kLinkStayedUpExitCode = 1;

void showStop(const QString& caption, const QString& text) {
    orca::Prompt::Message message;
    message.caption = caption;
    message.text = text;
    message.icon = QMessageBox::Critical;
    orca::GetPrompt().ShowMessage(nullptr, message);
}

}  // namespace

bool COrcaDoc::OnNewDocument(QWidget* mainFrame, COrcaParentView* view, const QStringList& arguments) {
    if (!view || !view->IsComplete()) return false;
    mainFrame_ = mainFrame;
    view_ = view;
    cipherCheck_ = orca::settings::checkCryptoProvider();
    LoadSettings();

    bool goOn = true;
    RunChecks(goOn);
    if (goOn) {
        if (client_.getStartMinimized() != 0 && orca::startup::isAutostartLaunch(arguments) && mainFrame_)
            QMetaObject::invokeMethod(mainFrame_, "HideToTray", Qt::QueuedConnection);
        AutoConnectServers();
        watchdog_.Start([this] { return Snapshot(); });
    } else if (!closing_.load()) {
        // No keeps the program open with its list, without start-up connects and watchdog.
        OnCloseApp();
    }
    return true;
}

void COrcaDoc::LoadSettings() {
    orca::settings::loadKnownGateways(orca::settings::knownGatewaysPath());
    orca::settings::LoadedSettings loaded = orca::settings::loadSettingsFile(orca::settings::settingsFilePath(), client_);
    lastLoadComplete_ = loaded.complete;
    for (const orca::settings::StoredServer& stored : loaded.servers) AddStoredServer(stored);
}

void COrcaDoc::RunChecks(bool& goOn) {
    using namespace orca::startup;
    const CNoxModule& module = GetNoxModule();
    QStringList missing;
    if (!isMediaEngineComplete(&missing)) {
        showStop(module.LoadLangString(kMediaEngineCaption),
                 module.LoadLangString(kMediaEngineText).arg(missing.join(u'\n')));
        goOn = false;
    }
    // Both checks run, so both messages can show one after the other.
    if (minimumColourDepth() < kMinimumColourDepth) {
        showStop(module.LoadLangString(kColourDepthCaption), module.LoadLangString(kColourDepthText));
        goOn = false;
    }
}

void COrcaDoc::AutoConnectServers() {
    if (!view_) return;
    for (const auto& connection : Snapshot()) {
        if (closing_.load()) break;
        if (!connection->getConnectAtStartup() || connection->isConnected() || connection->getPassword().isEmpty())
            continue;
        view_->SetSelectedItem(FindServerItem(*connection));
        if (connection->getRetransmit() == 1 && connection->getManager().getBroadcastServersCount() > 0) {
            ConnectSelected(1);
        } else if (connection->getRetransmit() == 2) {
            ConnectSelected(2, false);  // into the stored folder and name
        } else {
            ConnectSelected(0);
        }
    }
    view_->SetSelectedItem(-1);
}

bool COrcaDoc::ExitApplication(bool ask) {
    if (closing_.load()) return true;
    if (ask) {
        orca::Prompt::Message question;
        question.text = GetNoxModule().LoadLangString(kExitText);
        question.caption = GetNoxModule().LoadLangString(kExitCaption);
        question.icon = QMessageBox::Question;
        question.buttons = QMessageBox::Yes | QMessageBox::No;
        if (orca::GetPrompt().ShowMessage(mainFrame_, question) != QMessageBox::Yes) return false;
        if (closing_.load()) return true;  // another road ran while the question was open
    }
    closing_.store(true);
    // The watchdog queues tests on the connections: it ends before they are touched.
    watchdog_.Stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);

    SaveSettings();
    orca::startup::writeAutostart(client_.getAutoStart() != 0);
    DisconnectAll();
    // The panels' own closing work takes them off their links before those go.
    CDefaultRadioPanelDialog::WaitForClosings(std::chrono::milliseconds(DocumentTimings::exitLinkWaitMs.load()));
    std::this_thread::sleep_for(std::chrono::milliseconds(DocumentTimings::exitSettleMs.load()));

    std::vector<std::shared_ptr<CServerConnection>> leaving;
    {
        std::lock_guard hold(connectionsMutex_);
        leaving.swap(connections_);
    }
    for (auto& connection : leaving) teardown_.Hand(std::move(connection));
    teardown_.Drain();
    arbiters_.clear();

    // The frame closes without asking again; its close comes back here and finds us closing.
    if (mainFrame_) QMetaObject::invokeMethod(mainFrame_, "CloseConfirmed", Qt::QueuedConnection);
    QApplication::restoreOverrideCursor();
    return true;
}

void COrcaDoc::SaveSettings() {
    orca::settings::saveSettingsFile(orca::settings::settingsFilePath(), client_, ServersInListOrder(), cipherCheck_,
                                     lastLoadComplete_);
}

bool COrcaDoc::DisconnectAll() {
    const auto connections = Snapshot();
    for (const auto& connection : connections) {
        // No queued work starts any more.
        connection->setBusy(true);
        bool queued = false;
        if ((connection->isConnected() && connection->getConnectMode() != 0) || connection->isConnectingBroadcast()) {
            connection->disconnect();
            queued = true;
        }
        const bool hadPanel = RadioPanel(*connection) != nullptr;
        RemoveWindows(*connection, true);  // a panel logs its server off as it goes
        // A link that no window takes down: a plain link whose panel could not be made,
        // an administrator link.
        if (!queued && !hadPanel && connection->isConnected()) connection->disconnect();
    }
    for (const auto& connection : connections) {
        // The bound is time on the clock: on a busy machine each poll sleeps longer than
        // asked, and counting the polls would stretch the wait past it.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(DocumentTimings::exitLinkWaitMs.load());
        while (connection->isConnected()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ForceExit(kLinkStayedUpExitCode);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(DocumentTimings::exitPollMs.load()));
        }
    }
    return true;
}

void COrcaDoc::ForceExit(int code) {
    if (forcedExitHook_) {
        forcedExitHook_(code);
        return;
    }
    // The settings are saved by now; nothing else can be done for the link.
    client_.getUsbKeyboard().close();
    ::_exit(code);
}
