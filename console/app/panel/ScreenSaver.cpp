/*
 * Asks the session bus for the saver's state and runs the continuation from the reply handler, or
 * directly, before returning, when there is no bus.
 */
#include "panel/ScreenSaver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace orca::panel {

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
constexpr int kReplyMs = 1000;
}  // namespace

void whenScreenSaverInactive(QObject* context, std::function<void()> then) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        then();
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetActive"));
    // The context is both the watcher's parent and the receiver, so its destruction drops the
    // pending reply and the continuation. No answer within 1000 ms arrives as an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [then = std::move(then)](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<bool> reply = *finished;
                         // Deferred because the watcher is still emitting its signal here.
                         finished->deleteLater();
                         // No such service answers with an error: then none runs.
                         if (reply.isError() || !reply.value()) {
                             then();
                         }
                     });
}

}  // namespace orca::panel
