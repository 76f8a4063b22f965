// The server list's commands and the rules that enable them.
#include "document/OrcaDoc.h"

#include "NoxModule.h"
#include "Prompt.h"
#include "RecordingFileNames.h"
#include "document/DocumentCommandIds.h"
#include "document/OrcaParentView.h"
#include "document/ServerListImages.h"
#include "entry/ServerSettingsTabsHolderDialog.h"
#include "settings/LocalSettingsDialog.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace {

constexpr int kRemoveServerCaption = 142;
constexpr int kRemoveServerText = 143;
constexpr int kWaveFileFilter = 226;
constexpr int kAddFailedText = 183;
constexpr int kAppCaption = 128;
constexpr int kEditTabs = 4;
// What a server the operator enters starts with.
constexpr int kNewServerVolume = 100;
constexpr int kNewServerInactivityPeriod = 30;

// The main page's values, as adding and editing a server take them alike.
void takeMainValues(const CServerSettingsValues& values, CServerSettings& settings) {
    // The dialog's flags are integers, and a non-zero value counts as set. Panel buttons and
    // recording fields are left to the callers, since adding and editing treat them differently.
    settings.Name = values.GetServerName();
    settings.IP = CIPv4Address(values.GetIP());
    settings.Port = CIPPort(values.GetPort());
    settings.PortSslFlag = values.GetPortSslFlag() != 0;
    settings.Login = values.GetLogin();
    settings.Password = values.GetPassword();
    settings.FilteringStrength = values.GetFilteringStrength();
    settings.PTTKey = values.GetPTTKey();
    settings.LPTBit = values.GetLPTBit();
    settings.ConnectAtStartup = values.GetConnectAtStartup() != 0;
}

}  // namespace

// Ties each command id to its handler, and separately to an updater that decides whether its
// action is enabled. An enabled action is no guarantee: handlers such as OnDeleteServer look up
// the selection again, because it may have changed since the last update.
void COrcaDoc::registerCommands() {
    const auto selected = [this] { return GetServerAt(view_ ? view_->GetSelectedItem() : -1); };
    const auto enable = [](QAction& item, bool on) { item.setEnabled(on); };

    commands_.OnCommand(kCmdClose, [this] { OnCloseApp(); });
    commands_.OnCommand(kCmdLocalSettings, [this] { OnLocalSettings(); });
    commands_.OnCommand(kCmdDeleteServer, [this] { OnDeleteServer(); });
    commands_.OnCommand(kCmdMoveUp, [this] { OnMoveUp(); });
    commands_.OnCommand(kCmdMoveDown, [this] { OnMoveDown(); });
    commands_.OnCommand(kCmdConnect, [this] { OnConnect(); });
    commands_.OnCommand(kCmdDisconnect, [this] { OnDisconnect(); });
    commands_.OnCommand(kCmdRelay, [this] { OnRetransmit(); });
    commands_.OnCommand(kCmdRecord, [this] { OnRecord(); });
    commands_.OnCommand(kCmdOpenRecordingsFolder, [this] { OnOpenRecordingsFolder(); });
    commands_.OnCommand(kCmdAddServer, [this] { OnAddServer(); });
    commands_.OnCommand(kCmdEditServer, [this] { OnEditServer(); });

    // The list's commands follow the main window's one enabling table.
    const auto listSelection = [this, selected] {
        orca::command::ListSelection now;
        now.selected = view_ ? view_->GetSelectedItem() : -1;
        now.count = view_ ? view_->GetItemCount() : 0;
        if (const auto connection = selected()) {
            now.connected = connection->isConnected();
            now.broadcastServers = connection->getManager().getBroadcastServersCount();
            now.hasRecordingsFolder = !connection->getRecordingsFolder().isEmpty();
        } else {
            // A row without a connection counts as no selection, so the table is not asked about a
            // server that cannot be found.
            now.selected = -1;
        }
        return now;
    };
    for (const int command : orca::command::kListCommands)
        commands_.OnUpdateCommand(command, [=](QAction& item) {
            // The lambda holds copies of command and listSelection; references to these locals
            // would dangle once registration returns. The selection itself is read afresh on each
            // update.
            enable(item, orca::command::isListCommandEnabled(command, listSelection()));
        });
    commands_.OnUpdateCommand(kCmdClose, [=](QAction& item) { enable(item, true); });
    commands_.OnUpdateCommand(kCmdLocalSettings, [=](QAction& item) { enable(item, true); });
}

