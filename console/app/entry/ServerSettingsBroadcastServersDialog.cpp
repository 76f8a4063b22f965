/*
 * Edits a connection's broadcast servers in a tree whose items are the only store: showEntry
 * writes an entry into an item and EntryAt reads it back. OnInitDialog fills the tree, the mode,
 * the folder and the inactivity period from the connection. Adding, editing and deleting touch
 * only the tree and the mode radios; ApplySettings then writes the rows to the connection and sets
 * the mode and folder its getters return. Relay mode is offered only while the tree has a row.
 */
#include "entry/ServerSettingsBroadcastServersDialog.h"

#include "BuddyButton.h"
#include "IPv4Address.h"
#include "InfinityText.h"
#include "NoxModule.h"
#include "Prompt.h"
#include "ServerConnection.h"
#include "entry/PathEllipsisLabel.h"
#include "entry/ServerEntryChecks.h"

#include "nox/Cp1250.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <array>

namespace {

constexpr int kInactivityEdit = 1065;
constexpr int kBrowseButton = 1012;
constexpr int kFolderLabel = 1166;
// The position is the mode: 1163 stands for mode 0, 1164 for relay mode 1, 1165 for mode 2.
constexpr std::array<int, 3> kModeRadios{1163, 1164, 1165};
constexpr int kRelayMode = 1;
constexpr int kPlainIcon = 215;
constexpr int kSslIcon = 227;
constexpr int kIconSize = 16;
// Column titles have consecutive string ids, 213 to 216, in the order of Column; a new column
// needs the next id and a width.
constexpr int kFirstColumnTitle = 213;
constexpr std::array<int, 4> kColumnWidths{90, 100, 45, 67};
constexpr int kDuplicateText = 217;
constexpr int kDuplicateCaption = 218;
// A string id; kSslIcon has the same number but is an icon id, so they do not clash.
constexpr int kFolderTitle = 227;

enum Column { NameColumn, AddressColumn, PortColumn, LoginColumn };

// The list keeps its servers by name as the operator reads them, case aside.
class ServerItem final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        const int byName = text(NameColumn).compare(other.text(NameColumn), Qt::CaseInsensitive);
        // Names that differ only in case compare as equal above; the exact comparison gives them a
        // fixed order.
        return byName != 0 ? byName < 0 : text(NameColumn) < other.text(NameColumn);
    }
};

// The connection's data holds CP1250 bytes and the widgets hold Unicode, so names, logins and
// passwords pass through this pair on the way in and out.
QString utf8(const std::string& cp1250) { return QString::fromStdString(nox::cp1250ToUtf8(cp1250)); }
std::string cp1250(const QString& text) { return nox::utf8ToCp1250(text.toStdString()); }

}  // namespace

CServerSettingsBroadcastServersDialog::CServerSettingsBroadcastServersDialog(QWidget* parent)
    : CServerSettingsListPage(kTemplateId, kListId, parent) {
    OnCommand(kBrowseButton, [this] { chooseFolder(); });
}

QWidget* CServerSettingsBroadcastServersDialog::CreateControl(const orca::DialogControl& control, QWidget* parent) {
    if (control.id != kFolderLabel) return nullptr;
    // Set while the controls are being built, since OnInitDialog already writes the path through
    // it.
    m_folderLabel = new CPathEllipsisLabel(parent);
    return m_folderLabel;
}

QTreeWidget* CServerSettingsBroadcastServersDialog::list() const { return qobject_cast<QTreeWidget*>(ListView()); }

void CServerSettingsBroadcastServersDialog::setUpList() {
    QTreeWidget* tree = list();
    QStringList titles;
    for (int i = 0; i < static_cast<int>(kColumnWidths.size()); ++i)
        titles << GetNoxModule().LoadLangString(kFirstColumnTitle + i);
    tree->setColumnCount(static_cast<int>(titles.size()));
    tree->setHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(kColumnWidths.size()); ++i)
        tree->setColumnWidth(i, kColumnWidths[static_cast<size_t>(i)]);
    tree->setIconSize(QSize(kIconSize, kIconSize));
    tree->setAllColumnsShowFocus(true);
    tree->setUniformRowHeights(true);
    // From here on the tree keeps itself sorted, so a row number holds only until the next
    // insertion or name change.
    tree->setSortingEnabled(true);
    tree->sortByColumn(NameColumn, Qt::AscendingOrder);
    // Sorted by name only: the header is no sort control.
    tree->header()->setSectionsClickable(false);
    tree->header()->setSortIndicatorShown(false);
    BindList();
}

