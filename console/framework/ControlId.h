#pragma once
// The numeric ID a control has in its dialog or form template. Children of a
// template window are found by it, as the template's users address them.

class QWidget;

void SetControlId(QWidget* control, int id);
/// The control's ID, or 0 when it has none.
int GetControlId(const QWidget* control);
/// The direct child of `parent` with this ID, or null.
QWidget* FindControl(const QWidget* parent, int id);
