/*
 * Ties the server connections to the list rows, radio panels and property dialogs that show them.
 * A row carries an index into connections_, which GetServerAt and FindServerItem translate in
 * either direction, while windows are filed under the connection's id. State changes arrive as
 * notices that update the row image, then open or remove windows. A password question runs the
 * event loop, so code that asks one keeps the id and looks the connection up again afterwards. On
 * removal the windows go first, and the connection is then released on the teardown thread.
 */
#include "document/OrcaDoc.h"

#include "NoxModule.h"
#include "Prompt.h"
#include "admin/ServerPropertyDialog.h"
#include "document/DocumentCommandIds.h"
#include "document/DocumentTimings.h"
#include "document/OrcaParentView.h"
#include "document/PasswordDialog.h"
#include "document/ServerListImages.h"
#include "panel/DefaultRadioPanelDialog.h"
#include "settings/SettingsFile.h"

#include <QMetaObject>

namespace {

constexpr int kServerItemFormat = 141;

/// The show commands of ShowAllWindows.
constexpr int kShowHide = 0;
constexpr int kShowRestore = 9;

void restore(QWidget& window) {
    window.showNormal();
    window.raise();
    window.activateWindow();
    window.setFocus();
}

}  // namespace

COrcaDoc::COrcaDoc(QObject* parent) : COrcaDoc(CClientSettings::Hardware{}, parent) {}

COrcaDoc::COrcaDoc(CClientSettings::Hardware hardware, QObject* parent)
    : QObject(parent), client_(std::move(hardware)) {
    orca::WidgetPrompt::SetPasswordDialog(&CPasswordDialog::Ask);
    registerCommands();
}

// Follows the order of the exit road: handlers are barred first, then the watchdog stops, the
// windows close, and only then do the connections go. After ExitApplication has run, connections_
// has already been emptied and these steps find little to do.
COrcaDoc::~COrcaDoc() {
    closing_.store(true);
    watchdog_.Stop();
    for (const auto& connection : Snapshot()) RemoveWindows(*connection, true);
    CDefaultRadioPanelDialog::WaitForClosings(std::chrono::milliseconds(DocumentTimings::exitLinkWaitMs.load()));
    std::vector<std::shared_ptr<CServerConnection>> leaving;
    {
        std::lock_guard hold(connectionsMutex_);
        leaving.swap(connections_);
    }
    for (auto& connection : leaving) teardown_.Hand(std::move(connection));
    teardown_.Drain();
    // A connection someone else still holds posts nowhere from now on.
    mailbox_->Close();
}

void COrcaDoc::SetForcedExitHook(std::function<void(int exitCode)> hook) { forcedExitHook_ = std::move(hook); }

// Returns copies of the shared pointers, so callers can loop without holding the mutex, and a
// connection removed meanwhile stays alive until the copy goes.
std::vector<std::shared_ptr<CServerConnection>> COrcaDoc::Snapshot() const {
    std::lock_guard hold(connectionsMutex_);
    return connections_;
}

QWidget* COrcaDoc::dialogParent() const {
    if (view_) return view_;
    return mainFrame_;
}

QString COrcaDoc::FormatServerItem(const CServerSettings& settings) {
    const auto octets = settings.IP.octets();
    return GetNoxModule()
        .LoadLangString(kServerItemFormat)
        .arg(settings.Name, settings.Login, QString::number(octets[0]), QString::number(octets[1]),
             QString::number(octets[2]), QString::number(octets[3]), QString::number(settings.Port.value()),
             settings.PortSslFlag ? QStringLiteral("(SSL)") : QString());
}

// Relay needs at least one broadcast server: with Retransmit 1 and none defined, the answer is a
// plain connect. Retransmit 2 gives record, and other values give connect.
int COrcaDoc::StartCommandFor(CServerConnection& connection) {
    const int mode = connection.getRetransmit();
    if (mode == 1 && connection.getManager().getBroadcastServersCount() > 0) return kCmdRelay;
    return mode == 2 ? kCmdRecord : kCmdConnect;
}

nox::CArbiter* COrcaDoc::FindArbiter(const CServerKey& key) const { return findArbiterEntry(key).get(); }

std::shared_ptr<nox::CArbiter> COrcaDoc::findArbiterEntry(const CServerKey& key) const {
    if (arbiters_.empty()) return nullptr;
    // The platform's renderer mixes every link into one output: one arbiter for all.
    if (client_.getAudioRenderer() == 0) return arbiters_.front().arbiter;
    for (const ArbiterEntry& entry : arbiters_) {
        if (entry.key == key) return entry.arbiter;
    }
    return nullptr;
}