// Starts the selected server in the given mode, 2 being recording. Without askForFile, mode 2 goes
// straight on with the stored folder and name, as at start-up. A server that is connected, busy or
// marked busy in the list is left alone, so a repeated command does not start it twice.
void COrcaDoc::ConnectSelected(int mode, bool askForFile) {
    if (closing_.load() || !view_) return;
    const int item = view_->GetSelectedItem();
    const auto connection = GetServerAt(item);
    if (!connection || connection->isConnected() || connection->isBusy() ||
        view_->GetItemImage(item) == kImageBusy)
        return;
    if (mode == 2 && askForFile) {
        const std::uint64_t id = connection->getId();
        if (!AskRecordingFile(*connection)) return;
        // The file question ran the event loop: the server may be gone, or connected.
        const auto still = FindConnection(id);
        if (!still || closing_.load() || still->isConnected()) return;
        // The row is looked up again instead of reusing item, since rows may have shifted while
        // the question was open.
        StartConnect(FindServerItem(*still), *still, mode);
        return;
    }
    StartConnect(item, *connection, mode);
}

// Marks the row busy before queuing, so that ConnectSelected turns away a repeat even while the
// password question is open. If queuing fails, for instance on a cancelled password, the image
// goes back to disconnected, provided the server is still in the list.
void COrcaDoc::StartConnect(int item, CServerConnection& connection, int mode) {
    const std::uint64_t id = connection.getId();
    view_->SetItemImage(item, kImageBusy);
    connection.setConnectMode(mode);
    if (QueueConnectAsking(id)) return;
    if (const auto still = FindConnection(id); still && view_)
        view_->SetItemImage(FindServerItem(*still), kImageDisconnected);
}

// Suggests a path from the stored folder and name, falling back to the default folder and the
// server's name: with folder /rec, no file name and a server called North, the question opens on
// /rec/North. Returns false on cancel or when the server left the list meanwhile, with nothing
// stored in either case.
bool COrcaDoc::AskRecordingFile(CServerConnection& connection) {
    QString folder = connection.getRecordingsFolder();
    if (folder.isEmpty()) folder = GetDefaultRecordingsFolder();
    QString name = connection.getRecordingsFileName();
    if (name.isEmpty()) name = connection.getName();
    orca::Prompt::FileQuestion question;
    question.initialPath = folder.isEmpty() ? name : folder + u'/' + name;
    question.filter = orca::qtFileFilter(GetNoxModule().LoadLangString(kWaveFileFilter));
    question.defaultSuffix = QStringLiteral("wav");
    const std::uint64_t id = connection.getId();
    const auto chosen = orca::GetPrompt().PickSaveFile(view_, question);
    if (!chosen || chosen->isEmpty()) return false;
    const auto still = FindConnection(id);
    if (!still) return false;
    still->setRecordingsFileName(QFileInfo(*chosen).fileName());
    still->setRecordingsFolder(*chosen);
    return true;
}

void COrcaDoc::OnDisconnect() {
    const auto connection = GetServerAt(view_ ? view_->GetSelectedItem() : -1);
    if (connection && connection->isConnected()) connection->disconnect();
}

void COrcaDoc::OnAddServer() {
    if (closing_.load()) return;
    CServerSettingsTabsHolderDialog dialog(dialogParent());
    if (dialog.DoModal() != CNoxModuleDialog::kIdOk || closing_.load()) return;
    const CServerSettingsValues& values = dialog.Values();
    CServerSettings entered;
    takeMainValues(values, entered);
    entered.PanelButtons = values.GetButtons();
    AddEnteredServer(std::move(entered));
}

void COrcaDoc::OnEditServer() {
    if (closing_.load() || !view_) return;
    const auto connection = GetServerAt(view_->GetSelectedItem());
    if (!connection) return;
    CServerSettingsTabsHolderDialog dialog(dialogParent());
    dialog.SetConnection(connection.get());
    dialog.SetTabsCount(kEditTabs);
    if (dialog.DoModal() != CNoxModuleDialog::kIdOk || closing_.load()) return;
    // The dialog ran the event loop: the server may have left the list meanwhile.
    if (!FindConnection(connection->getId())) return;
    const CServerSettingsValues& values = dialog.Values();
    // Starts from the connection's current settings, so that fields not taken from the dialog
    // here, such as volume and window position, keep their values in the copy.
    CServerSettings edited = connection->getSettings();
    takeMainValues(values, edited);
    // The dialog's connect mode goes into Retransmit, the preferred mode that AutoConnectServers
    // and StartCommandFor read. ConnectMode, which StartConnect sets for each attempt, is not
    // touched.
    edited.Retransmit = values.GetConnectMode();
    edited.RecordingsFolder = values.GetRecordingsFolder();
    edited.RecordingsInactivityPeriod = values.GetRecordingsInactivityPeriod();
    ApplyServerEdit(*connection, edited);
}

