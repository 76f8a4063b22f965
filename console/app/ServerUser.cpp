/*
 * Converts between the console's account object and the gateway's records: list entries come in
 * through fromEntry, rights go out through privileges.
 */
#include "ServerUser.h"

#include <utility>

#include "nox/Cp1250.h"

CServerUser::CServerUser(QString login_, QString password_, std::int32_t level_, std::uint32_t panelRights_)
    : login(std::move(login_)),
      password(std::move(password_)),
      level(level_),
      panelRights(panelRights_),
      loginSet(true),
      passwordSet(true),
      levelSet(level_ >= 0 && level_ <= 999) {}

CServerUser CServerUser::fromEntry(const nox::UserListEntry& entry) {
    CServerUser user;
    user.login = QString::fromStdString(nox::cp1250ToUtf8(entry.login.str()));
    user.level = static_cast<std::int32_t>(entry.privileges.level);
    user.panelRights = entry.privileges.radioControl;
    user.loginSet = true;
    // The level arrives unsigned; one of 2147483648 or more turns negative in the cast above and
    // counts as not set.
    user.levelSet = user.level >= 0;
    return user;
}

nox::Privileges CServerUser::privileges() const {
    return {.level = static_cast<std::uint32_t>(level), .reserved = 0, .radioControl = panelRights};
}