// Creates a connection, files it and adds its row, in that order. The settings are moved into the
// connection, so the key and the row text are made beforehand. The renderer comes from the client
// settings, whatever the caller passed.
std::shared_ptr<CServerConnection> COrcaDoc::AddServer(CServerSettings settings, bool select) {
    settings.Renderer = static_cast<AudioRenderer>(client_.getAudioRenderer());
    const CServerKey key{settings.IP, settings.Port, settings.PortSslFlag};
    std::shared_ptr<nox::CArbiter> arbiter = findArbiterEntry(key);
    if (!arbiter) {
        arbiter = std::make_shared<nox::CArbiter>();
        // With renderer 0 this is reached only while no arbiter exists, as later servers find the
        // first entry: three servers added that way share one arbiter, filed under the first one's
        // key.
        arbiters_.push_back({key, arbiter});
    }
    const QString text = FormatServerItem(settings);
    // The arbiter goes after the connection, whoever lets go of the connection last.
    std::shared_ptr<CServerConnection> connection(new CServerConnection(this, arbiter.get(), std::move(settings)),
                                                  [arbiter](CServerConnection* leaving) { delete leaving; });
    // Captures the mailbox and not this, so a refusal reported after the document is gone meets a
    // closed mailbox instead of a dangling pointer.
    connection->setCertificateRefusalHook([mailbox = mailbox_](const CertificateRefusalReport& report) {
        mailbox->Post([report](COrcaDoc& document) { document.OnCertificateRefused(report); });
    });
    int index = 0;
    {
        std::lock_guard hold(connectionsMutex_);
        // New connections go to the end, so the index is the size before the push; GetServerAt
        // later uses the row's item data to get back to this position.
        index = static_cast<int>(connections_.size());
        connections_.push_back(connection);
    }
    if (view_) view_->InsertServerItem(text, kImageDisconnected, index, select);
    connection->addStateListener(nox::Disconnected, std::make_unique<CServerListDisconnectedListener>(mailbox_));
    return connection;
}

std::shared_ptr<CServerConnection> COrcaDoc::AddStoredServer(const orca::settings::StoredServer& stored) {
    auto connection = AddServer(stored.settings, false);
    for (const nox::BroadcastServerData& server : stored.broadcastServers) connection->addBroadcastServer(server);
    for (const QString& login : stored.mutedUsers) connection->addMutedUser(login);
    return connection;
}

// Goes through the row's item data because the rows may stand in another order than connections_.
// Both the row and the index are range-checked, so a row of -1 gives null. It reads connections_
// without the mutex and so must run on the thread that changes the list.
std::shared_ptr<CServerConnection> COrcaDoc::GetServerAt(int item) const {
    if (!view_ || item < 0 || item >= view_->GetItemCount()) return nullptr;
    const int index = view_->GetItemData(item);
    if (index < 0 || index >= static_cast<int>(connections_.size())) return nullptr;
    return connections_[static_cast<std::size_t>(index)];
}

// The reverse of GetServerAt: finds the position in connections_, then the row that carries it. If
// the rows carry 1, 0, 2, the second connection, at index 1, is in row 0. Returns -1 without a
// view or a match.
int COrcaDoc::FindServerItem(const CServerConnection& connection) const {
    if (!view_) return -1;
    int index = -1;
    for (std::size_t i = 0; i < connections_.size(); ++i) {
        if (connections_[i].get() == &connection) index = static_cast<int>(i);
    }
    if (index < 0) return -1;
    for (int item = 0; item < view_->GetItemCount(); ++item) {
        if (view_->GetItemData(item) == index) return item;
    }
    return -1;
}

std::shared_ptr<CServerConnection> COrcaDoc::FindConnection(std::uint64_t id) const {
    for (const auto& connection : connections_) {
        if (connection->getId() == id) return connection;
    }
    return nullptr;
}

// Walks the rows and not connections_, so the settings are saved in the order the list shows.
// Without a view the result is empty.
std::vector<orca::settings::StoredServer> COrcaDoc::ServersInListOrder() const {
    std::vector<orca::settings::StoredServer> servers;
    const int count = view_ ? view_->GetItemCount() : 0;
    for (int item = 0; item < count; ++item) {
        const auto connection = GetServerAt(item);
        if (!connection) continue;
        orca::settings::StoredServer stored;
        stored.settings = connection->getSettings();
        connection->iterateBroadcastServers(
            [](nox::BroadcastServerData& server, void* context) {
                static_cast<std::vector<nox::BroadcastServerData>*>(context)->push_back(server);
            },
            &stored.broadcastServers);
        connection->iterateMutedUsers([&stored](const QString& login) { stored.mutedUsers.push_back(login); });
        servers.push_back(std::move(stored));
    }
    return servers;
}

