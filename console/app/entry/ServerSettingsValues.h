#pragma once
// What the server-list entry dialog yields once confirmed: the values the document
// copies into a new or edited server. A page answers those it edits; the others
// keep the answers below, which mean "not given".

#include <QString>

#include <utility>
#include <vector>

/// Panel button name ("P1" to "P4") and its label, in the connection's order.
using PanelButtonLabels = std::vector<std::pair<QString, QString>>;

class CServerSettingsValues {
public:
    virtual ~CServerSettingsValues() = default;

    /// 0 plain, 1 retransmission, 2 recording.
    virtual int GetConnectMode() const { return 0; }
    virtual QString GetServerName() const { return {}; }
    /// The dotted address text.
    virtual QString GetIP() const { return {}; }
    virtual int GetPort() const { return -1; }
    /// 1 for SSL.
    virtual int GetPortSslFlag() const { return 0; }
    virtual QString GetLogin() const { return {}; }
    /// Empty when the password is not to be saved.
    virtual QString GetPassword() const { return {}; }
    /// 0 none, 1 small, 2 medium, 3 large.
    virtual int GetFilteringStrength() const { return -1; }
    /// The virtual-key code of the PTT function key, -1 for none.
    virtual int GetPTTKey() const { return -1; }
    /// The dispatcher keyboard's PTT line, -1 for none.
    virtual int GetLPTBit() const { return -1; }
    /// 1 or 0.
    virtual int GetConnectAtStartup() const { return 0; }
    virtual QString GetRecordingsFolder() const { return {}; }
    /// Seconds; 0 never starts a new file.
    virtual int GetRecordingsInactivityPeriod() const { return -1; }
    virtual PanelButtonLabels GetButtons() const { return {}; }
};
