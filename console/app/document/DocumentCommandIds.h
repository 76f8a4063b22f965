#pragma once

#include "frame/FrameCommands.h"

/// The commands of the server list, its menus and the toolbar, by the main window's ids.
enum DocumentCommand : int {
    kCmdLocalSettings = orca::command::kLocalSettings,
    kCmdClose = orca::command::kCloseConfirmed,
    kCmdAddServer = orca::command::kAddServer,
    kCmdEditServer = orca::command::kEditServer,
    kCmdDeleteServer = orca::command::kDeleteServer,
    kCmdMoveUp = orca::command::kMoveUp,
    kCmdMoveDown = orca::command::kMoveDown,
    kCmdConnect = orca::command::kConnect,
    kCmdDisconnect = orca::command::kDisconnect,
    kCmdRelay = orca::command::kRelay,
    kCmdRecord = orca::command::kRecord,
    kCmdOpenRecordingsFolder = orca::command::kOpenRecordingsFolder,
};

/// Virtual-key codes of the function keys, as the windows pass them on: F1 to F12.
inline constexpr int kVirtualKeyF1 = 112;
inline constexpr int kVirtualKeyF12 = 123;
