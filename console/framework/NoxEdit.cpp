#include "NoxEdit.h"

#include "ControlId.h"

#include <QFocusEvent>
#include <QKeyEvent>

CNoxEdit::CNoxEdit(int controlId, QWidget* parent) : QLineEdit(parent), controlId_(controlId) {
    if (controlId != 0) SetControlId(this, controlId);  // found by its id like template controls
    // Only an edit by the operator makes the value dirty: typing, pasting, dropping,
    // deleting; moving the cursor or selecting does not.
    connect(this, &QLineEdit::textEdited, this, [this] { dirty_ = true; });
}

void CNoxEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && dirty_) {
        dirty_ = false;
        saved_ = text();
        QLineEdit::keyPressEvent(event);
        event->accept();
        emit Committed(controlId_);
        return;
    }
    if (key == Qt::Key_Escape && dirty_) {
        dirty_ = false;
        setText(saved_);
        event->accept();
        emit Cancelled(controlId_);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CNoxEdit::focusInEvent(QFocusEvent* event) {
    if (!dirty_) saved_ = text();
    QLineEdit::focusInEvent(event);
}

void CNoxEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The edit's own context menu takes the focus for a moment; that is no leaving.
    if (event->reason() == Qt::PopupFocusReason) return;
    if (!dirty_) return;
    dirty_ = false;
    saved_.clear();
    emit Committed(controlId_);
}
