#include "ConsoleMessageSink.h"

#include "Prompt.h"

#include <QCoreApplication>

namespace orca::app {

void ConsoleMessageSink::showMessage(const nox::LibraryMessage& message) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    Prompt::Message box;
    box.caption = QString::fromStdString(message.caption);
    box.text = QString::fromStdString(message.text);
    box.buttons = QMessageBox::Ok;
    box.topmost = true;
    // The copy travels; nothing of the caller's is touched once this returns.
    QMetaObject::invokeMethod(app, [box] { GetPrompt().ShowMessage(nullptr, box); }, Qt::QueuedConnection);
}

}  // namespace orca::app
