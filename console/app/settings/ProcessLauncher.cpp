/*
 * Hands a program and its argument list to QProcess, which starts it detached, through one
 * launcher object that all callers share.
 */
#include "settings/ProcessLauncher.h"

#include <QProcess>

namespace orca {

namespace {

class SystemProcessLauncher final : public ProcessLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override {
        return QProcess::startDetached(program, arguments);
    }
};

}  // namespace

ProcessLauncher& systemProcessLauncher() {
    static SystemProcessLauncher launcher;
    return launcher;
}

}  // namespace orca