bool CServerSettingsBroadcastServersDialog::OnInitDialog() {
    (void)AttachBuddyButtonById(this, kFolderLabel, kBrowseButton, kBuddyRight);
    for (size_t i = 0; i < kModeRadios.size(); ++i) {
        auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(kModeRadios[i]));
        connect(radio, &QRadioButton::toggled, this, [this, i](bool on) {
            // A radio also reports being switched off; only the one switched on sets the mode.
            if (on) m_workingMode = static_cast<int>(i);
        });
    }
    CServerConnection* connection = GetConnection();
    // While a server is being added there is no connection: the list is not set up, and the mode,
    // folder and period keep their initial values.
    if (!connection) return true;

    setUpList();
    connection->iterateBroadcastServers(
        [](nox::BroadcastServerData& server, void* context) {
            // The callback captures nothing, so the page comes in through the context pointer.
            static_cast<CServerSettingsBroadcastServersDialog*>(context)->insertEntry(
                Entry{utf8(server.name), CIPv4Address::fromInAddr(server.address).format(),
                      QString::number(server.port), server.ssl, utf8(server.login), utf8(server.password)});
        },
        this);

    // The stored start-up mode: the connect mode of a plain or administrator connect is 0.
    m_connectMode = connection->getRetransmit();
    // Relay mode needs a server to relay to, so with an empty list it falls back to 0. The rows
    // must be in before this test.
    if (RowCount() == 0 && m_connectMode == kRelayMode) m_connectMode = 0;
    GetDlgItem(kModeRadios[kRelayMode])->setEnabled(RowCount() > 0);
    setWorkingMode(m_connectMode);

    m_recordingsFolder = connection->getRecordingsFolder();
    m_folderLabel->SetPath(m_recordingsFolder);
    auto* period = qobject_cast<QLineEdit*>(GetDlgItem(kInactivityEdit));
    // The page sets the period only in this callback, so ApplySettings has nothing to read from
    // the edit.
    orca::bindInfinityRule(*period, [this](int value, bool) { m_inactivityPeriod = value; });
    period->setText(QString::number(connection->getRecordingsInactivityPeriod()));
    return true;
}

void CServerSettingsBroadcastServersDialog::setWorkingMode(int mode) {
    // Set directly because a radio that is already checked reports no toggle. A mode outside 0 to
    // 2 is kept as it is and checks no radio, so ApplySettings hands it back unchanged until the
    // operator picks another.
    m_workingMode = mode;
    if (mode >= 0 && mode < static_cast<int>(kModeRadios.size()))
        qobject_cast<QRadioButton*>(GetDlgItem(kModeRadios[static_cast<size_t>(mode)]))->setChecked(true);
}

// Must stay the mirror of EntryAt: a field written here but not read there would be lost at the
// next edit or ApplySettings. The password goes only into a data role, so neither a column nor a
// tool tip shows it.
void CServerSettingsBroadcastServersDialog::showEntry(QTreeWidgetItem& item, const Entry& entry) const {
    // In a sorted tree a new name can move the row at once, which is why the item is passed and
    // not its row.
    item.setText(NameColumn, entry.name);
    item.setText(AddressColumn, entry.address);
    item.setText(PortColumn, entry.port);
    item.setText(LoginColumn, entry.login);
    for (int column = NameColumn; column <= LoginColumn; ++column) item.setToolTip(column, item.text(column));
    item.setIcon(NameColumn, GetNoxModule().LoadLangIcon(entry.ssl ? kSslIcon : kPlainIcon, kIconSize, kIconSize));
    item.setData(NameColumn, kSslRole, entry.ssl);
    item.setData(NameColumn, kPasswordRole, entry.password);
}

void CServerSettingsBroadcastServersDialog::insertEntry(const Entry& entry) {
    auto* item = new ServerItem;
    // Filled before it joins the tree, so that it is sorted in under its final name; the tree then
    // owns it.
    showEntry(*item, entry);
    list()->addTopLevelItem(item);
}

