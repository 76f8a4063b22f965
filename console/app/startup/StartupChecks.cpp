#include "StartupChecks.h"

// Stand-in until the start-up checks are built: every check passes, nothing is written.
namespace orca::startup {

bool isMediaEngineComplete(QStringList*) { return true; }
int minimumColourDepth() { return 32; }
bool isAutostartLaunch(const QStringList&) { return false; }
bool writeAutostart(bool) { return true; }

}  // namespace orca::startup