void COrcaDoc::OnServerListNotice(const ServerListNotice& notice) {
    const auto connection = FindConnection(notice.connectionId);
    if (!connection) return;  // deleted meanwhile
    // The image is updated for all three kinds, before a window opens or closes; a failed connect
    // needs nothing more.
    if (view_) view_->SetItemImage(FindServerItem(*connection), notice.image);
    switch (notice.kind) {
    case ServerListNotice::Kind::CameUp: OnServerConnected(*connection); break;
    case ServerListNotice::Kind::WentDown: OnServerDisconnected(*connection); break;
    case ServerListNotice::Kind::Failed: break;
    }
}

void COrcaDoc::OnServerConnected(CServerConnection& connection) {
    if (closing_.load()) return;
    // Known once the link is up, unlike the connection's wait for the login's answer.
    if (connection.getManager().isAdmin() == 1) {
        // An administrator gets the property dialog instead of a radio panel. Returning here skips
        // ApplyAudioSettings, which would set only the renderer for such a link.
        ShowServerPropertyDialog(connection);
        return;
    }
    if (connection.getConnectMode() == 0) ShowRadioPanel(connection);
    ApplyAudioSettings(connection);
}

void COrcaDoc::OnServerDisconnected(CServerConnection& connection) { RemoveWindows(connection, false); }

void COrcaDoc::ShowRadioPanel(CServerConnection& connection) {
    if (closing_.load() || connection.getConnectMode() != 0) return;
    const auto shared = FindConnection(connection.getId());
    if (!shared) return;
    std::unique_ptr<CDefaultRadioPanelDialog> panel = CDefaultRadioPanelDialog::CreatePanel(
        shared, client_, [this](int key) { OnFunctionKey(key); }, mainFrame_);
    if (!panel) return;  // the link stays up without a window
    panel->show();
    auto& filed = panels_[connection.getId()];
    // An earlier panel for the same connection is about to be destroyed by the assignment; without
    // this call it could take down the link the new panel uses.
    if (filed) filed->KeepLinkOnDestroy();
    filed = std::move(panel);
}

bool COrcaDoc::CreateServerPropertyDialog(CServerConnection& connection) {
    const std::weak_ptr<CServerConnection> link = FindConnection(connection.getId());
    if (link.expired()) return false;
    auto dialog = std::make_unique<orca::admin::CServerPropertyDialog>(connection, mainFrame_);
    dialog->SetFunctionKeyHandler([this](int key) { OnFunctionKey(key); });
    // The log-off waits on the request in hand, so it runs where the teardown runs; the
    // work keeps the connection until it has run.
    dialog->SetTeardownRunner([this, link](std::function<void()> work) {
        // If the connection is already gone, the work is dropped, since there is no link left to
        // log off.
        if (const auto held = link.lock())
            teardown_.Run([held, work = std::move(work)] { work(); });
    });
    if (!dialog->Create(mainFrame_)) return false;
    propertyDialogs_[connection.getId()] = std::move(dialog);
    return true;
}

void COrcaDoc::ShowServerPropertyDialog(CServerConnection& connection) {
    if (closing_.load()) return;
    if (!CreateServerPropertyDialog(connection)) return;
    if (QWidget* dialog = ServerPropertyDialog(connection)) dialog->show();
}

void COrcaDoc::RemoveWindows(CServerConnection& connection, bool logOff) {
    // The property dialog goes whatever logOff says; only the radio panel's behaviour depends on
    // it.
    propertyDialogs_.erase(connection.getId());
    const auto panel = panels_.find(connection.getId());
    if (panel == panels_.end()) return;
    if (!logOff) panel->second->KeepLinkOnDestroy();
    // Out of the map before it goes: its destruction must not find itself filed.
    std::unique_ptr<CDefaultRadioPanelDialog> leaving = std::move(panel->second);
    panels_.erase(panel);
}

CDefaultRadioPanelDialog* COrcaDoc::RadioPanel(const CServerConnection& connection) const {
    const auto panel = panels_.find(connection.getId());
    return panel == panels_.end() ? nullptr : panel->second.get();
}

