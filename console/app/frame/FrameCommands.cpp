/*
 * Judges each command from a snapshot of the selection alone, so the answer is as fresh as the
 * snapshot passed in.
 */
#include "FrameCommands.h"

namespace orca::command {

bool isListCommandEnabled(int command, const ListSelection& s) {
    // With three items, indexes 0 to 2 count as a selection; -1 and 3 do not.
    const bool item = s.selected >= 0 && s.selected < s.count;
    switch (command) {
        case kConnect:
        case kRecord:
            return item && !s.connected;
        case kRelay:
            return item && !s.connected && s.broadcastServers > 0;
        case kDisconnect:
            return item && s.connected;
        case kAddServer:
            return true;
        case kEditServer:
        case kDeleteServer:
            return item;
        case kOpenRecordingsFolder:
            return item && s.hasRecordingsFolder;
        case kMoveUp:
            return item && s.selected > 0;
        case kMoveDown:
            // With three items, index 2 is already last and cannot move down.
            return item && s.selected < s.count - 1;
        default:
            return false;
    }
}

}  // namespace orca::command
