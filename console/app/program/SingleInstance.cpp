#include "SingleInstance.h"

#include <QDir>
#include <QFile>

namespace orca::app {

SingleInstance::SingleInstance(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists()) {
        if (!QDir().mkpath(folder))
            return;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    lock_ = std::make_unique<QLockFile>(dir.filePath(QLatin1String(kLockFileName)));
    // A lock is stale only when its process has gone, never by its age: a console runs
    // for weeks.
    lock_->setStaleLockTime(0);
    locked_ = lock_->tryLock(0);
}

SingleInstance::~SingleInstance() {
    if (locked_)
        lock_->unlock();
}

}  // namespace orca::app
