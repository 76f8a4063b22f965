/*
 * Stores a control's number as a dynamic Qt property and finds a parent's direct child by it.
 */
#include "ControlId.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr char kProperty[] = "noxControlId";
}

void SetControlId(QWidget* control, int id) { control->setProperty(kProperty, id); }

int GetControlId(const QWidget* control) { return control->property(kProperty).toInt(); }

QWidget* FindControl(const QWidget* parent, int id) {
    // An unset property reads as 0, so a search for 0 would match an unnumbered child.
    if (!parent || id == 0)
        return nullptr;
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && GetControlId(widget) == id)
            return widget;
    }
    return nullptr;
}
