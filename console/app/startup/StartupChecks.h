#pragma once
// What the console checks of the platform before it connects anything, and the
// autostart entry of the desktop session.

#include <QList>
#include <QString>
#include <QStringList>

namespace orca::startup {

/// Strings of the messages the checks lead to: caption and text.
inline constexpr int kMediaEngineCaption = 195;
inline constexpr int kMediaEngineText = 196;  ///< %1 the missing elements with their packages
inline constexpr int kColourDepthCaption = 199;
inline constexpr int kColourDepthText = 200;
/// The depth every screen must have.
inline constexpr int kMinimumColourDepth = 16;
/// The switch the autostart entry adds to the command.
inline constexpr const char* kAutostartSwitch = "-R";

/// Whether the media engine starts and every element the graphs create exists; each
/// missing element goes to `missing` when given, as "name (Debian package)".
bool isMediaEngineComplete(QStringList* missing = nullptr);

/// The smallest colour depth of the screens, 0 when there is none.
int minimumColourDepth();
/// The same over given depths.
int minimumColourDepth(const QList<int>& depths);

/// Whether the program was started by the desktop session's autostart (the switch -R
/// after the program name).
bool isAutostartLaunch(const QStringList& arguments);

/// The autostart entry: $XDG_CONFIG_HOME/autostart/orca-link.desktop.
QString autostartFilePath();
/// The entry's Exec value for `program`: the path quoted as the desktop entry rules
/// want it, then -R.
QString autostartExec(const QString& program);
/// Writes (on) or removes (off: only an entry this program wrote) the autostart entry;
/// false when it could not be written. An entry of the same name that this program
/// did not write is left as it is.
bool writeAutostart(bool on);
/// The same for another program path.
bool writeAutostart(bool on, const QString& program);

}  // namespace orca::startup
