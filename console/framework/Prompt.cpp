#include "Prompt.h"

#include "BrowseFolder.h"

#include <atomic>

namespace orca {
namespace {
std::atomic<Prompt*> gPrompt{nullptr};
}

QMessageBox::StandardButton WidgetPrompt::ShowMessage(QWidget* parent, const Message& message) {
    QMessageBox box(message.icon, message.caption, message.text, message.buttons, parent);
    if (message.defaultButton != QMessageBox::NoButton) box.setDefaultButton(message.defaultButton);
    if (message.topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> WidgetPrompt::PickFolder(QWidget* parent, const QString& title, int options) {
    CBrowseFolder picker(parent, title, options);
    if (picker.DoModal() != CBrowseFolder::kOk) return std::nullopt;
    return picker.GetFolderPath();
}

Prompt& GetPrompt() {
    if (Prompt* p = gPrompt.load()) return *p;
    static WidgetPrompt widgets;
    return widgets;
}

void SetPrompt(Prompt* prompt) { gPrompt = prompt; }

}  // namespace orca
