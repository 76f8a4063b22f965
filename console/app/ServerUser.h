#pragma once

#include <cstdint>

#include <QString>

#include "nox/Records.h"

/// One account of a gateway as the console holds it: what the connection's worker
/// sends and what a user list gives. The users page adds the editing it needs.
class CServerUser {
public:
    CServerUser() = default;
    /// A full account: login, password and level set.
    CServerUser(QString login, QString password, std::int32_t level, std::uint32_t panelRights);
    virtual ~CServerUser() = default;
    CServerUser(const CServerUser&) = default;
    CServerUser& operator=(const CServerUser&) = default;

    /// An account of the gateway's list: the login read within its field from code
    /// page 1250, no password.
    static CServerUser fromEntry(const nox::UserListEntry& entry);

    /// The rights as the gateway's records carry them: {level, 0, panel rights}.
    nox::Privileges privileges() const;

    QString login;
    QString password;
    std::int32_t level = -1;        ///< 0 to 999, lower is stronger; -1 unknown
    std::uint32_t panelRights = 0;  ///< bit 0: may press the radio panel's buttons remotely
    bool loginSet = false;
    bool passwordSet = false;
    bool levelSet = false;
    bool panelRightsSet = false;
    bool isNew = false;
    bool changed = false;
};
