#pragma once

#include <cstdint>

/// Which of the library's messages a login may show. Values other than these show none.
enum class ShowMsgBox : std::int32_t {
    None = 0,         ///< silent
    TimeOutOnly = 1,  ///< only the message for a channel whose set-up took too long
    All = 2,          ///< every message of the login, unless the manager is busy
};