// Sets the starting values of a new server, overwriting whatever the caller put in those fields.
// Returns null after showing an error when there are no panel buttons; on success the new row is
// inserted as selected.
std::shared_ptr<CServerConnection> COrcaDoc::AddEnteredServer(CServerSettings entered) {
    const QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    entered.ConnectMode = 0;
    entered.Volume = kNewServerVolume;
    // Half the primary screen's size, so a 1920 by 1080 screen gives 960 and 540. Without a screen
    // the empty rectangle has zero width and height, which gives 0 and 0.
    entered.WindowPosX = desktop.width() / 2;
    entered.WindowPosY = desktop.height() / 2;
    entered.Retransmit = 0;
    entered.RecordingsFileName.clear();
    entered.RecordingsFolder.clear();
    entered.RecordingsInactivityPeriod = kNewServerInactivityPeriod;
    // An empty button list is refused here, before AddServer can create a connection or a row.
    auto connection = entered.PanelButtons.empty() ? nullptr : AddServer(std::move(entered), true);
    if (!connection) {
        orca::Prompt::Message message;
        message.text = GetNoxModule().LoadLangString(kAddFailedText);
        message.caption = GetNoxModule().LoadLangString(kAppCaption);
        message.icon = QMessageBox::Critical;
        orca::GetPrompt().ShowMessage(nullptr, message);
    }
    return connection;
}

// Writes the edited fields one by one into the existing connection, which stays the same object,
// so its id and the windows filed under it remain. Fields outside this list, such as the panel
// buttons, are not changed even if they differ in edited.
void COrcaDoc::ApplyServerEdit(CServerConnection& connection, const CServerSettings& edited) {
    connection.setName(edited.Name);
    connection.setIP(edited.IP);
    connection.setPort(edited.Port);
    connection.setPortSslFlag(edited.PortSslFlag);
    connection.setLogin(edited.Login);
    connection.setPassword(edited.Password);
    connection.setFilteringStrength(edited.FilteringStrength);
    connection.setPTTKey(edited.PTTKey);
    connection.setLPTBit(edited.LPTBit);
    connection.setConnectAtStartup(edited.ConnectAtStartup);
    connection.setRetransmit(edited.Retransmit);
    connection.setRecordingsFolder(edited.RecordingsFolder);
    connection.setRecordingsInactivityPeriod(edited.RecordingsInactivityPeriod);
    if (view_) view_->SetServerItemText(FindServerItem(connection), FormatServerItem(connection.getSettings()));
    ApplyAudioSettings(connection);
}

void COrcaDoc::OnDeleteServer() {
    if (closing_.load() || !view_) return;
    const auto connection = GetServerAt(view_->GetSelectedItem());
    if (!connection) return;
    const std::uint64_t id = connection->getId();
    orca::Prompt::Message question;
    question.text = GetNoxModule().LoadLangString(kRemoveServerText);
    question.caption = GetNoxModule().LoadLangString(kRemoveServerCaption);
    question.icon = QMessageBox::Question;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    if (orca::GetPrompt().ShowMessage(nullptr, question) != QMessageBox::Yes) return;
    // The question ran the event loop: the server may have gone, or moved.
    auto leaving = FindConnection(id);
    if (!leaving || closing_.load() || !view_) return;
    // The windows go while the connection is still alive and listed; passing true lets the radio
    // panel log the server off as it closes.
    RemoveWindows(*leaving, true);
    // Must come before the erase: FindServerItem searches connections_ and would return -1
    // afterwards.
    const int item = FindServerItem(*leaving);
    {
        std::lock_guard hold(connectionsMutex_);
        std::erase(connections_, leaving);
    }
    view_->DeleteServerItem(item);
    // Its destructor logs off and joins the worker, which may wait on the gateway.
    teardown_.Hand(std::move(leaving));
}

void COrcaDoc::OnMoveUp() {
    if (view_) view_->MoveSelectedItemUp();
}

void COrcaDoc::OnMoveDown() {
    if (view_) view_->MoveSelectedItemDown();
}

void COrcaDoc::OnOpenRecordingsFolder() {
    const auto connection = GetServerAt(view_ ? view_->GetSelectedItem() : -1);
    if (!connection) return;
    const QString folder = connection->getRecordingsFolder();
    if (folder.isEmpty()) return;
    // Only a folder that is there: the desktop would open a file or run a program.
    const QFileInfo info(folder);
    if (!info.isDir()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void COrcaDoc::OnLocalSettings() {
    if (closing_.load()) return;
    CLocalSettingsDialog dialog(client_, mainFrame_);
    if (dialog.DoModal() != CNoxModuleDialog::kIdOk || closing_.load()) return;
    // The renderer and gain control settings are shared by all servers, so each connection is
    // refreshed now instead of at its next connect.
    for (const auto& connection : Snapshot()) ApplyAudioSettings(*connection);
}

void COrcaDoc::OnCloseApp() {
    // Passing true makes ExitApplication ask first; once closing has begun, further close requests
    // do nothing here.
    if (!closing_.load()) ExitApplication(true);
}
