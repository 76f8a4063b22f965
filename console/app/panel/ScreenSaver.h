#pragma once
// Whether the desktop's screen saver runs, asked of its D-Bus service
// (org.freedesktop.ScreenSaver) without waiting: a desktop without the service, or
// without a session bus, has none running.

#include <functional>

class QObject;

namespace orca::panel {

/// Calls `then` on `context`'s thread once it is known that no screen saver runs;
/// never when one runs or `context` has gone.
void whenScreenSaverInactive(QObject* context, std::function<void()> then);

}  // namespace orca::panel