CServerSettingsBroadcastServersDialog::Entry CServerSettingsBroadcastServersDialog::EntryAt(int row) const {
    const QTreeWidgetItem* item = list()->topLevelItem(row);
    // A row that does not exist gives a blank entry.
    if (!item) return {};
    return Entry{item->text(NameColumn),
                 item->text(AddressColumn),
                 item->text(PortColumn),
                 item->data(NameColumn, kSslRole).toBool(),
                 item->text(LoginColumn),
                 item->data(NameColumn, kPasswordRole).toString()};
}

bool CServerSettingsBroadcastServersDialog::refuseDuplicate(const Entry& entry, int ignoredRow) {
    // By value: "05556" is port 5556, and " 10.0.0.1" the address 10.0.0.1.
    const CIPv4Address address(entry.address);
    const auto port = orca::entry::readPortText(entry.port);
    for (int row = 0; row < RowCount(); ++row) {
        if (row == ignoredRow) continue;
        const Entry other = EntryAt(row);
        if (CIPv4Address(other.address) == address && orca::entry::readPortText(other.port) == port) {
            orca::Prompt::Message box;
            box.caption = GetNoxModule().LoadLangString(kDuplicateCaption);
            box.text = GetNoxModule().LoadLangString(kDuplicateText);
            box.icon = QMessageBox::Warning;
            orca::GetPrompt().ShowMessage(this, box);
            return true;
        }
    }
    return false;
}

void CServerSettingsBroadcastServersDialog::AddEntry() {
    CServerSettingsEditBroadcastServerDialog dialog(this);
    if (dialog.DoModal() != kIdOk) return;
    // No row is -1, so the new entry is compared with all of them. A refusal comes after the
    // dialog has closed, and what was typed is dropped.
    if (refuseDuplicate(dialog.GetEntry(), -1)) return;
    insertEntry(dialog.GetEntry());
    GetDlgItem(kModeRadios[kRelayMode])->setEnabled(true);
}

// The dialog works on a copy, and the item changes only after OK and the duplicate check. The
// item's own row is left out of that check, or a change of login alone would be refused as a
// duplicate of itself.
void CServerSettingsBroadcastServersDialog::EditEntry(int row) {
    QTreeWidgetItem* item = list()->topLevelItem(row);
    if (!item) return;
    CServerSettingsEditBroadcastServerDialog dialog(this);
    dialog.SetEntry(EntryAt(row));
    if (dialog.DoModal() != kIdOk) return;
    // The row may have moved while the dialog ran; the item is the same.
    if (refuseDuplicate(dialog.GetEntry(), list()->indexOfTopLevelItem(item))) return;
    showEntry(*item, dialog.GetEntry());
}

void CServerSettingsBroadcastServersDialog::OnEntryDeleted(bool empty) {
    if (!empty) return;
    // Checking a radio is no click: the working mode is set with it, so that an
    // empty list never leaves retransmission chosen behind a normal-mode radio.
    GetDlgItem(kModeRadios[kRelayMode])->setEnabled(false);
    setWorkingMode(0);
}

void CServerSettingsBroadcastServersDialog::chooseFolder() {
    const auto folder = orca::GetPrompt().PickFolder(this, GetNoxModule().LoadLangString(kFolderTitle), 0);
    // A cancelled choice keeps the folder shown. A chosen one reaches m_recordingsFolder only in
    // ApplySettings.
    if (!folder) return;
    m_folderLabel->SetPath(*folder);
}

bool CServerSettingsBroadcastServersDialog::ApplySettings() {
    CServerConnection* connection = GetConnection();
    // With no connection or no bound list there are no rows to write; going on would clear the
    // link's servers for nothing. True still lets the holder close.
    if (!connection || !IsBound()) return true;
    // The old servers go first, or each would remain beside its copy from the list; an empty list
    // leaves the link with none.
    connection->getManager().removeAllBroadcastServers();
    for (int row = 0; row < RowCount(); ++row) {
        const Entry entry = EntryAt(row);
        nox::BroadcastServerData server;
        server.name = cp1250(entry.name);
        server.address = CIPv4Address(entry.address).toInAddr();
        // A port text that does not read as 1 to 65535 is stored as 0.
        server.port = orca::entry::readPortText(entry.port).value_or(0);
        server.ssl = entry.ssl;
        server.login = cp1250(entry.login);
        server.password = cp1250(entry.password);
        connection->addBroadcastServer(server);
    }
    m_connectMode = m_workingMode;
    // Kept whole: a path cut short would name another folder.
    m_recordingsFolder = m_folderLabel->Path();
    return true;
}
