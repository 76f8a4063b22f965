#pragma once

#include "nox/ManagerStateListener.h"

class CServerConnection;

/// The base of the console's state listeners. A listener belongs to the connection it
/// is registered with (CServerConnection::addStateListener), which deletes it when the
/// listener is removed without being taken back, or when the connection goes.
/// Notifications come on the link's threads with its state lock held: post, never wait.
class CConnectionListener : public nox::ManagerStateListener {
public:
    CConnectionListener() = default;
    CConnectionListener(const CConnectionListener&) = delete;
    CConnectionListener& operator=(const CConnectionListener&) = delete;
    ~CConnectionListener() override = default;

    /// The connection that holds this listener; null while it is held by none.
    CServerConnection* GetConnection() const { return connection_; }

private:
    friend class CServerConnection;
    CServerConnection* connection_ = nullptr;
};
