/*
 * Puts a key filter on the page and its controls and turns the shared keys into messages to the
 * parent widget: OK and Cancel go as commands, tab changes as events. The page's own OnOK and
 * OnCancel take the same route.
 */
#include "entry/ServerSettingsAbstractDialog.h"

#include <QCoreApplication>
#include <QKeyEvent>

CServerSettingsAbstractDialog::CServerSettingsAbstractDialog(int templateId, QWidget* parent)
    : CNoxModuleDialog(templateId, parent) {}

bool CServerSettingsAbstractDialog::CreateAsChild(QWidget* parent) {
    if (!CNoxModuleDialog::CreateAsChild(parent)) return false;
    installEventFilter(this);
    // Reaches nested controls too, but only those that exist by now; a control added later needs
    // its own filter.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    return true;
}

bool CServerSettingsAbstractDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return CNoxModuleDialog::eventFilter(watched, event);
    auto& key = static_cast<QKeyEvent&>(*event);
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: sendToHolder(kHolderOk); return true;
    case Qt::Key_Escape: sendToHolder(kIdCancel); return true;
    case Qt::Key_PageDown: sendToHolder(kNextTabEvent); return true;
    case Qt::Key_PageUp: sendToHolder(kPrevTabEvent); return true;
    default: return OnPageKey(watched, key);
    }
}

// False hands the key on to the control that has the focus.
bool CServerSettingsAbstractDialog::OnPageKey(QObject*, QKeyEvent&) { return false; }

void CServerSettingsAbstractDialog::OnOK() { sendToHolder(kHolderOk); }

void CServerSettingsAbstractDialog::OnCancel() { sendToHolder(kIdCancel); }

void CServerSettingsAbstractDialog::sendToHolder(int command) {
    // Without a parent that is a command target, the command is dropped.
    if (auto* holder = dynamic_cast<CCommandTarget*>(parentWidget())) holder->RunCommand(command);
}

void CServerSettingsAbstractDialog::sendToHolder(QEvent::Type type) {
    if (QWidget* holder = parentWidget()) {
        // sendEvent returns only after delivery, so the event can live on the stack.
        QEvent event(type);
        QCoreApplication::sendEvent(holder, &event);
    }
}
