#pragma once
// The server list's watch on each link: the item's state image and the document's
// windows follow the link's coming up and going down.

#include "ConnectionListener.h"

#include <cstdint>

class COrcaDoc;

/// What a link told the server list, as posted to the UI thread.
struct ServerListNotice {
    enum class Kind { WentDown, CameUp, Failed };
    std::uint64_t connectionId = 0;
    Kind kind = Kind::Failed;
    int image = 0;
};

/// Registered on a connection's disconnected state. Runs on the link's threads with its
/// state lock held, so it reads the connection's flags and posts the connection's id to
/// the document; the UI thread finds the item, and drops a notice whose server is gone.
class CServerListDisconnectedListener : public CConnectionListener {
public:
    /// The document outlives every connection it made, so the pointer stays good for
    /// as long as a notification can come.
    explicit CServerListDisconnectedListener(COrcaDoc& document) : document_(document) {}

    void onActivate() override;
    void onDeactivate() override;
    void onError(nox::ReturnValue value) override;

    /// The state image of a link that is up, from its connect mode.
    static int ConnectedImage(int connectMode, bool hasBroadcastServers);

private:
    void post(ServerListNotice::Kind kind, int image);

    COrcaDoc& document_;
};
