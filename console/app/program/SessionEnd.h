#pragma once
// The end of the desktop session or of the process by a signal (SIGTERM, SIGHUP,
// SIGINT) and the session manager's request to save, as one notice on the UI thread.

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace orca::app {

class SessionEnd : public QObject {
    Q_OBJECT
public:
    /// Takes the three signals over (a self-pipe the handler writes to) and listens to
    /// the application's commit-data request. One object at a time.
    explicit SessionEnd(QObject* parent = nullptr);
    /// Gives the signals their previous handlers back.
    ~SessionEnd() override;

    /// Whether the signals are taken (false when another object has them, or the pipe
    /// could not be made).
    bool IsActive() const { return active_; }

signals:
    /// The session or the process ends: save and close now, without asking.
    void Ending();

private:
    void readSignals();

    bool active_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace orca::app
