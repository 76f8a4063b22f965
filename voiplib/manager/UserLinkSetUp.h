#pragma once

#include <functional>
#include <memory>
#include <string>

#include "manager/LinkCredentials.h"
#include "nox/AudioRenderer.h"
#include "nox/Callbacks.h"
#include "nox/Records.h"
#include "nox/ReturnValue.h"

namespace nox {

class VoIPManager;
class ManagerCore;

/// What a login was asked for: the arguments of connect.
struct LoginRequest : LinkCredentials {
    AudioRenderer renderer{};
    bool transmitterMode = false;
    FileNameCallback fileNameCallback = nullptr;
    void* callbackContext = nullptr;
    int inactivityPeriod = 0;
};

/// A user login that the gateway has accepted, handed to the link set-up. The set-up
/// runs on the login's thread under the manager's state lock and the login's
/// connection lock.
class LoginAttempt {
public:
    virtual const LoginRequest& request() const = 0;
    virtual const LoginAck& answer() const = 0;
    virtual VoIPManager& manager() const = 0;
    virtual ManagerCore& core() const = 0;
    /// Whether the login's messages may be shown now (asked for and not busy).
    virtual bool messagesWanted() const = 0;
    /// Runs `step` (a broadcast server's login) with the connection lock released,
    /// so that a disconnect on another thread can cancel the login. False when it
    /// did: the set-up must then give up with Error, leaving the teardown to the login.
    virtual bool outsideConnectionLock(const std::function<void()>& step) = 0;

protected:
    ~LoginAttempt() = default;
};

/// Builds what a user link needs once the gateway accepted the login (session,
/// radio adapter, graphs, broadcast servers) and enters the idle state. Anything
/// but Success abandons the login, which then tears down what the set-up made.
class UserLinkSetUp {
public:
    virtual ~UserLinkSetUp() = default;
    virtual ReturnValue setUp(LoginAttempt& attempt) = 0;
};

/// The library's own set-up: the link's RTP session, the radio model adapter, the
/// receiver and sender (or the transmitter in relay mode) and the broadcast servers.
std::unique_ptr<UserLinkSetUp> makeLibraryUserLinkSetUp();

}  // namespace nox
