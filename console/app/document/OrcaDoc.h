#pragma once
// The console's single document: one connection per configured server, the playback
// arbiters they share, the radio panel of each plainly connected server, the local
// settings, the server list's commands, the function keys, the watchdog of the links
// without a window, start-up and the exit road.

#include "CommandTarget.h"
#include "ServerConnection.h"
#include "document/ConnectionTeardown.h"
#include "document/OrcaParentView.h"
#include "document/ServerKey.h"
#include "document/ServerListListener.h"
#include "document/Watchdog.h"
#include "frame/MainFrameDocument.h"
#include "settings/ClientSettings.h"
#include "settings/SettingsFile.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

class CDefaultRadioPanelDialog;
struct CertificateRefusalReport;

class COrcaDoc : public QObject, public CMainFrameDocument {
    Q_OBJECT
public:
    explicit COrcaDoc(QObject* parent = nullptr);
    /// With the keyboards on the given hardware (tests give fakes).
    explicit COrcaDoc(CClientSettings::Hardware hardware, QObject* parent = nullptr);
    /// Takes every window down and destroys every connection, whatever the exit road did.
    ~COrcaDoc() override;

    // Start-up and the exit road.
    /// Checks the platform, loads the settings file, hides the frame for an autostart
    /// that asks so, connects the servers marked for it and starts the watchdog. After a
    /// failed check the operator is asked whether to exit; No keeps the program open
    /// without start-up connects and watchdog. False without a complete view (its state
    /// images could not be loaded): the program cannot start.
    bool OnNewDocument(QWidget* mainFrame, COrcaParentView* view, const QStringList& arguments);
    /// The exit road; true when the program may close. After the first pass every call
    /// returns true at once.
    bool ExitApplication(bool ask) override;
    /// Called when a link stays up after the exit road's wait, the settings saved: the
    /// program then ends with the code given. Without a hook the process exits.
    void SetForcedExitHook(std::function<void(int exitCode)> hook);
    bool IsClosing() const { return closing_.load(); }

    void OnFunctionKey(int virtualKey) override;
    void ShowAllWindows(int showCommand) override;
    CCommandTarget& Commands() override { return commands_; }

    // Servers.
    /// Adds a server: its arbiter found or made, its connection, its list item (image 0)
    /// and the list's listener. `select` selects and shows the new item.
    std::shared_ptr<CServerConnection> AddServer(CServerSettings settings, bool select);
    /// A server the operator entered: its values with those a new server starts with
    /// (volume 100, the panel's corner at the screen's centre, plain start-up mode, a
    /// 30 s recording pause), selected. Tells the operator when it cannot be added.
    std::shared_ptr<CServerConnection> AddEnteredServer(CServerSettings entered);
    /// The operator's edit of a server: the entry dialog's values copied in, the item's
    /// text redone and the audio settings applied. The arbiter stays until the restart.
    void ApplyServerEdit(CServerConnection& connection, const CServerSettings& edited);
    /// A server as the settings file stores it, with its broadcast servers and muted users.
    std::shared_ptr<CServerConnection> AddStoredServer(const orca::settings::StoredServer& stored);
    /// The connection of a list item; null for none.
    std::shared_ptr<CServerConnection> GetServerAt(int item) const;
    /// The list item of a connection, -1 for none.
    int FindServerItem(const CServerConnection& connection) const;
    /// The connection with this id, null when it is gone.
    std::shared_ptr<CServerConnection> FindConnection(std::uint64_t id) const;
    int GetServerCount() const { return static_cast<int>(connections_.size()); }
    /// The servers in the list's order, as the settings file is written.
    std::vector<orca::settings::StoredServer> ServersInListOrder() const;
    /// The item text of a server: name, login, address, port and "(SSL)".
    static QString FormatServerItem(const CServerSettings& settings);
    /// The connect command a double click on a server that is down runs.
    static int StartCommandFor(CServerConnection& connection);

    /// The arbiter a new server with this key shares; null when it needs one of its own.
    /// With AudioRenderer 0 every server shares the first one.
    nox::CArbiter* FindArbiter(const CServerKey& key) const;
    int ArbiterCount() const { return static_cast<int>(arbiters_.size()); }

    CClientSettings& ClientSettings() { return client_; }
    COrcaParentView* View() const { return view_; }
    /// Whether the last load read the whole settings file.
    bool LastLoadComplete() const { return lastLoadComplete_; }
    bool CipherCheckPassed() const { return cipherCheck_; }
    bool IsWatchdogRunning() const { return watchdog_.IsRunning(); }
    int WatchdogRounds() const { return watchdog_.Rounds(); }
    /// Whether every removed connection has been destroyed.
    bool IsTeardownIdle() const { return teardown_.IsIdle(); }

