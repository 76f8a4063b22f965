/*
 * Turns a connection's state changes into notices that tell the document which list image to show.
 * The callbacks read the connection at once, and the mailbox queues the notice for the document's
 * own thread. After Close, further posts are dropped.
 */
#include "document/ServerListListener.h"

#include "ServerConnection.h"
#include "document/OrcaDoc.h"
#include "document/ServerListImages.h"

#include <QMetaObject>

int CServerListDisconnectedListener::ConnectedImage(int connectMode, bool hasBroadcastServers) {
    switch (connectMode) {
    case 1: return kImageRelaying;
    // Mode 2 with three broadcast servers gives image 3, with none image 4.
    case 2: return hasBroadcastServers ? kImageRecordingAndRelaying : kImageRecording;
    default: return kImageConnected;
    }
}

// The state listened for is being disconnected, so activation means the link went down and
// deactivation that it came up.
void CServerListDisconnectedListener::onActivate() {
    CServerConnection* connection = GetConnection();
    if (!connection) return;
    post(ServerListNotice::Kind::WentDown, connection->isBroken() ? kImageBusy : kImageDisconnected);
}

void CServerListDisconnectedListener::onDeactivate() {
    CServerConnection* connection = GetConnection();
    if (!connection) return;
    const bool broadcast = connection->getManager().getBroadcastServersCount() > 0;
    post(ServerListNotice::Kind::CameUp, ConnectedImage(connection->getConnectMode(), broadcast));
}

void CServerListDisconnectedListener::onError(nox::ReturnValue) {
    post(ServerListNotice::Kind::Failed, kImageDisconnected);
}

void CServerListDisconnectedListener::post(ServerListNotice::Kind kind, int image) {
    CServerConnection* connection = GetConnection();
    if (!connection) return;
    // Carries the id, not the pointer, since the connection may be gone when the queued call runs.
    const ServerListNotice notice{connection->getId(), kind, image};
    mailbox_->Post([notice](COrcaDoc& document) { document.OnServerListNotice(notice); });
}

void CDocumentMailbox::Post(std::function<void(COrcaDoc&)> call) {
    // Held until the call is queued, so Close cannot slip in between the check and the use of the
    // document.
    std::lock_guard hold(mutex_);
    if (!document_) return;
    COrcaDoc* document = document_;
    // Queued to the document: Qt drops it should the document go before it runs.
    QMetaObject::invokeMethod(
        document, [document, call = std::move(call)] { call(*document); }, Qt::QueuedConnection);
}

void CDocumentMailbox::Close() {
    std::lock_guard hold(mutex_);
    document_ = nullptr;
}
