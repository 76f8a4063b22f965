#pragma once

/// The commands of the server list, its menus and the toolbar.
enum DocumentCommand : int {
    kCmdLocalSettings = 190,
    kCmdClose = 1202,
    kCmdAddServer = 1203,
    kCmdEditServer = 1204,
    kCmdDeleteServer = 1205,
    kCmdMoveUp = 1206,
    kCmdMoveDown = 1207,
    kCmdConnect = 1208,
    kCmdDisconnect = 1209,
    kCmdRelay = 1213,
    kCmdRecord = 1214,
    kCmdOpenRecordingsFolder = 1402,
};

/// Virtual-key codes of the function keys, as the windows pass them on: F1 to F12.
inline constexpr int kVirtualKeyF1 = 112;
inline constexpr int kVirtualKeyF12 = 123;
