#pragma once
// The second administration page: the gateway's user accounts, downloaded, edited
// here, and sent back on Apply as deletions, additions and alterations.

#include <QMessageBox>

#include <cstdint>
#include <functional>
#include <vector>

#include "AdminPropertyPage.h"
#include "ServerUser.h"

class QTreeWidget;

namespace orca::admin {

/// An account as the page edits it.
struct EditedAccount {
    CServerUser user;
    /// The login the gateway knows the account by, when renamed here: the save adds the
    /// new login and then deletes this one.
    QString renamedFrom;
    /// Identifies the account between a save's snapshot and its results.
    std::uint64_t serial = 0;
};

class CServerUsersPropertyPage : public CAdminPropertyPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 101;
    static constexpr int kCaptionId = 144;
    static constexpr int kListIconId = 160;

    enum ControlId : int {
        kIdList = 1057,
        kIdLogin = 1054,
        kIdPassword = 1055,
        kIdLevel = 1053,
        kIdLevelSpin = 1056,
        kIdPanelRights = 1066,
        kIdGroup = 1063,
        kIdLoginLabel = 1058,
        kIdPasswordLabel = 1060,
        kIdLevelLabel = 1059,
        kIdDownload = 1052,
        kIdAdd = 1051,
        kIdDelete = 1048,
    };
    static constexpr int kColumnLogin = 145;
    static constexpr int kColumnLevel = 146;
    static constexpr int kColumnButtons = 189;
    static constexpr int kLoseChangesText = 148;
    static constexpr int kNewUser = 149;
    static constexpr int kDeleteCaption = 150;
    static constexpr int kDeleteText = 151;
    static constexpr int kSaveFailed = 183;
    static constexpr int kLoginListed = 2811;
    static constexpr int kAccountIncomplete = 2812;
    static constexpr int kMaxLevel = 999;
    static constexpr int kNewUserLevel = 10;

    explicit CServerUsersPropertyPage(CServerConnection& connection);

    void OnInitialUpdate() override;
    /// Sends the deletions, then the additions and alterations.
    void Apply() override;

    const std::vector<EditedAccount>& Accounts() const { return m_accounts; }
    /// Accounts of the gateway deleted here and not yet deleted there.
    const std::vector<CServerUser>& Deleted() const { return m_deleted; }
    /// The selected accounts' indices, ascending.
    std::vector<int> Selection() const;

protected:
    QWidget* CreateControl(const orca::DialogControl& control, QWidget* parent) override;

private:
    struct SaveOutcome;

    void onDownload();
    void onAdd();
    void onDelete();
    void onSelectionChanged();
    void onLoginCommitted();
    void onPasswordCommitted();
    void onLevelCommitted(int typed);
    void onPanelRightsClicked(bool checked);

    void onLoadEnd(bool loaded, const std::vector<CServerUser>& users);
    void onSaveEnd(const SaveOutcome& outcome);
    void onIncompleteAccount(const QString& login);

    void setWorking(bool working);
    void enableUserData(bool enable);
    /// The list and Add; Delete and the account's fields go off until a selection.
    void enableAccounts(bool enable);
    void rebuildList();
    void showNoSelection();
    /// Marks every selected account changed and the page modified.
    void changeSelected(const std::function<void(CServerUser&)>& change);
    bool isListed(const QString& login, int except) const;
    EditedAccount makeAccount(CServerUser user);

    QTreeWidget* m_list = nullptr;
    std::vector<EditedAccount> m_accounts;
    std::vector<CServerUser> m_deleted;
    std::uint64_t m_nextSerial = 1;
    bool m_loaded = false;
};

}  // namespace orca::admin
