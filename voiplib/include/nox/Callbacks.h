#pragma once

#include <string>

#include "nox/Records.h"

namespace nox {

/// Called once per account of a gateway's user list, in the order received, on the
/// thread that asked for the list.
using UserListCallback = void (*)(const UserListEntry& entry, void* context);

/// Asked for the name of the next recording file: sets `fileName` to a UTF-8 path, or
/// leaves it empty for none. The library owns the string, so nothing allocated by the
/// caller crosses the library boundary.
using FileNameCallback = void (*)(std::string& fileName, void* context);

}  // namespace nox
