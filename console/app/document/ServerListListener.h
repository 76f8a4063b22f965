#pragma once
// The server list's watch on each link: the item's state image and the document's
// windows follow the link's coming up and going down.

#include "ConnectionListener.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class COrcaDoc;

/// Where the link threads post to the document: closed when the document goes, so a
/// connection someone keeps past it posts nowhere.
class CDocumentMailbox {
public:
    explicit CDocumentMailbox(COrcaDoc& document) : document_(&document) {}
    /// Runs `call` on the UI thread with the document, unless the mailbox is closed by then.
    void Post(std::function<void(COrcaDoc&)> call);
    void Close();

private:
    std::mutex mutex_;
    COrcaDoc* document_;
};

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
    explicit CServerListDisconnectedListener(std::shared_ptr<CDocumentMailbox> mailbox)
        : mailbox_(std::move(mailbox)) {}

    void onActivate() override;
    void onDeactivate() override;
    void onError(nox::ReturnValue value) override;

    /// The state image of a link that is up, from its connect mode.
    static int ConnectedImage(int connectMode, bool hasBroadcastServers);

private:
    void post(ServerListNotice::Kind kind, int image);

    const std::shared_ptr<CDocumentMailbox> mailbox_;
};
