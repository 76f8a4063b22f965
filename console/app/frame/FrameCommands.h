#pragma once
// The commands of the main window, its menus and tool bar, and when each command of
// the server list may run.

namespace orca::command {

inline constexpr int kLanguageEnglish = 1;  ///< the application's language commands
inline constexpr int kLanguagePolish = 2;
inline constexpr int kLocalSettings = 190;
inline constexpr int kShow = 1200;
inline constexpr int kHide = 1201;
inline constexpr int kCloseConfirmed = 1202;
inline constexpr int kAddServer = 1203;
inline constexpr int kEditServer = 1204;
inline constexpr int kDeleteServer = 1205;
inline constexpr int kMoveUp = 1206;
inline constexpr int kMoveDown = 1207;
inline constexpr int kConnect = 1208;
inline constexpr int kDisconnect = 1209;
inline constexpr int kRelay = 1213;
inline constexpr int kRecord = 1214;
inline constexpr int kEnglish = 1300;
inline constexpr int kPolish = 1301;
inline constexpr int kKeyboardTester = 1400;
inline constexpr int kOpenRecordingsFolder = 1402;
inline constexpr int kAbout = 57664;

/// The commands of the server list that the document carries out, in menu order.
inline constexpr int kListCommands[] = {kConnect,     kRecord,   kRelay,    kDisconnect,
                                        kAddServer,   kEditServer, kDeleteServer, kMoveUp,
                                        kMoveDown,    kOpenRecordingsFolder};

/// What the enabling of the list's commands depends on: the selected item and its server.
struct ListSelection {
    int selected = -1;  ///< the selected item's index, -1 for none
    int count = 0;      ///< items in the list
    bool connected = false;
    int broadcastServers = 0;
    bool hasRecordingsFolder = false;
};

/// Whether a command of the server list may run now; false for any other command.
bool isListCommandEnabled(int command, const ListSelection& selection);

}  // namespace orca::command
