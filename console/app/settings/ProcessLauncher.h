#pragma once
// Starts the platform's helper programs (the sound settings), detached, with an
// argument list and no shell. Tests put a recording launcher in its place.

#include <QString>
#include <QStringList>

namespace orca {

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    /// Starts the program and lets it run on its own; false when it could not start.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

/// The launcher of the real program.
ProcessLauncher& systemProcessLauncher();

}  // namespace orca
