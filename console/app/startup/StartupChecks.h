#pragma once
// What the console checks of the platform before it connects anything, and the
// autostart entry of the desktop session.

#include <QString>
#include <QStringList>

namespace orca::startup {

/// Whether the media engine starts and every element the graphs create exists; the
/// missing element names go to `missing` when given.
bool isMediaEngineComplete(QStringList* missing = nullptr);
/// The smallest colour depth of the screens, 0 when there is none.
int minimumColourDepth();
/// Whether the program was started by the desktop session's autostart (the switch -R
/// after the program name).
bool isAutostartLaunch(const QStringList& arguments);
/// Writes (on) or removes (off: only an entry this program wrote) the autostart entry;
/// false when it could not be written.
bool writeAutostart(bool on);

}  // namespace orca::startup