    // The windows of connected servers.
    void OnServerConnected(CServerConnection& connection);
    void OnServerDisconnected(CServerConnection& connection);
    void ActivateRadioPanel(CServerConnection& connection);
    void ActivateServerPropertyDialog(CServerConnection& connection);
    /// The panel of a plainly connected server, null when it has none.
    CDefaultRadioPanelDialog* RadioPanel(const CServerConnection& connection) const;
    QWidget* ServerPropertyDialog(const CServerConnection& connection) const;
    /// Makes, files and shows the administration dialog of an administrator link; false
    /// when it cannot be made, and the link stays connected without a window.
    virtual bool CreateServerPropertyDialog(CServerConnection& connection);

    /// The local settings' audio values applied to a connected link.
    void ApplyAudioSettings(CServerConnection& connection);

    // What the listeners and the connections' workers posted.
    void OnServerListNotice(const ServerListNotice& notice);
    void OnCertificateRefused(const CertificateRefusalReport& report);

    // Commands, also run by the command table.
    void OnConnect() { ConnectSelected(0); }
    void OnRetransmit() { ConnectSelected(1); }
    void OnRecord() { ConnectSelected(2); }
    void OnDisconnect();
    void OnAddServer();
    void OnEditServer();
    void OnDeleteServer();
    void OnMoveUp();
    void OnMoveDown();
    void OnOpenRecordingsFolder();
    void OnLocalSettings();
    void OnCloseApp();

private:
    void registerCommands();
    std::shared_ptr<nox::CArbiter> findArbiterEntry(const CServerKey& key) const;
    QWidget* dialogParent() const;
    /// The connect, relay and record commands on the selected item; `askForFile` lets
    /// record ask for the file.
    void ConnectSelected(int mode, bool askForFile = true);
    /// The connect of the start-up connect and the commands, without the file question.
    void StartConnect(int item, CServerConnection& connection, int mode);
    /// Queues a connect, asking for the password when none is stored. False when the
    /// operator cancelled (or the server went or the program closes meanwhile).
    bool QueueConnectAsking(std::uint64_t id);
    bool AskRecordingFile(CServerConnection& connection);
    void ShowRadioPanel(CServerConnection& connection);
    void ShowServerPropertyDialog(CServerConnection& connection);
    /// Takes the server's windows down; `logOff` lets the panel log the server off.
    void RemoveWindows(CServerConnection& connection, bool logOff);
    void AutoConnectServers();
    bool DisconnectAll();
    void SaveSettings();
    void RunChecks(bool& goOn);
    void LoadSettings();
    void ForceExit(int code);
    void AskToTrust(const CertificateRefusalReport& report, const QString& serverName);
    void ShowChangedCertificate(const CertificateRefusalReport& report, const QString& serverName);
    QString NameOfRefusedServer(CServerConnection& connection, const CertificateRefusalReport& report);
    /// Hands connections that leave the array to the teardown thread; the watchdog's
    /// snapshot shares the array under this lock.
    std::vector<std::shared_ptr<CServerConnection>> Snapshot() const;

    // Declared first so that they go last. Every connection borrows an arbiter and also
    // keeps it alive (its deleter holds it), should someone keep the connection past us.
    struct ArbiterEntry {
        CServerKey key;
        std::shared_ptr<nox::CArbiter> arbiter;
    };
    std::vector<ArbiterEntry> arbiters_;

    CClientSettings client_;
    CCommandTarget commands_;

    std::atomic<bool> closing_{false};
    bool cipherCheck_ = false;
    bool lastLoadComplete_ = true;
    QPointer<QWidget> mainFrame_;
    QPointer<COrcaParentView> view_;
    std::function<void(int)> forcedExitHook_;
    const std::shared_ptr<CDocumentMailbox> mailbox_ = std::make_shared<CDocumentMailbox>(*this);

    mutable std::mutex connectionsMutex_;  // guards connections_ against the watchdog's snapshot
    std::vector<std::shared_ptr<CServerConnection>> connections_;

    std::map<std::uint64_t, std::unique_ptr<CDefaultRadioPanelDialog>> panels_;
    std::map<std::uint64_t, std::unique_ptr<QWidget>> propertyDialogs_;
    /// Refused gateways being put to the operator now, by connection and address:port.
    std::set<std::tuple<std::uint64_t, std::uint32_t, std::uint16_t>> asking_;

    CConnectionTeardown teardown_;
    CWatchdog watchdog_;  // last: stopped first, it walks the connections
};
