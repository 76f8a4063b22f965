#pragma once
// One console per user: two consoles must not share Settings.xml. The lock is a file
// in the settings folder; the lock of a console that died is stale and is taken over.

#include <QLockFile>
#include <QString>

#include <memory>

namespace orca::app {

class SingleInstance {
public:
    /// The lock's file name in the settings folder.
    static constexpr const char* kLockFileName = "orca-link.lock";

    /// Tries the lock in `folder` (made with mode 0700 when missing) without waiting.
    explicit SingleInstance(const QString& folder);
    /// Lets the lock go when it was taken.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    /// Whether this process is the one console.
    bool IsFirst() const { return locked_; }
    QString LockFilePath() const { return lock_ ? lock_->fileName() : QString(); }

private:
    std::unique_ptr<QLockFile> lock_;
    bool locked_ = false;
};

}  // namespace orca::app
