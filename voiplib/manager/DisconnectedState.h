#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "nox/CriticalSection.h"
#include "nox/ManagerState.h"

namespace nox {

class CommandChannel;
class LoginRun;

/// The state of a manager that is not logged in: its login opens the command
/// channel, checks the greeting and the login answer, and completes an
/// administrator login or hands a user login to the link set-up.
class DisconnectedState : public ManagerState {
public:
    using ManagerState::ManagerState;

    ReturnValue connect(const std::string& login, const std::string& password, in_addr address, int port,
                        bool ssl, ShowMsgBox showMsgBox, AudioRenderer renderer, bool transmitterMode,
                        FileNameCallback fileNameCallback, void* callbackContext, int inactivityPeriod) override;
    /// Cancels a login in progress on another thread: its channel is closed, which
    /// ends whatever answer it waits for at once, and the login tears down what it
    /// made and answers (Error, NoState). Always (Failure, NoState).
    ReturnValue disconnect() override;
    /// A broadcast server's connection for the login in progress on this thread,
    /// made with the connection lock released; nothing without a login.
    ReturnValue addRendererConnection(const std::string& login, const std::string& password, in_addr address,
                                      int port, bool ssl, ShowMsgBox showMsgBox) override;
    /// Whether a recording file of this name can be created. Probes with a file of
    /// its own and never touches an existing one.
    virtual ReturnValue checkFileName(const std::string& name);

private:
    friend class LoginRun;

    /// Held by a login from its greeting to its end, except around each broadcast
    /// server's login; a disconnect takes it to cancel.
    CriticalSection connectionLock_;
    /// The login in progress; set and read under the state lock.
    LoginRun* login_ = nullptr;
    /// Set by a disconnect while a login runs.
    std::atomic<bool> cancelled_{false};
    /// The channel of the login in progress, for a disconnect to close; the login
    /// clears it before the channel goes.
    std::mutex loginChannelMutex_;
    CommandChannel* loginChannel_ = nullptr;
};

}  // namespace nox