QWidget* COrcaDoc::ServerPropertyDialog(const CServerConnection& connection) const {
    const auto dialog = propertyDialogs_.find(connection.getId());
    return dialog == propertyDialogs_.end() ? nullptr : dialog->second.get();
}

void COrcaDoc::ActivateRadioPanel(CServerConnection& connection) {
    if (connection.getConnectMode() != 0) return;
    if (CDefaultRadioPanelDialog* panel = RadioPanel(connection)) restore(*panel);
}

void COrcaDoc::ActivateServerPropertyDialog(CServerConnection& connection) {
    if (!connection.isConnected()) return;
    if (QWidget* dialog = ServerPropertyDialog(connection)) restore(*dialog);
}

void COrcaDoc::ShowAllWindows(int showCommand) {
    for (const auto& connection : Snapshot()) {
        if (!connection->isConnected()) continue;
        QWidget* window = connection->getManager().isAdmin() == 1 ? ServerPropertyDialog(*connection)
                          : connection->getConnectMode() == 0 ? RadioPanel(*connection)
                                                              : nullptr;
        if (!window) continue;
        if (showCommand == kShowHide) {
            window->hide();
        } else if (showCommand == kShowRestore) {
            window->showNormal();
        }
    }
}

void COrcaDoc::OnFunctionKey(int virtualKey) {
    if (virtualKey < kVirtualKeyF1 || virtualKey > kVirtualKeyF12 || closing_.load()) return;
    // A password question runs the event loop: walk the servers by id.
    std::vector<std::uint64_t> ids;
    // Several servers may share a key: with 113 set on two of them, one press brings the connected
    // one's window forward and starts connecting the other.
    for (const auto& connection : Snapshot()) {
        if (connection->getPTTKey() == virtualKey) ids.push_back(connection->getId());
    }
    for (const std::uint64_t id : ids) {
        const auto connection = FindConnection(id);
        if (!connection || closing_.load()) continue;
        if (connection->isConnected()) {
            QWidget* window = connection->getManager().isAdmin() == 1 ? ServerPropertyDialog(*connection)
                              : connection->getConnectMode() == 0   ? RadioPanel(*connection)
                                                                    : nullptr;
            if (window) restore(*window);
            continue;
        }
        if (!QueueConnectAsking(id)) return;  // a cancelled password ends the walk
    }
}

// Returns true once connect has been called, and false when the server is gone, the program is
// closing or the password question is cancelled. A stored password skips the question.
bool COrcaDoc::QueueConnectAsking(std::uint64_t id) {
    auto connection = FindConnection(id);
    if (!connection || closing_.load()) return false;
    if (!connection->getPassword().isEmpty()) {
        connection->connect();
        return true;
    }
    const auto answer = orca::GetPrompt().AskPassword(dialogParent());
    if (!answer) return false;
    connection = FindConnection(id);  // the question ran the event loop
    if (!connection || closing_.load()) return false;
    connection->setPassword(answer->password);
    connection->connect();
    // Not kept: the typed password goes with the queued connect only.
    if (!answer->save) connection->setPassword(QString());
    return true;
}

void COrcaDoc::ApplyAudioSettings(CServerConnection& connection) {
    // Levels go only to a connected link that is not an administrator's. Mode 0 sets up both a
    // receiver and a sender; the other modes set the transmitter instead, using the output gain
    // settings.
    if (connection.isConnected() && connection.getManager().isAdmin() != 1) {
        const int strength = connection.getFilteringStrength();
        const double volume = connection.getVolume();
        if (connection.getConnectMode() == 0) {
            connection.setReceiverAudioHighPass(strength);
            connection.setReceiverAudioVolume(volume);
            connection.setReceiverAutomaticGainControl(client_.getOutputAGC(),
                                                       static_cast<float>(client_.getMaxOutputAGC()));
            connection.setSenderAutomaticGainControl(client_.getAGC(), static_cast<float>(client_.getMaxAGC()));
        } else {
            connection.setTransmitterAudioHighPass(strength);
            connection.setTransmitterAudioVolume(volume);
            connection.setTransmitterAutomaticGainControl(client_.getOutputAGC(),
                                                          static_cast<float>(client_.getMaxOutputAGC()));
        }
    }
    // Outside the condition, so disconnected servers and administrator links also take a changed
    // renderer.
    connection.setAudioRenderer(static_cast<AudioRenderer>(client_.getAudioRenderer()));
}
